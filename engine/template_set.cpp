#include "engine/template_set.h"

#include "platform/platform.h"

namespace engine {

namespace {

constinit TemplateSet the_set = {};

using platform::Stream;

// What load_block did with a file.
enum class LoadResult : uint8_t { loaded, not_opened };

// Reads the first N bytes of a file into block. A file that cannot be
// opened is reported; a file shorter than N ends the program, since a
// partial template would match or install garbage (so nothing uses the
// block a short read leaves behind).
LoadResult load_block(const char* name, uint8_t* block, uint16_t block_length) {
  platform::File f = platform::open_file(name, platform::OpenMode::read);
  if (f < 0) {  // missing, unreadable, or a device under that name
    report_open_failure(name, false);
    return LoadResult::not_opened;
  }
  uint16_t got = platform::read_file(f, block, block_length);
  const bool failed = got < block_length && platform::read_failed(f);
  platform::close_file(f);
  if (failed) {
    platform::write(Stream::err, "Unable to read file ", name, "\n");
    platform::exit(2);
  }
  if (got < block_length) {
    platform::write(Stream::err, "file ", name, " holds fewer than ");
    platform::write_unsigned(Stream::err, block_length);
    platform::write(Stream::err, " bytes\n");
    platform::exit(2);
  }
  return LoadResult::loaded;
}

}  // namespace

TemplateSet& template_set() { return the_set; }

void report_open_failure(const char* name, bool for_output) {
  platform::write(Stream::err, "unable to open file ", name,
                  for_output ? " for output\n" : " for input\n");
  platform::flush(Stream::err);
}

void load_template_set(const PatchProfile& profile, uint16_t latency_counter) {
  const uint16_t n = profile.block_length;
  for (uint16_t t = 0; t < profile.template_count; ++t) {
    if (load_block(profile.template_files[t], the_set.templates[t], n) != LoadResult::loaded)
      platform::exit(2);
  }
  const LatencySlot& slot = profile.latency_slot;
  if (slot.present) {
    uint8_t* at = the_set.templates[slot.template_index] + slot.byte_offset;
    at[0] = static_cast<uint8_t>(latency_counter & 0xFF);
    at[1] = static_cast<uint8_t>(latency_counter >> 8);
  }
  // A mask that cannot be opened is reported and the last one loaded stays.
  load_block(profile.mask_file, the_set.mask, n);
}

}  // namespace engine
