#include "engine/dialogue.h"

#include "engine/search.h"
#include "engine/template_set.h"
#include "platform/platform.h"

namespace engine {

namespace {

using platform::Stream;

void out(const char* text) { platform::write(Stream::out, text); }
void err(const char* text) { platform::write(Stream::err, text); }

void out_path(const char* before, const char* path, const char* after) {
  platform::write(Stream::out, before, path, after);
}

void err_path(const char* before, const char* path, const char* after) {
  platform::write(Stream::err, before, path, after);
}

[[noreturn]] void fail(const char* before, const char* path, const char* after) {
  err_path(before, path, after);
  platform::exit(2);
}

// The block being installed, and the bytes it replaces.
constinit uint8_t work_block[max_block_length] = {};
constinit uint8_t original_block[max_block_length] = {};

bool read_block(platform::File f, int32_t offset, uint8_t* into, uint16_t n) {
  return platform::seek(f, offset) && platform::read(f, into, n) == n;
}

bool same(const uint8_t* a, const uint8_t* b, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The target's attribute word as it was before the install made it
// writable; put back on every path that ends the program without a patch.
struct Attributes {
  const char* path;
  uint16_t original;
  bool changed;
};

void restore(const Attributes& a) {
  if (a.changed && !platform::set_attributes(a.path, a.original)) {
    err_path("The read-only attribute of ", a.path, " stays cleared\n");
  }
}

// Ends an install that wrote nothing: the file is closed (when open) and
// its attribute put back before the message.
[[noreturn]] void abandon(platform::File f, const Attributes& a, const char* before,
                          const char* after) {
  if (f >= 0) platform::close(f);
  err_path(before, a.path, after);
  restore(a);
  platform::exit(2);
}

// Writes template c over the block at hit_offset, where the mask is zero.
// Before a byte is written, the block read on the update handle must still
// hold the significant bytes of template found: the file may have been
// replaced while the menu waited. "Patch succeeded" is said only once the
// block is on disk and reads back as meant; after a failed write the old
// block is put back and read back, and the message says whether it is.
void install(const PatchProfile& profile, const char* path, int16_t c, int16_t found,
             int32_t hit_offset) {
  const uint16_t n = profile.block_length;
  const TemplateSet& set = template_set();

  Attributes attributes = {path, 0, false};
  if (!platform::get_attributes(path, attributes.original))
    fail("Unable to change file attribute of file ", path, "\n");
  attributes.changed = (attributes.original & platform::attribute_read_only) != 0;
  if (!platform::set_attributes(path, attributes.original & ~platform::attribute_read_only))
    fail("Unable to change file attribute of file ", path, "\n");

  platform::File f = platform::open(path, platform::OpenMode::read_write);
  if (f == platform::file_in_use)
    abandon(f, attributes, "File ", " is in use by another program; the file is unchanged\n");
  if (f < 0) {
    report_open_failure(path, true);
    restore(attributes);
    platform::exit(2);
  }
  if (c < 0 || c >= static_cast<int16_t>(profile.template_count)) {
    platform::close(f);
    err("Internal error\n");
    restore(attributes);
    platform::exit(2);
  }
  if (!read_block(f, hit_offset, work_block, n))
    abandon(f, attributes, "Unable to read the routine from ", "; the file is unchanged\n");
  const uint8_t* const was_found = set.templates[found];
  for (uint16_t i = 0; i < n; ++i) {
    if (set.mask[i] == 0 && work_block[i] != was_found[i])
      abandon(f, attributes, "The routine in ",
              " changed since it was analysed; the file is unchanged\n");
  }
  for (uint16_t i = 0; i < n; ++i) {
    original_block[i] = work_block[i];
    if (set.mask[i] == 0) work_block[i] = set.templates[c][i];
  }
  if (!platform::seek(f, hit_offset))
    abandon(f, attributes, "Unable to read the routine from ", "; the file is unchanged\n");
  out_path("Inserting ", profile.routine_names[c], " into ");
  out(path);
  out("\n");

  static uint8_t read_back[max_block_length];
  bool written = platform::write_file(f, work_block, n) && platform::commit(f);
  if (written) written = read_block(f, hit_offset, read_back, n) && same(read_back, work_block, n);
  if (!written) {
    // Put the old bytes back if the file still lets us. What decides is
    // what the file holds afterwards: a write refused whole changed nothing.
    if (platform::seek(f, hit_offset) && platform::write_file(f, original_block, n))
      platform::commit(f);
    const bool restored =
        read_block(f, hit_offset, read_back, n) && same(read_back, original_block, n);
    const bool closed = platform::close(f);
    if (restored && closed) {
      err_path("Patch failed: unable to write ", path, "; the routine is as it was\n");
      restore(attributes);
    } else {
      err_path("Patch failed: unable to write ", path, "; the routine may be partly written\n");
    }
    platform::exit(2);
  }
  if (!platform::close(f))
    fail("Unable to close ", path, " after the patch; the new routine was written and read back\n");
  out("Patch succeeded\n");
}

// True when the file goes on past the largest offset the search reaches.
bool longer_than_searched(platform::File f) {
  uint8_t byte;
  return platform::seek(f, max_file_offset) && platform::read(f, &byte, 1) == 1;
}

int32_t analyse(const PatchProfile& profile, const char* path, uint16_t latency_counter,
                int32_t start_offset, int32_t instance_number) {
  const uint16_t n = profile.block_length;
  load_template_set(profile, latency_counter);

  platform::File f = platform::open(path, platform::OpenMode::read);
  if (f == platform::no_file) {
    report_open_failure(path, false);
    platform::exit(2);
  }
  out_path("\nAnalysing ", path, "\n");

  const Hit hit = find_template(profile, f, profile.all_instances ? start_offset : 0);
  const int16_t found = hit.template_index;
  const int32_t offset = hit.offset;
  const bool confirmed = found != -1 && confirm_match(profile, f, found, offset);
  // A failed read is no end of the file: instances behind it would go
  // unseen.
  if (!confirmed && platform::read_failed(f)) {
    platform::close(f);
    fail("\nUnable to read file ", path, "\n");
  }
  const bool cut_short = !confirmed && longer_than_searched(f);
  platform::close(f);

  if (!confirmed) {
    if (cut_short) {
      err_path("\nOnly the first 2147483647 bytes of ", path, " were searched\n");
    }
    if (profile.all_instances && start_offset != 0) {
      out_path("\nPatching complete for file ", path, "\n");
    } else {
      err_path("\nTemplate not found in ", path, "\n");
    }
    return 0;
  }

  out_path("\n\n\nThe ", profile.routine_names[found], " was found inside ");
  out(path);
  if (profile.all_instances) {
    out("\n at offset ");
    platform::write_signed(Stream::out, offset);
    out(" (");
    platform::write_signed(Stream::out, instance_number);
    out(ordinal_suffix(instance_number));
    out(" instance)\n\n");
  } else {
    out(" at offset ");
    platform::write_signed(Stream::out, offset);
    out("\n\n");
  }

  const int16_t options = static_cast<int16_t>(profile.template_count + 1);
  out("Options: \n\n");
  for (int16_t k = 1; k < options; ++k) {
    platform::write_signed(Stream::out, k);
    out_path(": Install ", profile.routine_names[k - 1], "\n");
  }
  platform::write_signed(Stream::out, options);
  out(": Do nothing\n");

  const int16_t choice = read_choice(options);
  if (choice < 0) fail("\nStandard input ended before a choice was made for ", path, "\n");
  if (choice != options) install(profile, path, static_cast<int16_t>(choice - 1), found, offset);

  return profile.all_instances ? offset + n : 0;
}

}  // namespace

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
