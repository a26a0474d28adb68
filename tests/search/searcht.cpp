// SEARCHT: the search's shapes and edges (tests/search/cases.h) held to the
// reference walk (tests/search/reference_search.h) on a platform's own
// inner loops and files: SEARCHT.COM on DOS (the skip of
// platform/dos/platform_scan.h, in DOSBox), searcht.exe on Windows (the
// pair filter and the skip of platform/x86_64/scan.h, under wine). The
// host's unit tests run the same table.
//
// It runs in a folder holding CASES.BIN, a file of zeros longer than every
// case (the platform cannot create files): each case is written over the
// file's tail, so that the file ends where the case does, and searched
// from the case's start there. At the end the zeros are written back.
//
// What it prints: after each search, behind the marks that the search
// wrote, the number of marks the reference walk has for it, and a newline
// (the runner counts them); a line per shape with its number of cases; a
// line for every search that disagrees with the reference ("FAIL ...");
// and at last "search reference ok", or how many searches failed.
#include <cstdint>

#include "engine/search.h"
#include "engine/template_set.h"
#include "platform/platform.h"
#include "platform_scan.h"
#include "tests/search/cases.h"
#include "tests/search/reference_search.h"

namespace {

using engine::PatchProfile;
using platform::File;
using platform::OpenMode;
using platform::Stream;
using search_cases::Case;

constexpr const char* cases_file = "CASES.BIN";
constexpr uint16_t chunk_length = 4096;

constinit Case the_case = {};
constinit uint8_t chunk[chunk_length] = {};
int32_t file_size = 0;
int32_t lowest_written = 0;  // the zeros lie before it
uint32_t searches = 0;
uint32_t failures = 0;

// The ways the search passes over starts: the platform's choice (the pair
// filter where the platform has it, on the widest path the processor has),
// the skip, and the pair filter along each of its paths.
struct Way {
  engine::Matcher matcher;
  const char* name;
#if defined(__x86_64__)  // the x86-64 scan's filter paths
  platform::FilterPath path;
#endif
};

#if defined(__x86_64__)
constexpr platform::FilterPath widest_paths[] = {
    platform::FilterPath::avx2, platform::FilterPath::sse2, platform::FilterPath::one_at_a_time};
platform::FilterPath widest = platform::FilterPath::one_at_a_time;
constexpr Way ways[] = {
    {engine::Matcher::platform_choice, "platform's choice", platform::FilterPath::avx2},
    {engine::Matcher::skip, "skip", platform::FilterPath::avx2},
    {engine::Matcher::pair_filter, "pair filter, one at a time",
     platform::FilterPath::one_at_a_time},
    {engine::Matcher::pair_filter, "pair filter, SSE2", platform::FilterPath::sse2},
    {engine::Matcher::pair_filter, "pair filter, AVX2", platform::FilterPath::avx2},
};

// False when the processor lacks the way's path (the platform's choice
// and the skip take the widest there is).
bool take_path(const Way& w) {
  if (w.matcher != engine::Matcher::pair_filter) return platform::use_filter_path(widest);
  return platform::use_filter_path(w.path);
}
#else
constexpr Way ways[] = {{engine::Matcher::platform_choice, "platform's choice"}};
bool take_path(const Way&) { return true; }
#endif

void say(const char* text) { platform::write(Stream::out, text); }

void say_number(int32_t value) { platform::write_signed(Stream::out, value); }

// The length of CASES.BIN, read through; -1 when it cannot be read.
int32_t measure() {
  const File f = platform::open_file(cases_file, OpenMode::read);
  if (f < 0) return -1;
  int32_t size = 0;
  uint16_t got;
  while ((got = platform::read_file(f, chunk, chunk_length)) != 0) size += got;
  const bool failed = platform::read_failed(f);
  platform::close_file(f);
  return failed ? -1 : size;
}

// Writes bytes [0, length) of the case (zeros when zeros is set) at base.
bool write_at(const Case& c, int32_t base, int32_t length, bool zeros) {
  const File f = platform::open_file(cases_file, OpenMode::read_write);
  if (f < 0) return false;
  bool ok = platform::seek_file(f, base);
  for (int32_t at = 0; ok && at < length; at += chunk_length) {
    const uint16_t count =
        static_cast<uint16_t>(length - at < chunk_length ? length - at : chunk_length);
    if (zeros)
      __builtin_memset(chunk, 0, count);
    else
      search_cases::fill(c, at, chunk, count);
    ok = platform::write_file(f, chunk, count);
  }
  return platform::close_file(f) && ok;
}

void fail_line(const char* shape, int round, const char* what) {
  ++failures;
  if (failures > 20) return;  // the first ones tell enough
  say("FAIL ");
  say(shape);
  say(", round ");
  say_number(round);
  say(": ");
  say(what);
}

void say_find(int32_t index, int32_t offset) {
  say_number(index);
  say(" at ");
  say_number(offset);
}

// Searches the case with every way and holds each to the reference.
void run_case(const char* shape, int round, const Case& c) {
  const PatchProfile& p = c.profile;
  const int n = p.block_length;
  if (c.longest_run >= 0 && search_cases::longest_run_of(c.mask, n) != c.longest_run) {
    fail_line(shape, round, "the mask's longest run is not the shape's\n");
    return;
  }
  if (c.length > file_size) {
    fail_line(shape, round, "CASES.BIN is shorter than the case\n");
    return;
  }
  const int32_t base = file_size - c.length;
  if (!write_at(c, base, c.length, false)) {
    fail_line(shape, round, "CASES.BIN cannot be written\n");
    return;
  }
  if (base < lowest_written) lowest_written = base;
  engine::TemplateSet& set = engine::template_set();
  search_cases::install(c, set);
  auto read = [&c](int64_t pos, uint8_t* into, int32_t count) {
    search_cases::fill(c, static_cast<int32_t>(pos), into, static_cast<uint32_t>(count));
  };
  const reference::Find want =
      reference::find_in(read, c.length, c.start, n, p.template_count, set);
  const bool want_confirmed =
      want.index != -1 && !want.undetermined &&
      reference::confirms_in(read, c.length, want.offset, n, want.index, set);
  for (const Way& w : ways) {
    if (!take_path(w)) continue;
    const File f = platform::open_file(cases_file, OpenMode::read);
    if (f < 0) {
      fail_line(shape, round, "CASES.BIN cannot be opened\n");
      return;
    }
    const engine::Hit hit = engine::find_template_with(p, f, base + c.start, w.matcher);
    const bool confirmed =
        hit.template_index != -1 && engine::confirm_match(p, f, hit.template_index, hit.offset);
    platform::close_file(f);
    ++searches;
    say_number(reference::marks_for(want.windows));
    say("\n");
    const int32_t offset = hit.template_index == -1 ? hit.offset : hit.offset - base;
    const engine::SearchEnd want_end =
        hit.template_index != -1 ? engine::SearchEnd::found : engine::SearchEnd::end_of_file;
    const bool agrees = want.undetermined
                            ? !confirmed
                            : hit.template_index == want.index && offset == want.offset &&
                                  confirmed == want_confirmed && hit.end == want_end;
    if (agrees) continue;
    fail_line(shape, round, w.name);
    say(": found ");
    say_find(hit.template_index, offset);
    say(confirmed ? ", confirmed" : ", not confirmed");
    say("; the reference: ");
    if (want.undetermined) {
      say("undetermined, not confirmed\n");
    } else {
      say_find(want.index, want.offset);
      say(want_confirmed ? ", confirmed\n" : ", not confirmed\n");
    }
  }
}

}  // namespace

