// Find First / Find Next (4Eh/4Fh). DOS fills the data transfer area, so
// the caller's record is made the DTA for the call and the previous DTA is
// set back afterwards: whoever owned it (the command tail at PSP:80 by
// default) finds it as it was.
#include "platform/dos/dos.h"
#include "platform/own_state.h"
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
  char name[13];  // 8.3 name, upper case, zero-terminated
};
static_assert(sizeof(DosRecord) == 43, "DOS data transfer area layout");

// The caller's record is the DTA only while DOS works on it.
bool search(uint16_t ax, uint16_t attribute_mask, const char* pattern, FindRecord& record) {
  dos::Registers dta = {};
  dta.ax = dos::ax(dos::fn_get_dta);
  dos::int21(dta);                                                     // ES:BX
  dos::call(dos::ax(dos::fn_set_dta), 0, 0, dos::offset_of(&record));  // DS:DX, DS ours
  const bool found = dos::call(ax, 0, attribute_mask, dos::offset_of(pattern)) >= 0;
  dta.ax = dos::ax(dos::fn_set_dta);
  dta.ds = dta.es;
  dta.dx = dta.bx;
  dos::int21(dta);
  return found;
}

}  // namespace

// Find First (4Eh) of the files matching the pattern.
bool find_first(const char* pattern, uint16_t attribute_mask, FindRecord& record) {
  return search(dos::ax(dos::fn_find_first), attribute_mask, pattern, record);
}

// Find Next (4Fh) from where the record's search stands.
bool find_next(FindRecord& record) {
  return search(dos::ax(dos::fn_find_next), 0, nullptr, record);
}

// The 8.3 name DOS put in the record. A first 05h in a directory entry
// stands for E5h, which marks a free entry there: DOS delivers the E5h,
// DOSBox's image drive the 05h, which is made the letter here (the record
// is the caller's, and a second look finds the E5h).
const char* found_name(const FindRecord& record) {
  char* name = const_cast<char*>(search_state<DosRecord>(record).name);
  if (name[0] == 0x05) name[0] = static_cast<char>(0xE5);
  return name;
}

// DOS has no links or reparse points: every entry is a plain file.
EntryKind found_kind(const FindRecord&) { return EntryKind::plain_file; }

}  // namespace platform
