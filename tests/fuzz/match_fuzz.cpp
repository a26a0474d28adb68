// Holds find_template/confirm_match to the literal restart scan and window
// walk, on inputs that libFuzzer shapes: over the whole file, and on single
// windows with one template, where the block comparison alone decides.
//
// Input: [shape][templates][start][mask density][content...]. The block
// length is small more often than not and bytes are folded into a small
// alphabet, so that long partial matches and near misses are common. A
// density byte with its top bit set makes a periodic mask instead (one
// position ignored in every 2 to 33), so that the longest run of
// significant bytes takes every length. find_template runs with each of
// its matchers: the skip, the pair filter along each path the processor
// has, and the platform's choice.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "engine/search.h"
#include "engine/template_set.h"
#include "platform/platform.h"
#include "platform_scan.h"  // the platform's filter paths
#include "tests/search/reference_search.h"
#include "tools/profiles.h"

namespace {

constexpr const char* target_name = "fuzz.exe";
constexpr const char* window_name = "window.exe";
int window_file = -1;  // open for writing from the start: rewritten for every window

void die(const char* what) {
  std::fprintf(stderr, "match_fuzz: %s\n", what);
  std::abort();
}

struct Way {
  engine::Matcher matcher;
  platform::FilterPath path;
};

// The widest filter path this processor has, as find_template takes it.
const platform::FilterPath widest = platform::filter_path();

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t next() { return at < size ? data[at++] : 0; }
};