int main() {
#if defined(__x86_64__)
  for (platform::FilterPath path : widest_paths)
    if (platform::use_filter_path(path)) {
      widest = path;
      break;
    }
#endif
  file_size = measure();
  if (file_size < 0) {
    platform::write(Stream::err, "CASES.BIN cannot be read\n");
    platform::exit(1);
  }
  lowest_written = file_size;
  for (const search_cases::Shape& s : search_cases::shapes) {
#ifdef SEARCHT_SAMPLED
    const int every = s.sample;
#else
    const int every = 1;
#endif
    int32_t count = 0;
    for (int round = 0; round < s.rounds; round += every) {
      search_cases::make(s, round, the_case);
      run_case(s.name, round, the_case);
      ++count;
    }
    say(s.name);
    say(": ");
    say_number(count);
    say(" cases\n");
  }
  // The zeros back where the cases lay, so the folder ends as it began.
  if (!write_at(the_case, lowest_written, file_size - lowest_written, true)) {
    platform::write(Stream::err, "CASES.BIN cannot be written\n");
    platform::exit(1);
  }
  if (failures == 0) {
    say("search reference ok\n");
    platform::exit(0);
  }
  say("search reference: ");
  say_number(static_cast<int32_t>(failures));
  say(" of ");
  say_number(static_cast<int32_t>(searches));
  say(" searches failed\n");
  platform::exit(1);
}
