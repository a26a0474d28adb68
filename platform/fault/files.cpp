// Files of the in-memory folder. Every call that can fail asks the script
// first; without a rule each behaves as the host's does: reads stop at the
// end of the file, writes past it make it longer, and a file opened for
// update is held until it is closed.

#include <deque>
#include <vector>

#include "platform/fault/folder.h"
#include "platform/fault/script.h"
#include "platform/own_state.h"
#include "platform/platform.h"

namespace platform {

namespace {

using fault::Action;
using fault::Call;
using fault::Entry;
using fault::fault_for;
using fault::Verdict;

constexpr int max_open = 4;  // as many as the host keeps

struct OpenFile {
  Entry* entry = nullptr;  // nullptr: the slot is free
  OpenMode mode = OpenMode::read;
  bool for_update = false;
  int64_t position = 0;
  bool failed = false;  // a read failed since the open
};

OpenFile files[max_open];

// Files that a swap took out of the folder while handles had them open.
std::deque<Entry> swapped_out;

OpenFile* slot(File f) {
  if (f < 0 || f >= max_open || files[f].entry == nullptr) return nullptr;
  return &files[f];
}

std::string path_of(const OpenFile& o) { return fault::dos_path_of(*o.entry); }

// How many of count bytes a call moves before it fails: those before the
// rule's offset, or half for a short one.
int64_t moved_before_failure(const Verdict& v, int64_t from, int64_t count) {
  if (v.action == Action::short_count) return count / 2;
  return v.at >= 0 ? v.at - from : 0;
}

}  // namespace

File open_file(const char* path, OpenMode mode) {
  const bool update = mode == OpenMode::read_write;
  const Call call = update                         ? Call::open_rw
                    : mode == OpenMode::attributes ? Call::open_a
                                                   : Call::open_r;
  const Verdict v = fault_for(call, path);
  if (v.action == Action::in_use) return file_in_use;
  if (v.action != Action::none) return no_file;
  Entry* e = fault::find_entry(path);
  if (e == nullptr || e->is_directory || e->on_disk_link) return no_file;
  if (e->is_device) return file_is_device;
  File free_slot = no_file;
  for (File f = max_open - 1; f >= 0; --f) {
    if (files[f].entry == nullptr)
      free_slot = f;
    else if (update && files[f].entry == e && files[f].for_update)
      return file_in_use;
  }
  if (free_slot == no_file) return no_file;
  files[free_slot] = OpenFile{e, mode, update, 0, false};
  return free_slot;
}

uint16_t read_file(File f, void* buffer, uint16_t count) {
  OpenFile* o = slot(f);
  if (o == nullptr) return 0;
  const int64_t size = static_cast<int64_t>(o->entry->bytes.size());
  const int64_t available = o->position < size ? size - o->position : 0;
  int64_t n = count < available ? count : available;
  const Verdict v =
      fault_for(o->for_update ? Call::read_rw : Call::read_r, path_of(*o), o->position, n);
  const bool fails = v.action == Action::fail || v.action == Action::short_count;
  if (fails) n = moved_before_failure(v, o->position, n);
  uint8_t* into = static_cast<uint8_t*>(buffer);
  const uint8_t* from = o->entry->bytes.data() + o->position;
  for (int64_t i = 0; i < n; ++i)
    into[i] = v.action == Action::other ? static_cast<uint8_t>(~from[i]) : from[i];
  o->position += n;
  if (fails) o->failed = true;
  return static_cast<uint16_t>(n);
}

bool read_failed(File f) {
  const OpenFile* o = slot(f);
  return o == nullptr || o->failed;
}

bool write_file(File f, const void* buffer, uint16_t count) {
  OpenFile* o = slot(f);
  if (o == nullptr || !o->for_update) return false;
  const Verdict v = fault_for(Call::write, path_of(*o), o->position, count);
  const bool fails = v.action == Action::fail || v.action == Action::short_count;
  const int64_t n = fails ? moved_before_failure(v, o->position, count) : count;
  std::vector<uint8_t>& bytes = o->entry->bytes;
  if (bytes.size() < static_cast<size_t>(o->position + n))
    bytes.resize(static_cast<size_t>(o->position + n), 0);
  const uint8_t* from = static_cast<const uint8_t*>(buffer);
  for (int64_t i = 0; i < n; ++i)
    bytes[o->position + i] = v.action == Action::other ? static_cast<uint8_t>(~from[i]) : from[i];
  o->position += n;
  return !fails;
}

bool seek_file(File f, int32_t offset) {
  OpenFile* o = slot(f);
  if (o == nullptr) return false;
  if (offset < 0 ||
      fault_for(o->for_update ? Call::seek_rw : Call::seek_r, path_of(*o)).action != Action::none) {
    o->failed = true;
    return false;
  }
  o->position = offset;
  return true;
}

// What was written is in memory, which the test takes as the disk: a failed
// commit leaves it there, as a disk may hold the bytes it did not confirm.
bool commit_file(File f) {
  OpenFile* o = slot(f);
  if (o == nullptr || !o->for_update) return false;
  return fault_for(Call::commit, path_of(*o)).action == Action::none;
}

// A close that fails still releases the handle, as on the host.
bool close_file(File f) {
  OpenFile* o = slot(f);
  if (o == nullptr) return false;
  const Call call = o->for_update                     ? Call::close_rw
                    : o->mode == OpenMode::attributes ? Call::close_a
                                                      : Call::close_r;
  const Verdict v = fault_for(call, path_of(*o));
  *o = OpenFile{};
  return v.action == Action::none;
}

// Another program's lock is the script's in_use.
bool hold_range(File f, int32_t from, uint16_t count) {
  const OpenFile* o = slot(f);
  return o != nullptr &&
         fault_for(Call::hold_range, path_of(*o), from, count).action == Action::none;
}

bool get_attributes(File f, uint16_t& attributes) {
  const OpenFile* o = slot(f);
  if (o == nullptr || fault_for(Call::get_attr, path_of(*o)).action != Action::none) return false;
  attributes = o->entry->is_directory ? attribute_directory : attribute_archive;
  if (o->entry->read_only) attributes |= attribute_read_only;
  return true;
}

// Only the read-only bit is kept, as the host keeps only the owner-write
// bit.
bool set_attributes(File f, uint16_t attributes) {
  const OpenFile* o = slot(f);
  if (o == nullptr || fault_for(Call::set_attr, path_of(*o)).action != Action::none) return false;
  o->entry->read_only = (attributes & attribute_read_only) != 0;
  return true;
}

namespace {
struct Identity {
  uint64_t serial;
};
}  // namespace

bool identify(File f, FileIdentity& identity) {
  const OpenFile* o = slot(f);
  if (o == nullptr) return false;
  identity_state<Identity>(identity) = Identity{o->entry->serial};
  return true;
}

bool same_file(File f, const FileIdentity& identity) {
  const OpenFile* o = slot(f);
  return o != nullptr && identity_state<Identity>(identity).serial == o->entry->serial;
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return identity_state<Identity>(a).serial == identity_state<Identity>(b).serial;
}

// Every file of the folder in memory has one name.
OtherNames other_names(File f) {
  return slot(f) != nullptr ? OtherNames::only_name : OtherNames::unknown;
}

namespace fault {

bool any_file_open() {
  for (const OpenFile& o : files)
    if (o.entry != nullptr) return true;
  return false;
}

void swap_file(const std::string& dos_path) {
  Entry* e = find_entry(dos_path.c_str());
  if (e == nullptr) return;
  Entry& old = swapped_out.emplace_back(*e);
  for (OpenFile& o : files)
    if (o.entry == e) o.entry = &old;
  static uint64_t next_serial = uint64_t{1} << 32;
  e->serial = next_serial++;
  e->read_only = e->loaded_read_only;  // the other program's copy was made before the run
}

}  // namespace fault

}  // namespace platform
