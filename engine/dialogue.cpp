#include "engine/dialogue.h"

#include "engine/search.h"
#include "engine/template_set.h"
#include "platform/platform.h"

namespace engine {

namespace {

using platform::Stream;

void out(const char* text) { platform::write(Stream::out, text); }
void err(const char* text) { platform::write(Stream::err, text); }

[[noreturn]] void fail(const char* before, const char* path, const char* after) {
  err(before);
  err(path);
  err(after);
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

// Writes template c over the block at hit_offset, where the mask is zero.
// "Patch succeeded" is said only once the block is on disk and reads back
// as meant.
void install(const PatchProfile& profile, const char* path, int16_t c, int32_t hit_offset) {
  const uint16_t n = profile.block_length;
  const TemplateSet& set = template_set();

  uint16_t attributes = 0;
  if (!platform::get_attributes(path, attributes) ||
      !platform::set_attributes(path, attributes & ~platform::attribute_read_only))
    fail("Unable to change file attribute of file ", path, "\n");

  platform::File f = platform::open(path, platform::OpenMode::read_write);
  if (f == platform::no_file) {
    report_open_failure(path, true);
    platform::exit(2);
  }
  if (c < 0 || c >= static_cast<int16_t>(profile.template_count)) {
    err("Internal error\n");
    platform::exit(2);
  }
  if (!read_block(f, hit_offset, work_block, n)) {
    platform::close(f);
    fail("Unable to read the routine from ", path, "; the file is unchanged\n");
  }
  for (uint16_t i = 0; i < n; ++i) {
    original_block[i] = work_block[i];
    if (set.mask[i] == 0) work_block[i] = set.templates[c][i];
  }
  if (!platform::seek(f, hit_offset)) {
    platform::close(f);
    fail("Unable to read the routine from ", path, "; the file is unchanged\n");
  }
  out("Inserting ");
  out(profile.routine_names[c]);
  out(" into ");
  out(path);
  out("\n");

  bool written = platform::write(f, work_block, n) && platform::commit(f);
  if (written) {
    static uint8_t read_back[max_block_length];
    written = read_block(f, hit_offset, read_back, n) && same(read_back, work_block, n);
  }
  if (!written) {
    // Put the old bytes back if the file still lets us.
    if (platform::seek(f, hit_offset) && platform::write(f, original_block, n)) platform::commit(f);
    platform::close(f);
    fail("Patch failed: unable to write ", path, "\n");
  }
  if (!platform::close(f)) fail("Patch failed: unable to write ", path, "\n");
  out("Patch succeeded\n");
}

int32_t analyse(const PatchProfile& profile, const char* path, uint16_t latency_counter,
                int32_t start_offset, int16_t instance_number) {
  const uint16_t n = profile.block_length;
  load_template_set(profile, latency_counter);

  platform::File f = platform::open(path, platform::OpenMode::read);
  if (f == platform::no_file) {
    report_open_failure(path, false);
    platform::exit(2);
  }
  int32_t offset = profile.all_instances ? start_offset : 0;
  out("\nAnalysing ");
  out(path);
  out("\n");

  const int16_t found = find_template(profile, f, offset);
  const bool confirmed = found != -1 && confirm_match(profile, f, found, offset);
  platform::close(f);

  if (!confirmed) {
    if (profile.all_instances && start_offset != 0) {
      out("\nPatching complete for file ");
      out(path);
      out("\n");
    } else {
      err("\nTemplate not found in ");
      err(path);
      err("\n");
    }
    return 0;
  }

  out("\n\n\nThe ");
  out(profile.routine_names[found]);
  out(" was found inside ");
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
    out(": Install ");
    out(profile.routine_names[k - 1]);
    out("\n");
  }
  platform::write_signed(Stream::out, options);
  out(": Do nothing\n");

  const int16_t choice = read_choice(options);
  if (choice < 0) fail("\nStandard input ended before a choice was made for ", path, "\n");
  if (choice != options) install(profile, path, static_cast<int16_t>(choice - 1), offset);

  return profile.all_instances ? offset + n : 0;
}

}  // namespace

const char* ordinal_suffix(int16_t n) {
  const int16_t ones = n % 10;
  const int16_t tens = (n / 10) % 10;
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

int32_t analyse_and_install(const PatchProfile& profile, const char* path,
                            int32_t start_offset, int16_t instance_number) {
  return analyse(profile, path, 0, start_offset, instance_number);
}

}  // namespace engine
