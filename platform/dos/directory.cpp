// Find First / Find Next (4Eh/4Fh). DOS fills the data transfer area, so
// the caller's record is made the DTA for the call and the previous DTA is
// set back afterwards: whoever owned it (the command tail at PSP:80 by
// default) finds it as it was.
#include "dos.h"
#include "platform.h"

namespace platform {

namespace {

struct FarPointer {
  uint16_t offset;
  uint16_t segment;
};

FarPointer get_dta() {
  FarPointer p;
  asm volatile("pushw %%es\n\t"
               "int $0x21\n\t"
               "movw %%es, %0\n\t"
               "popw %%es"
               : "=r"(p.segment), "=b"(p.offset)
               : "a"(dos::ah(dos::fn_get_dta))
               : "memory");
  return p;
}

void set_dta(FarPointer p) {
  asm volatile("pushw %%ds\n\t"
               "movw %1, %%ds\n\t"
               "int $0x21\n\t"
               "popw %%ds"
               :
               : "a"(dos::ah(dos::fn_set_dta)), "r"(p.segment), "d"(p.offset)
               : "memory");
}

bool search(dos::Registers& r, FindRecord& record) {
  const FarPointer previous = get_dta();
  set_dta({dos::offset_of(&record), dos::data_segment()});
  const bool found = dos::int21(r);
  set_dta(previous);
  return found;
}

}  // namespace

bool find_first(const char* pattern, uint16_t attribute_mask, FindRecord& record) {
  dos::Registers r = {};
  r.ax = dos::ah(dos::fn_find_first);
  r.cx = attribute_mask;
  r.dx = dos::offset_of(pattern);
  return search(r, record);
}

bool find_next(FindRecord& record) {
  dos::Registers r = {};
  r.ax = dos::ah(dos::fn_find_next);
  return search(r, record);
}

const char* found_name(const FindRecord& record) { return record.name; }

EntryKind found_kind(const FindRecord&) { return EntryKind::plain_file; }

}  // namespace platform