// What find_template wrote to standard output since the last call.
size_t take_marks() {
  platform::flush(platform::Stream::out);
  char chunk[4096];
  size_t marks = 0;
  off_t where = 0;
  ssize_t n;
  while ((n = ::pread(1, chunk, sizeof chunk, where)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      if (chunk[i] != '.') die("something other than a progress mark on standard output");
      ++marks;
    }
    where += n;
  }
  // Writes go on at the descriptor's offset, so rewind it too.
  if (::ftruncate(1, 0) != 0 || ::lseek(1, 0, SEEK_SET) != 0)
    die("cannot empty the captured standard output");
  return marks;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Work in a private directory, and keep the progress marks in a file
  // where each run can count them.
  static char dir[] = "/tmp/match_fuzz.XXXXXX";
  if (::mkdtemp(dir) == nullptr || ::chdir(dir) != 0) die("no temporary directory");
  window_file = ::open(window_name, O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (window_file < 0) die("cannot make the window file");
  std::atexit([] {
    ::close(window_file);
    ::unlink(window_name);
    ::unlink(target_name);
    ::rmdir(dir);
  });
  const int out = ::open("stdout", O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (out < 0 || ::dup2(out, 1) < 0) die("cannot capture standard output");
  ::close(out);
  ::unlink("stdout");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const uint8_t shape = in.next();
  const int n = shape & 0x80 ? 1 + (shape & 0x7F) % engine::max_block_length : 1 + shape % 8;
  const uint8_t shape2 = in.next();
  const int template_count = 1 + shape2 % engine::max_templates;
  const unsigned alphabet = shape2 & 0x80 ? 256 : 2 + (shape2 >> 2) % 4;
  const uint8_t start_byte = in.next();
  const uint8_t density = in.next();
  // The host's search reads 64 KB at a time: a lead of 60 to 68 KB, the
  // input's own bytes over and over, moves what follows across the edge
  // of the first read without inputs that large.
  const uint8_t lead = in.next();

  engine::PatchProfile profile = tools::mervox2_profile;
  profile.block_length = static_cast<uint16_t>(n);
  profile.template_count = static_cast<uint16_t>(template_count);

  engine::TemplateSet& set = engine::template_set();
  for (int t = 0; t < template_count; ++t)
    for (int i = 0; i < n; ++i) set.templates[t][i] = static_cast<uint8_t>(in.next() % alphabet);
  const int period = 2 + (density & 0x1F);
  for (int i = 0; i < n; ++i) {
    const uint8_t b = in.next();
    if (density & 0x80)
      set.mask[i] = (i + start_byte) % period == 0 ? static_cast<uint8_t>(b | 1) : 0;
    else
      set.mask[i] = (b % 100) < density % 101 ? static_cast<uint8_t>(b | 1) : 0;
  }
  const size_t content = in.at < size ? size - in.at : 0;
  const size_t padding = content != 0 && (lead & 0x80) ? 61440 + size_t{lead & 0x7Fu} * 64 : 0;
  const size_t length = padding + content;
  uint8_t* file = static_cast<uint8_t*>(std::malloc(length + 1));
  for (size_t i = 0; i < length; ++i)
    file[i] =
        static_cast<uint8_t>(data[in.at + (i + content - padding % content) % content] % alphabet);

  // find_template as the programs call it, the skip, and the pair filter
  // along each of its paths this processor has.
  const Way ways[] = {
      {engine::Matcher::platform_choice, widest},
      {engine::Matcher::skip, widest},
      {engine::Matcher::pair_filter, platform::FilterPath::one_at_a_time},
      {engine::Matcher::pair_filter, platform::FilterPath::sse2},
      {engine::Matcher::pair_filter, platform::FilterPath::avx2},
  };

  // Windows the walk would see, up to 16 spread over the file, each at
  // several lengths L: find_template with template t alone on a file of
  // the window's first L bytes finds what the restart scan finds in it.
  // The ways take turns. (The lead repeats the input: its windows are the
  // input's own.)
  {
    const engine::TemplateSet all = set;
    engine::PatchProfile one = profile;
    one.template_count = 1;
    const size_t first = padding / n * n;
    const size_t windows = length >= first + n ? (length - first - n) / n + 1 : 0;
    const size_t stride = windows > 16 ? (windows + 15) / 16 : 1;
    size_t searches = 0;
    size_t turn = 0;
    for (size_t pos = first; pos + n <= length; pos += stride * n) {
      const size_t room = length - pos < static_cast<size_t>(2 * n) ? length - pos : 2 * n;
      const int32_t lengths[] = {n, static_cast<int32_t>(room),
                                 n + static_cast<int32_t>(pos % (room - n + 1))};
      for (int t = 0; t < template_count; ++t) {
        std::memcpy(set.templates[0], all.templates[t], static_cast<size_t>(n));
        for (int32_t l : lengths) {
          const int32_t want =
              reference::restart_scan(file + pos, l, all.templates[t], set.mask, n);
          if (::pwrite(window_file, file + pos, static_cast<size_t>(l), 0) != l ||
              ::ftruncate(window_file, l) != 0)
            die("cannot write the window file");
          const Way& way = ways[turn++ % std::size(ways)];
          if (!platform::use_filter_path(way.path)) continue;
          platform::File f = platform::open_file(window_name, platform::OpenMode::read);
          if (f == platform::no_file) die("cannot open the window file");
          const engine::Hit hit = engine::find_template_with(one, f, 0, way.matcher);
          platform::use_filter_path(widest);
          platform::close_file(f);
          ++searches;
          if ((hit.template_index == -1 ? -1 : hit.offset) != want)
            die("find_template differs from the restart scan in a window");
        }
      }
    }
    set = all;
    if (take_marks() != searches) die("not one progress mark for each window's search");
  }

  // find_template and confirm_match over the whole file.
  const int fd = ::open(target_name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::write(fd, file, length) != static_cast<ssize_t>(length))
    die("cannot write the target");
  ::close(fd);
  const int32_t start = static_cast<int32_t>(length == 0 ? 0 : start_byte % (length + 1));
  const reference::Find want =
      reference::find(file, static_cast<int64_t>(length), start, n, template_count, set);
  for (const Way& way : ways) {
    if (!platform::use_filter_path(way.path)) continue;
    platform::File f = platform::open_file(target_name, platform::OpenMode::read);
    if (f == platform::no_file) die("cannot open the target");
    const engine::Hit hit = engine::find_template_with(profile, f, start, way.matcher);
    platform::use_filter_path(widest);
    const int16_t index = hit.template_index;
    const int32_t offset = hit.offset;
    const bool confirmed = index != -1 && engine::confirm_match(profile, f, index, offset);
    platform::close_file(f);
    const size_t marks = take_marks();
    if (marks != static_cast<size_t>(reference::marks_for(want.windows)))
      die("progress marks differ");
    if (want.undetermined) {
      if (confirmed) die("a find in a part-filled window was confirmed");
    } else {
      if (index != want.index || offset != want.offset)
        die("find_template differs from the window walk");
      const bool want_confirmed =
          want.index != -1 &&
          reference::confirms(file, static_cast<int64_t>(length), want.offset, n, want.index, set);
      if (confirmed != want_confirmed) die("confirm_match differs");
    }
  }
  std::free(file);
  return 0;
}
