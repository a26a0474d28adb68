#include "engine/dialogue.h"

#include "engine/search.h"
#include "engine/template_set.h"
#include "platform/platform.h"
#include "platform_files.h"  // per platform: files_remembered, holds_byte_ranges

namespace engine {

namespace {

using platform::Stream;

void out(const char* text) { platform::write(Stream::out, text); }
void err(const char* text) { platform::write(Stream::err, text); }

// A message that names something (a file, a routine) between two texts.
void out_named(const char* before, const char* name, const char* after) {
  platform::write(Stream::out, before, name, after);
}
void err_named(const char* before, const char* name, const char* after) {
  platform::write(Stream::err, before, name, after);
}

// Ends the program with a message naming the path, before the install has
// changed anything (abandon, below, also puts back a cleared attribute).
[[noreturn]] void fail(const char* before, const char* path, const char* after) {
  err_named(before, path, after);
  platform::exit(2);
}

constexpr char text_attribute[] = "Unable to change file attribute of file ";
constexpr char text_changed[] = " changed since it was analysed; the file is unchanged\n";
constexpr char text_unchanged[] = "; the file is unchanged\n";
constexpr char text_in_use[] = " is in use by another program; the file is unchanged\n";

// Where files can have other names (links, mounts) the analysis remembers
// the files it looked at and the install asks again; DOS files have one
// name each, and the platform remembers none.
constexpr bool files_have_other_names = platform::files_remembered > 0;

// The block being installed, the bytes it replaces, and what the file
// holds afterwards.
constinit uint8_t work_block[max_block_length] = {};
constinit uint8_t original_block[max_block_length] = {};
constinit uint8_t read_back[max_block_length] = {};

// Which file the search read: the install writes only to that one.
constinit platform::FileIdentity analysed = {};

bool read_block(platform::File f, int32_t offset, uint8_t* into, uint16_t n) {
  return platform::seek_file(f, offset) && platform::read_file(f, into, n) == n;
}

bool same(const uint8_t* a, const uint8_t* b, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Writes a block, commits it and reads it back: true only when the file
// holds it afterwards.
bool write_committed(platform::File f, int32_t offset, const uint8_t* block, uint16_t n) {
  return platform::seek_file(f, offset) && platform::write_file(f, block, n) &&
         platform::commit_file(f) && read_block(f, offset, read_back, n) &&
         same(read_back, block, n);
}

// Puts the old block back: true when the file is known to hold it again,
// committed and read back, whether or not the failed write had reached it.
bool put_back_block(platform::File f, int32_t offset, uint16_t n) {
  if (platform::seek_file(f, offset)) platform::write_file(f, original_block, n);
  return platform::commit_file(f) && read_block(f, offset, read_back, n) &&
         same(read_back, original_block, n);
}

// The install's hold on the target's attribute word: the handle it was
// read and changed on, the word as it was, and whether the install
// cleared the read-only bit (and so must set it again when it ends
// without a patch).
struct Attributes {
  const char* path;
  platform::File handle;
  uint16_t original;
  bool cleared_read_only;
};

// Sets the read-only bit again if the install cleared it.
void put_back(const Attributes& a) {
  if (a.cleared_read_only && !platform::set_attributes(a.handle, a.original))
    err_named("The read-only attribute of ", a.path, " stays cleared\n");
}

// Ends an install that wrote nothing: the update handle (when open) is
// closed, the message given, the attribute put back.
[[noreturn]] void abandon(platform::File update, const Attributes& a, const char* before,
                          const char* after) {
  if (update >= 0) platform::close_file(update);
  err_named(before, a.path, after);
  put_back(a);
  platform::exit(2);
}

// Install step 1: clears the read-only attribute, on a handle of the file
// the search read, once the block's bytes are held (another program's lock
// over them is a refusal, as its hold of the file is). Anything else under
// the name ends the program with nothing changed.
Attributes make_writable(const char* path, int32_t hit_offset, uint16_t n) {
  Attributes a = {path, platform::open_file(path, platform::OpenMode::attributes), 0, false};
  // The file analysed opened for reading a moment ago: a name that opens
  // nothing now (gone, a folder, a FIFO, a link the open does not follow)
  // no longer names that file, but one that another program holds (its
  // sharing mode refuses even this handle) still does.
  if (a.handle == platform::file_in_use) fail(text_attribute, path, "\n");
  if (a.handle < 0) fail("The routine in ", path, text_changed);
  if (!platform::same_file(a.handle, analysed)) {
    platform::close_file(a.handle);
    fail("The routine in ", path, text_changed);
  }
  // Nor does a file that has been given another name since it was
  // analysed (a link made to it, a mount): a write would reach that name
  // too.
  if constexpr (files_have_other_names) {
    if (platform::other_names(a.handle) != platform::OtherNames::only_name) {
      platform::close_file(a.handle);
      fail("The routine in ", path, text_changed);
    }
  }
  if constexpr (platform::holds_byte_ranges) {
    if (!platform::hold_range(a.handle, hit_offset, n)) {
      platform::close_file(a.handle);
      report_open_failure(path, true);
      fail("File ", path, text_in_use);
    }
  }
  if (!platform::get_attributes(a.handle, a.original) ||
      !platform::set_attributes(a.handle, a.original & ~platform::attribute_read_only)) {
    platform::close_file(a.handle);
    fail(text_attribute, path, "\n");
  }
  a.cleared_read_only = (a.original & platform::attribute_read_only) != 0;
  return a;
}

// Install step 2: the update handle, on the file the search read, and the
// block's bytes held on it from there to the close.
platform::File open_for_update(const Attributes& a, int32_t hit_offset, uint16_t n) {
  const platform::File f = platform::open_file(a.path, platform::OpenMode::read_write);
  if (f == platform::file_in_use) {
    report_open_failure(a.path, true);
    abandon(platform::no_file, a, "File ", text_in_use);
  }
  if (f < 0) {
    report_open_failure(a.path, true);
    put_back(a);
    platform::exit(2);
  }
  if (!platform::same_file(f, analysed)) abandon(f, a, "The routine in ", text_changed);
  if constexpr (files_have_other_names) {
    if (platform::other_names(f) != platform::OtherNames::only_name)
      abandon(f, a, "The routine in ", text_changed);
  }
  if constexpr (platform::holds_byte_ranges) {
    if (!platform::hold_range(f, hit_offset, n)) {
      report_open_failure(a.path, true);
      abandon(f, a, "File ", text_in_use);
    }
  }
  return f;
}

// Install step 3: the block at the hit offset must still hold the
// significant bytes of the template found (the file may have been written
// while the menu waited); it is kept in original_block, and work_block
// becomes the chosen template merged over it.
void verify_and_merge(platform::File f, const Attributes& a, const TemplateSet& set, uint16_t n,
                      int16_t found, int16_t chosen, int32_t hit_offset) {
  if (!read_block(f, hit_offset, original_block, n))
    abandon(f, a, "Unable to read the routine from ", text_unchanged);
  if (!significant_bytes_equal(set, found, original_block, n))
    abandon(f, a, "The routine in ", text_changed);
  merge_template(set, chosen, original_block, work_block, n);
}

// Install step 4: writes the merged block, commits it and reads it back.
// After a failure the old block is put back, and the message says whether
// the file is known to hold it again. A failed close after a good write is
// a warning: the routine is on the disk and read back.
void write_and_read_back(platform::File f, const Attributes& a, uint16_t n, int32_t hit_offset) {
  if (write_committed(f, hit_offset, work_block, n)) {
    if (!platform::close_file(f))
      err_named("Unable to close ", a.path,
                " after the patch; the new routine was written and read back\n");
    platform::close_file(a.handle);
    out("Patch succeeded\n");
    return;
  }
  const bool restored = put_back_block(f, hit_offset, n);
  const bool closed = platform::close_file(f);
  if (restored && closed) {
    err_named("Patch failed: unable to write ", a.path, "; the routine is as it was\n");
    put_back(a);
  } else {
    err_named("Patch failed: unable to write ", a.path, "; the routine may be partly written\n");
  }
  platform::exit(2);
}

// Writes template chosen over the block at hit_offset where the mask is
// zero, into the file the search read and only there. From the attribute
// change to the outcome message nothing may cut the install short.
void install(const PatchProfile& profile, const char* path, int16_t chosen, int16_t found,
             int32_t hit_offset) {
  const uint16_t n = profile.block_length;
  platform::begin_install();
  const Attributes a = make_writable(path, hit_offset, n);
  const platform::File f = open_for_update(a, hit_offset, n);
  if (chosen < 0 || chosen >= static_cast<int16_t>(profile.template_count)) {
    platform::close_file(f);
    err("Internal error\n");
    put_back(a);
    platform::exit(2);
  }
  verify_and_merge(f, a, template_set(), n, found, chosen, hit_offset);
  out_named("Inserting ", profile.routine_names[chosen], " into ");
  out(path);
  out("\n");
  write_and_read_back(f, a, n, hit_offset);
  platform::end_install();
}

// The analysis: the target opened, searched from the start offset and the
// find confirmed, the identity of the file taken, the target closed.
// A failed read is no end of the file (instances behind it would go
// unseen) and ends the program. A device is not searched, nor a name
// the walk has just listed that DOS cannot open: `skipped` says why.
struct Analysis {
  bool confirmed;
  Hit hit;
  const char* skipped;  // the text before the name, or nullptr: searched
};

constexpr char text_device[] = "\nDevice, skipped: ";
constexpr char text_not_openable[] = "\nFile name DOS cannot open, skipped: ";
constexpr char text_hard_links[] = "\nFile has other names (hard links), skipped: ";
constexpr char text_mounted[] = "\nFile is mounted from elsewhere, skipped: ";
constexpr char text_second_name[] = "\nFile already analysed under another name, skipped: ";
constexpr char text_too_many[] = "\nToo many files to tell apart, skipped: ";

// Every file analysed in this run, by identity: a file reached again under
// another name (a short name, a name the walk could not tell for a link)
// is not analysed again, as its menu could undo the first one's choice.
// Once the table is full, a file not in it might still be one of those
// analysed before, so it is passed over too.
constexpr uint16_t remembered = platform::files_remembered;
constinit platform::FileIdentity seen[remembered > 0 ? remembered : 1] = {};
constinit uint16_t seen_count = 0;

// Why a file, at the first look at it, is not analysed, or nullptr; the
// file is then remembered. A patch through a file that has other names
// would reach them too, wherever they lie (a backup made with `cp -al`, a
// template file). unknown: the system would not tell.
const char* reason_to_pass_over(platform::File f, bool& unknown) {
  unknown = false;
  switch (platform::other_names(f)) {
    case platform::OtherNames::hard_links: return text_hard_links;
    case platform::OtherNames::mounted: return text_mounted;
    case platform::OtherNames::unknown: unknown = true; return nullptr;
    case platform::OtherNames::only_name: break;
  }
  platform::FileIdentity identity;
  if (!platform::identify(f, identity)) {
    unknown = true;
    return nullptr;
  }
  for (uint16_t i = 0; i < seen_count; ++i)
    if (platform::same_file(seen[i], identity)) return text_second_name;
  if (seen_count == remembered) return text_too_many;
  seen[seen_count++] = identity;
  return nullptr;
}

// Always inlined into analyse, its one caller, so that the Analysis is
// never stored in memory: the DOS programs would grow.
[[gnu::always_inline]] inline Analysis search_target(const PatchProfile& profile, const char* path,
                                                     int32_t start_offset) {
  const platform::File f = platform::open_file(path, platform::OpenMode::read);
  const char* skipped = nullptr;
  if (f == platform::file_is_device) skipped = text_device;
  if (f == platform::file_not_found && start_offset == 0) skipped = text_not_openable;
  if (skipped != nullptr) return {false, no_hit_at(SearchEnd::end_of_file), skipped};
  if (f < 0) {
    report_open_failure(path, false);
    platform::exit(2);
  }
  // The later calls of one walk entry (the next instances) read the file
  // its first call looked at.
  if constexpr (files_have_other_names) {
    if (start_offset == 0) {
      bool unknown;
      skipped = reason_to_pass_over(f, unknown);
      if (unknown) fail("\nUnable to read file ", path, "\n");
      if (skipped != nullptr) {
        platform::close_file(f);
        return {false, no_hit_at(SearchEnd::end_of_file), skipped};
      }
    }
  }
  out_named("\nAnalysing ", path, "\n");
  const Hit hit = find_template(profile, f, profile.all_instances ? start_offset : 0);
  bool confirmed = false;
  bool unreadable = hit.end == SearchEnd::read_failed;
  if (hit.end == SearchEnd::found) {
    confirmed = confirm_match(profile, f, hit.template_index, hit.offset);
    unreadable = confirmed ? !platform::identify(f, analysed) : platform::read_failed(f);
  }
  platform::close_file(f);
  if (unreadable) fail("\nUnable to read file ", path, "\n");
  return {confirmed, hit, nullptr};
}

// No (confirmed) find: where the search stopped short it says so, then
// MERVOX2 ends the file's walk aloud on standard output after its first
// call, everything else with "Template not found".
void report_not_found(const PatchProfile& profile, const char* path, int32_t start_offset,
                      const Hit& hit) {
  if (hit.end == SearchEnd::cut_at_limit) {
    platform::write(Stream::err, "\nOnly the first ");
    platform::write_signed(Stream::err, max_file_offset);
    err_named(" bytes of ", path, " were searched\n");
  }
  if (profile.all_instances && start_offset != 0) {
    out_named("\nPatching complete for file ", path, "\n");
  } else {
    err_named("\nTemplate not found in ", path, "\n");
  }
}

// Where the routine was found: for MERVOX2 with the instance number.
void report_found(const PatchProfile& profile, const char* path, const Hit& hit,
                  int32_t instance_number) {
  out_named("\n\n\nThe ", profile.routine_names[hit.template_index], " was found inside ");
  out(path);
  if (profile.all_instances) {
    out("\n at offset ");
    platform::write_signed(Stream::out, hit.offset);
    out(" (");
    platform::write_signed(Stream::out, instance_number);
    out(ordinal_suffix(instance_number));
    out(" instance)\n\n");
  } else {
    out(" at offset ");
    platform::write_signed(Stream::out, hit.offset);
    out("\n\n");
  }
}

// Every routine of the set and the do-nothing key, T + 1.
void show_menu(const PatchProfile& profile) {
  const int16_t options = static_cast<int16_t>(profile.template_count + 1);
  out("Options: \n\n");
  for (int16_t k = 1; k < options; ++k) {
    platform::write_signed(Stream::out, k);
    out_named(": Install ", profile.routine_names[k - 1], "\n");
  }
  platform::write_signed(Stream::out, options);
  out(": Do nothing\n");
}

// One pass over the target, for both tools: the template set loaded again
// (the latency counter in its slot), the target searched from start_offset,
// then a skip, a "not found" or the find reported with its menu, and the
// routine chosen installed. Returns where MERVOX2 searches the file next,
// behind the block found whatever the choice; 0 when the file is done.
int32_t analyse(const PatchProfile& profile, const char* path, uint16_t latency_counter,
                int32_t start_offset, int32_t instance_number) {
  load_template_set(profile, latency_counter);
  const Analysis analysis = search_target(profile, path, start_offset);
  if (analysis.skipped != nullptr) {
    err_named(analysis.skipped, path, "\n");
    return 0;
  }
  if (!analysis.confirmed) {
    report_not_found(profile, path, start_offset, analysis.hit);
    return 0;
  }
  const Hit& hit = analysis.hit;
  report_found(profile, path, hit, instance_number);
  show_menu(profile);
  const int16_t options = static_cast<int16_t>(profile.template_count + 1);
  const int16_t choice = read_choice(options);
  if (choice < 0) fail("\nStandard input ended before a choice was made for ", path, "\n");
  if (choice != options)
    install(profile, path, static_cast<int16_t>(choice - 1), hit.template_index, hit.offset);
  return profile.all_instances ? hit.offset + profile.block_length : 0;
}

}  // namespace

void forget_analysed_files() { seen_count = 0; }

const char* ordinal_suffix(int32_t n) {
  const int32_t ones = n % 10;
  const int32_t tens = (n / 10) % 10;
  if (tens != 1) {
    if (ones == 1) return "st";
    if (ones == 2) return "nd";
    if (ones == 3) return "rd";
  }
  return "th";
}

int16_t read_choice(int16_t option_count) {
  for (;;) {
    const int c = platform::read_char();
    if (c == platform::end_of_input) return -1;
    if (c >= '1' && c < '1' + option_count) return static_cast<int16_t>(c - '0');
  }
}

int32_t analyse_and_install(const PatchProfile& profile, const char* path,
                            uint16_t latency_counter) {
  return analyse(profile, path, latency_counter, 0, 1);
}

int32_t analyse_and_install_instance(const PatchProfile& profile, const char* path,
                                     int32_t start_offset, int32_t instance_number) {
  return analyse(profile, path, 0, start_offset, instance_number);
}

}  // namespace engine
