// Find First / Find Next (4Eh/4Fh). DOS fills the data transfer area, so
// the caller's record is made the DTA for the call and the previous DTA is
// set back afterwards: whoever owned it (the command tail at PSP:80 by
// default) finds it as it was.
#include "platform/dos/dos.h"
#include "platform/platform.h"

namespace platform {

namespace {

// The record DOS fills on Find First / Find Next (the data transfer area),
// at the start of the caller's FindRecord.
struct [[gnu::packed]] DosRecord {
  uint8_t dos_state[21];  // belongs to DOS: the state of the search
  uint8_t attribute;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[13];          // 8.3 name, upper case, zero-terminated
};
static_assert(sizeof(DosRecord) == 43, "DOS data transfer area layout");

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

const char* found_name(const FindRecord& record) {
  return search_state<DosRecord>(record).name;
}

EntryKind found_kind(const FindRecord&) { return EntryKind::plain_file; }

}  // namespace platform
