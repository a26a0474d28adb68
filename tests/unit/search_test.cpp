// The masked search against the literal restart scan and window walk.
#include "engine/search.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/template_set.h"
#include "platform/platform.h"
#include "platform_scan.h"  // the platform's filter paths
#include "test_support.h"
#include "tests/search/cases.h"
#include "tests/search/reference_search.h"
#include "tools/profiles.h"

namespace {

using engine::PatchProfile;
using test_support::Bytes;
using test_support::Capture;
using test_support::ScopedCwd;
using test_support::TempDir;

const PatchProfile& mervox = tools::mervox_profile;
const PatchProfile& mervox2 = tools::mervox2_profile;

constexpr int16_t any_index = -2;  // the find depends on a stale window

// Distinct templates of nonzero bytes, so a zero filler never matches.
Bytes standard_template(int t, int n) {
  Bytes b(n);
  search_cases::standard_template(b.data(), t, n);
  return b;
}

// Fills the engine's set directly; bytes past N get garbage so that a
// matcher reading beyond the block would show.
void install_set(const PatchProfile& p, const std::vector<Bytes>& templates, const Bytes& mask) {
  engine::TemplateSet& set = engine::template_set();
  std::memset(&set, 0xEE, sizeof set);
  for (size_t t = 0; t < templates.size(); ++t)
    std::memcpy(set.templates[t], templates[t].data(), p.block_length);
  std::memcpy(set.mask, mask.data(), p.block_length);
}

void install_standard_set(const PatchProfile& p, const Bytes& mask = {}) {
  std::vector<Bytes> templates;
  for (int t = 0; t < p.template_count; ++t)
    templates.push_back(standard_template(t, p.block_length));
  install_set(p, templates, mask.empty() ? Bytes(p.block_length, 0) : mask);
}

struct Outcome {
  int16_t index;
  int32_t offset;
  bool confirmed;
  std::string out;  // what went to standard output
};

// The ways find_template can pass over starts: the platform's choice, the
// skip, and the pair filter along each of its paths (the vector ones only
// where this processor has them; where it lacks one, that row runs the
// widest it has).
struct Matcher {
  engine::Matcher matcher;
  platform::FilterPath path;
  const char* name;
};

platform::FilterPath widest_filter_path() {
  for (platform::FilterPath p : {platform::FilterPath::avx2, platform::FilterPath::sse2})
    if (platform::use_filter_path(p)) return p;
  return platform::FilterPath::one_at_a_time;
}

const platform::FilterPath widest_path = widest_filter_path();

const Matcher platform_choice = {engine::Matcher::platform_choice, widest_path,
                                 "platform's choice"};
const Matcher all_matchers[] = {
    platform_choice,
    {engine::Matcher::skip, widest_path, "skip"},
    {engine::Matcher::pair_filter, platform::FilterPath::one_at_a_time,
     "pair filter, one at a time"},
    {engine::Matcher::pair_filter, platform::FilterPath::sse2, "pair filter, SSE2"},
    {engine::Matcher::pair_filter, platform::FilterPath::avx2, "pair filter, AVX2"},
};

const char* name_of(const Matcher& m) { return m.name; }

// From offset; on return offset is the hit offset, the result the index.
int16_t find_with(const Matcher& m, const PatchProfile& p, platform::File f, int32_t& offset) {
  if (!platform::use_filter_path(m.path)) platform::use_filter_path(widest_path);
  const engine::Hit hit = engine::find_template_with(p, f, offset, m.matcher);
  platform::use_filter_path(widest_path);
  offset = hit.offset;
  return hit.template_index;
}

// find_template, then confirm_match as the dialogue calls it, on a file of
// the working directory.
Outcome search_file(const PatchProfile& p, const char* name, int32_t start,
                    const Matcher& m = platform_choice) {
  platform::File f = platform::open_file(name, platform::OpenMode::read);
  EXPECT_NE(f, platform::no_file) << name;
  Capture out(1);
  int32_t offset = start;
  const int16_t index = find_with(m, p, f, offset);
  const bool confirmed = index != -1 && engine::confirm_match(p, f, index, offset);
  Outcome o{index, offset, confirmed, out.take()};
  platform::close_file(f);
  return o;
}

// Checks the engine against the reference walk over the same bytes.
void expect_as_reference(const PatchProfile& p, const Bytes& file, int32_t start,
                         const Outcome& got) {
  const engine::TemplateSet& set = engine::template_set();
  const reference::Find want = reference::find(file.data(), static_cast<int64_t>(file.size()),
                                               start, p.block_length, p.template_count, set);
  EXPECT_EQ(got.out, std::string(reference::marks_for(want.windows), '.'));
  if (want.undetermined) {
    EXPECT_FALSE(got.confirmed);
    return;
  }
  EXPECT_EQ(got.index, want.index);
  EXPECT_EQ(got.offset, want.offset);
  const bool want_confirmed =
      want.index != -1 && reference::confirms(file.data(), static_cast<int64_t>(file.size()),
                                              want.offset, p.block_length, want.index, set);
  EXPECT_EQ(got.confirmed, want_confirmed);
}

class SearchTest : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedCwd cwd{dir.path()};
};

// ---- the block comparison --------------------------------------------------

// The engine's block comparison held to the restart scan: find_template
// with one template of N bytes on a file that holds only the window's
// first L bytes reports the smallest start s with s + N <= L at which the
// template occurs, as restart_scan gives it for that window. Every matcher
// runs: each passes over starts in its own way before it compares.
class MatchBlock : public SearchTest {
 protected:
  void SetUp() override { ASSERT_GE(file_, 0); }
  void TearDown() override { ::close(file_); }

  // Where find_template finds templ in the first length bytes of window,
  // with matcher m; -1 when nowhere. Its standard output goes to the
  // caller's capture.
  int32_t find_in_window(const Bytes& window, int32_t length, const Bytes& templ, const Bytes& mask,
                         const Matcher& m) {
    PatchProfile p = mervox2;
    p.block_length = static_cast<uint16_t>(templ.size());
    p.template_count = 1;
    install_set(p, {templ}, mask);
    // Written over the file and cut, not written anew: a file truncated to
    // nothing and written again is flushed to the disk on close (ext4),
    // which made the many rounds slow.
    EXPECT_EQ(::pwrite(file_, window.data(), static_cast<size_t>(length), 0), length);
    EXPECT_EQ(::ftruncate(file_, length), 0);
    platform::File f = platform::open_file("window.exe", platform::OpenMode::read);
    EXPECT_NE(f, platform::no_file);
    int32_t offset = 0;
    const int16_t index = find_with(m, p, f, offset);
    platform::close_file(f);
    EXPECT_EQ(index == -1, offset == -1);
    return index == -1 ? -1 : offset;
  }

 private:
  int file_ = ::open(dir.file("window.exe").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
};

struct MatchCase {
  const char* name;
  int n;
  std::string window;  // '.' stands for a byte no template holds
  std::string templ;
  std::string mask;  // '1' masked, 'F' masked by 0xFF, anything else significant
  int32_t length;    // -1: the whole window
  int32_t want;
};

const MatchCase match_cases[] = {
    {"at position 0", 4, "abcd....", "abcd", "....", -1, 0},
    {"at the last start that fits (L - N)", 4, "....abcd", "abcd", "....", -1, 4},
    {"running past L is not reported", 4, ".....abc", "abcd", "....", -1, -1},
    {"window of length N: only position 0", 4, "abcdabcd", "abcd", "....", 4, 0},
    {"window of length N, block at 1 lies past L", 4, ".abcd...", "abcd", "....", 4, -1},
    {"L cuts a block that the buffer holds whole", 4, "...abcd.", "abcd", "....", 6, -1},
    {"overlapping occurrences: leftmost", 4, ".ababab.", "abab", "....", -1, 1},
    {"occurrence inside a failed attempt", 4, "aaaab...", "aaab", "....", -1, 1},
    {"occurrence two bytes into a failed attempt", 5, "ababac....", "abac.", "....1", -1, 2},
    {"masked positions accept any byte", 4, "..xbyd..", "abcd", "1.1.", -1, 2},
    {"0xFF masks like 1", 4, "..xbyd..", "abcd", "F.F.", -1, 2},
    {"every position masked: position 0", 4, "........", "abcd", "1F11", -1, 0},
    {"every position masked, L = N", 4, "....", "abcd", "1111", 4, 0},
    {"first significant byte late in the block", 4, "zzzqzzzd", "abcd", "111.", -1, 4},
    {"no occurrence", 4, "abcabcab", "abcd", "....", -1, -1},
    {"block of one byte, last position", 1, "....x", "x", ".", -1, 4},
    {"masked last byte, at the last start", 4, "....abcx", "abcd", "...1", -1, 4},
    {"masked first byte, at the last start", 4, "....xbcd", "abcd", "1...", -1, 4},
};

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes mask_of(const std::string& s) {
  Bytes m;
  for (char c : s) m.push_back(c == '1' ? 1 : c == 'F' ? 0xFF : 0);
  return m;
}

TEST_F(MatchBlock, TableOfCases) {
  for (const MatchCase& c : match_cases) {
    SCOPED_TRACE(c.name);
    const Bytes w = bytes_of(c.window);
    const Bytes t = bytes_of(c.templ);
    const Bytes m = mask_of(c.mask);
    const int32_t length = c.length < 0 ? static_cast<int32_t>(w.size()) : c.length;
    EXPECT_EQ(reference::restart_scan(w.data(), length, t.data(), m.data(), c.n), c.want);
    for (const Matcher& matcher : all_matchers) {
      SCOPED_TRACE(name_of(matcher));
      Capture out(1);
      const int32_t got = find_in_window(w, length, t, m, matcher);
      EXPECT_EQ(out.take(), ".");
      EXPECT_EQ(got, c.want);
    }
  }
}

// Small alphabets and partly masked blocks, so that attempts often match
// several bytes before they fail; masked bytes take every value, 0xFF
// often. The matchers take turns.
TEST_F(MatchBlock, AgreesWithRestartScanOnRandomWindows) {
  uint32_t state = 0x9E3779B9u;
  // The first round that disagrees, told when out is taken: a failure
  // printed meanwhile would land in the capture.
  std::string differs;
  size_t searches = 0;
  Capture out(1);
  for (int round = 0; round < 200000; ++round) {
    const int n =
        1 + static_cast<int>(test_support::next_random(state) % (round % 4 == 0 ? 100 : 8));
    const int32_t length = n + static_cast<int32_t>(test_support::next_random(state) % (n + 1));
    const unsigned alphabet = 2 + test_support::next_random(state) % 2;
    Bytes w = test_support::random_bytes(state, 2 * n, alphabet);
    Bytes t = test_support::random_bytes(state, n, alphabet);
    Bytes m(n);
    const unsigned masked_percent = test_support::next_random(state) % 101;
    for (auto& b : m) {
      const uint32_t r = test_support::next_random(state);
      const uint8_t masked = r & 0x100 ? 0xFF : static_cast<uint8_t>(1 + (r >> 9) % 255);
      b = (r % 100) < masked_percent ? masked : 0;
    }
    // Often plant the template somewhere, so that long partial matches occur.
    if (test_support::next_random(state) % 2 == 0) {
      const int at = static_cast<int>(test_support::next_random(state) % (2 * n - n + 1));
      for (int i = 0; i < n; ++i) w[at + i] = t[i];
      if (test_support::next_random(state) % 2 == 0)
        w[at + test_support::next_random(state) % n] ^= 1;  // a near miss
    }
    const int32_t want = reference::restart_scan(w.data(), length, t.data(), m.data(), n);
    const Matcher& matcher = all_matchers[round % std::size(all_matchers)];
    const int32_t got = find_in_window(w, length, t, m, matcher);
    ++searches;
    if (got != want) {
      differs = (testing::Message()
                 << "round " << round << " n " << n << " length " << length << ", "
                 << name_of(matcher) << ": found " << got << ", the restart scan " << want)
                    .GetString();
      break;
    }
  }
  EXPECT_EQ(out.take(), std::string(searches, '.'));
  EXPECT_EQ(differs, "");
}

// ---- the pair filter ---------------------------------------------------------

// Bytes that end where a page the process may not touch begins, so that a
// filter reading past its last start's block faults.
class GuardedBytes {
 public:
  explicit GuardedBytes(size_t length) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    size_ = (length + page - 1) / page * page + page;
    base_ = static_cast<uint8_t*>(
        ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base_ == MAP_FAILED) std::abort();
    ::mprotect(base_ + size_ - page, page, PROT_NONE);
    data_ = base_ + size_ - page - length;
  }
  ~GuardedBytes() { ::munmap(base_, size_); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  uint8_t* data() { return data_; }

 private:
  uint8_t* base_;
  uint8_t* data_;
  size_t size_;
};

// The first start from `from` to last holding some template's two bytes,
// one start at a time.
uint32_t plain_next_pair(const uint8_t* text, uint32_t from, uint32_t last,
                         const platform::PairFilter& f) {
  for (uint32_t s = from; s <= last; ++s) {
    const bool far = f.spread && s % 64 < 32;
    const uint32_t at = far ? s + 32 : s;
    for (int k = 0; k < f.count; ++k)
      if (text[at + f.first] == (far ? f.far_first_bytes : f.first_bytes)[k] &&
          text[at + f.second] == (far ? f.far_second_bytes : f.second_bytes)[k])
        return s;
  }
  return last + 1;
}

// Every path of the filter, every key it can take (none, one whose bytes
// are looked up as they are, one whose high bits are cleared first), one
// to three templates, the same position twice, spread and not: against
// the plain loop,
// on text that ends where the last start's block does, full of the
// templates' bytes and of bytes that share their low four bits, with
// `from` and `last` at and around every vector's edges.
TEST(PairFilter, AgreesWithThePlainLoopAlongEveryPath) {
  struct Shape {
    const char* name;
    int count;
    int want_key;
    bool spread;
  };
  const Shape shapes[] = {
      {"one template", 1, 0, false},
      {"two templates, key below 80h", 2, 2, false},
      {"three templates, key below 80h", 3, 2, false},
      {"three templates, key with high bits", 3, 1, false},
      {"two templates, no key", 2, 0, false},
      {"three templates, no key", 3, 0, false},
      {"spread, one template", 1, 2, true},
      {"spread, three templates, key below 80h", 3, 2, true},
      {"spread, two templates, key with high bits", 2, 1, true},
      {"spread, three templates, no key", 3, 0, true},
  };
  uint32_t state = 8086;
  for (const platform::FilterPath path : {platform::FilterPath::one_at_a_time,
                                          platform::FilterPath::sse2, platform::FilterPath::avx2}) {
    if (!platform::use_filter_path(path)) continue;
    SCOPED_TRACE(static_cast<int>(path));
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(shape.name);
      for (int round = 0; round < 300; ++round) {
        platform::PairFilter f{};
        f.count = static_cast<uint8_t>(shape.count);
        f.spread = shape.spread;
        // A spread filter's positions and those 32 bytes on lie in a block.
        const uint32_t room = shape.spread ? 68 : 100;
        f.first = static_cast<uint16_t>(test_support::next_random(state) % room);
        f.second = round % 7 == 0 ? f.first
                                  : static_cast<uint16_t>(test_support::next_random(state) % room);
        // Near and far first bytes with low four bits apart.
        uint8_t* const keys[2] = {f.first_bytes, f.far_first_bytes};
        const uint8_t low = static_cast<uint8_t>(test_support::next_random(state) % 16);
        for (int k = 0; k < 2 * shape.count; ++k) {
          const uint8_t high = static_cast<uint8_t>(test_support::next_random(state) % 8 << 4);
          keys[k / shape.count][k % shape.count] =
              static_cast<uint8_t>(high | ((low + 5 * k) & 0x0F));
          (k < shape.count ? f.second_bytes : f.far_second_bytes)[k % shape.count] =
              static_cast<uint8_t>(test_support::next_random(state));
        }
        if (shape.want_key == 1) f.first_bytes[shape.count - 1] |= 0x80;
        if (shape.want_key == 0 && shape.count > 1)
          f.first_bytes[1] =
              static_cast<uint8_t>((f.first_bytes[1] & 0xF0) | (f.first_bytes[0] & 0x0F) | 0x80);
        platform::prepare_pair_filter(f);
        ASSERT_EQ(f.key, shape.want_key);
        const uint32_t last = test_support::next_random(state) % 600;
        const uint32_t reach =
            last + (f.first > f.second ? f.first : f.second) + (shape.spread ? 32 : 0) + 1;
        GuardedBytes text(reach);
        std::vector<uint8_t> kinds;  // what the text is drawn from
        for (int k = 0; k < shape.count; ++k)
          for (const uint8_t* bytes : {f.first_bytes, f.far_first_bytes}) {
            kinds.push_back(bytes[k]);
            kinds.push_back(static_cast<uint8_t>(bytes[k] ^ 0x10));  // same low bits
            kinds.push_back(static_cast<uint8_t>(bytes[k] ^ 0x80));
            kinds.push_back(bytes == f.first_bytes ? f.second_bytes[k] : f.far_second_bytes[k]);
          }
        for (uint32_t i = 0; i < reach; ++i) {
          const uint32_t r = test_support::next_random(state);
          text.data()[i] =
              r % 4 == 0 ? static_cast<uint8_t>(r >> 8) : kinds[(r >> 8) % kinds.size()];
        }
        // Most starts are candidates now: all but a few lose their first
        // byte, so that the vectors pass over long stretches before one.
        uint8_t never = 0;
        while (std::count(f.first_bytes, f.first_bytes + f.count, never) != 0 ||
               std::count(f.far_first_bytes, f.far_first_bytes + f.count, never) != 0)
          ++never;
        const uint32_t keep = test_support::next_random(state) % 4;
        for (uint32_t s = 0, kept = 0; s <= last; ++s)
          if (plain_next_pair(text.data(), s, s, f) == s && kept++ >= keep &&
              test_support::next_random(state) % 8 != 0)
            text.data()[s + f.first + (f.spread && s % 64 < 32 ? 32 : 0)] = never;
        for (uint32_t from : {0u, 1u, 15u, 16u, 31u, 32u, 63u, 64u, 65u, 200u, last, last + 1}) {
          if (from > last + 1) continue;
          SCOPED_TRACE(testing::Message()
                       << "round " << round << " last " << last << " from " << from);
          ASSERT_EQ(platform::next_pair_candidate(text.data(), from, last, f),
                    plain_next_pair(text.data(), from, last, f));
        }
      }
    }
  }
  platform::use_filter_path(widest_path);
}

// ---- find_template and confirm_match over files ----------------------------

struct Placement {
  int16_t t;
  int32_t at;
};

struct SearchCase {
  const char* name;
  const PatchProfile* profile;
  int32_t file_length;
  std::vector<Placement> placements;  // cut off where the file ends
  int32_t start;
  int16_t want_index;  // any_index: unconfirmed, whatever was found
  int32_t want_offset;
  bool want_confirmed;
  size_t want_marks;
};

Bytes build_file(const PatchProfile& p, int32_t length, const std::vector<Placement>& placements) {
  Bytes file(length, 0);
  for (const Placement& pl : placements) {
    const Bytes t = standard_template(pl.t, p.block_length);
    for (int i = 0; i < p.block_length && pl.at + i < length; ++i) file[pl.at + i] = t[i];
  }
  return file;
}

const SearchCase search_cases[] = {
    {"at the start offset 0", &mervox, 470, {{0, 0}}, 0, 0, 0, true, 1},
    {"at position N of the first window", &mervox2, 1000, {{1, 100}}, 0, 1, 100, true, 1},
    {"straddling a chunk border", &mervox, 1000, {{0, 161}}, 0, 0, 161, true, 1},
    {"ending at the file's end, length not a multiple of N",
     &mervox2,
     1037,
     {{2, 937}},
     0,
     2,
     937,
     true,
     1},
    {"ending at the file's end, length a multiple of N",
     &mervox,
     470,
     {{1, 423}},
     0,
     1,
     423,
     true,
     1},
    {"in the last, short window", &mervox, 470 + 20, {{0, 443}}, 0, 0, 443, true, 1},
    {"cut off by the file's end", &mervox2, 1037, {{0, 938}}, 0, -1, -1, false, 1},
    {"lowest index within a window (0 at 40 beats 1 at 5)",
     &mervox,
     400,
     {{1, 5}, {0, 40}},
     0,
     0,
     40,
     true,
     1},
    {"earlier window wins (1 at 5 beats 0 at 100)",
     &mervox,
     400,
     {{1, 5}, {0, 100}},
     0,
     1,
     5,
     true,
     1},
    {"MERVOX2: 0 at 100 beats 2 at 0 in one window",
     &mervox2,
     1000,
     {{2, 0}, {0, 100}},
     0,
     0,
     100,
     true,
     1},
    {"MERVOX2: 2 at 10 beats 1 at 250 in the next window",
     &mervox2,
     1000,
     {{2, 10}, {1, 250}},
     0,
     2,
     10,
     true,
     1},
    {"earlier window wins over a lower index far behind",
     &mervox2,
     2000,
     {{2, 310}, {0, 900}},
     0,
     2,
     310,
     true,
     1},
    {"an occurrence before the start offset is not seen",
     &mervox2,
     2000,
     {{0, 50}, {1, 700}},
     60,
     1,
     700,
     true,
     1},
    {"at a start offset that is no multiple of N", &mervox, 1000, {{1, 333}}, 333, 1, 333, true, 1},
    {"N bytes after an odd start offset", &mervox2, 1000, {{1, 433}}, 333, 1, 433, true, 1},
    {"start offset = file length", &mervox2, 500, {{0, 400}}, 500, any_index, 0, false, 1},
    {"fewer than N bytes after the start offset",
     &mervox2,
     550,
     {{0, 480}},
     480,
     any_index,
     0,
     false,
     1},
    {"empty file", &mervox, 0, {}, 0, any_index, 0, false, 1},
    {"MERVOX, nothing in 100,000 bytes: 22 marks", &mervox, 100000, {}, 0, -1, -1, false, 22},
    {"MERVOX2, nothing in 100,000 bytes: 10 marks", &mervox2, 100000, {}, 0, -1, -1, false, 10},
    {"MERVOX2, nothing in 100,099 bytes: still 10 marks",
     &mervox2,
     100099,
     {},
     0,
     -1,
     -1,
     false,
     10},
    {"MERVOX2, nothing in 100,100 bytes: 11 marks", &mervox2, 100100, {}, 0, -1, -1, false, 11},
    {"MERVOX, found in window 99: 1 mark", &mervox, 20000, {{0, 4700}}, 0, 0, 4700, true, 1},
    {"MERVOX, found in window 100: 2 marks", &mervox, 20000, {{0, 4701}}, 0, 0, 4701, true, 2},
    {"MERVOX2, found in window 99: 1 mark", &mervox2, 20000, {{1, 9905}}, 0, 1, 9905, true, 1},
    {"MERVOX2, found in window 100: 2 marks", &mervox2, 20000, {{1, 10005}}, 0, 1, 10005, true, 2},
    {"windows count from the start offset",
     &mervox2,
     80000,
     {{0, 50000 + 9905}},
     50000,
     0,
     59905,
     true,
     1},
};

TEST_F(SearchTest, TableOfCases) {
  for (const SearchCase& c : search_cases) {
    SCOPED_TRACE(c.name);
    const PatchProfile& p = *c.profile;
    install_standard_set(p);
    const Bytes file = build_file(p, c.file_length, c.placements);
    dir.write("target.exe", file);
    for (const Matcher& m : all_matchers) {
      SCOPED_TRACE(name_of(m));
      // A search before leaves a full window behind: a short last window
      // must not be confirmed from those stale bytes.
      search_file(p, "target.exe", 0, m);
      const Outcome got = search_file(p, "target.exe", c.start, m);
      EXPECT_EQ(got.out, std::string(c.want_marks, '.'));
      EXPECT_EQ(got.confirmed, c.want_confirmed);
      if (c.want_index != any_index) {
        EXPECT_EQ(got.index, c.want_index);
        EXPECT_EQ(got.offset, c.want_offset);
      }
      expect_as_reference(p, file, c.start, got);
    }
  }
}

TEST_F(SearchTest, OverlappingOccurrencesReportTheLeftmost) {
  for (const PatchProfile* p : {&mervox, &mervox2}) {
    const int n = p->block_length;
    Bytes t(n);
    for (int i = 0; i < n; ++i) t[i] = i % 2 ? 0x22 : 0x11;
    std::vector<Bytes> templates(p->template_count, Bytes(n, 0x33));
    templates[0] = t;
    install_set(*p, templates, Bytes(n, 0));
    Bytes file(5 * n, 0);
    const int at = n - 3;  // straddles the first chunk border
    for (int i = 0; i < n + 4; ++i) file[at + i] = i % 2 ? 0x22 : 0x11;
    dir.write("target.exe", file);
    const Outcome got = search_file(*p, "target.exe", 0);
    EXPECT_EQ(got.index, 0);
    EXPECT_EQ(got.offset, at);
    EXPECT_TRUE(got.confirmed);
    expect_as_reference(*p, file, 0, got);
  }
}

TEST_F(SearchTest, OccurrenceBeginningInsideAFailedAttemptIsFound) {
  for (const PatchProfile* p : {&mervox, &mervox2}) {
    const int n = p->block_length;
    // Template a...ab; the file holds a...aab: the attempt at the first a
    // matches N - 1 bytes and fails, the hit is one byte further.
    Bytes t(n, 'a');
    t[n - 1] = 'b';
    std::vector<Bytes> templates(p->template_count, Bytes(n, 'c'));
    templates[p->template_count - 1] = t;
    install_set(*p, templates, Bytes(n, 0));
    Bytes file(6 * n, 0);
    const int at = 2 * n + 7;
    for (int i = 0; i < n; ++i) file[at + i] = 'a';
    file[at + n] = 'b';
    dir.write("target.exe", file);
    const Outcome got = search_file(*p, "target.exe", 0);
    EXPECT_EQ(got.index, p->template_count - 1);
    EXPECT_EQ(got.offset, at + 1);
    EXPECT_TRUE(got.confirmed);
    expect_as_reference(*p, file, 0, got);
  }
}

TEST_F(SearchTest, MaskedPositionsAreNotCompared) {
  for (uint8_t masked : {uint8_t{1}, uint8_t{0xFF}, uint8_t{0x80}}) {
    SCOPED_TRACE(static_cast<int>(masked));
    Bytes mask(mervox.block_length, 0);
    mask[0] = mask[3] = mask[4] = mask[46] = masked;
    install_standard_set(mervox, mask);
    Bytes file = build_file(mervox, 1000, {{1, 300}});
    file[300] ^= 0x5A;
    file[303] ^= 0x5A;
    file[304] ^= 0x5A;
    file[346] ^= 0x5A;
    dir.write("target.exe", file);
    const Outcome got = search_file(mervox, "target.exe", 0);
    EXPECT_EQ(got.index, 1);
    EXPECT_EQ(got.offset, 300);
    EXPECT_TRUE(got.confirmed);
  }
}

TEST_F(SearchTest, EveryPositionMaskedFindsTemplate0AtTheStartOffset) {
  struct Row {
    const PatchProfile* p;
    int32_t length;
    int32_t start;
    bool confirmed;
  };
  for (const Row& r :
       {Row{&mervox, 1000, 0, true}, Row{&mervox2, 1000, 123, true}, Row{&mervox2, 1000, 900, true},
        Row{&mervox2, 1000, 901, false}, Row{&mervox, 1000, 1000, false}}) {
    SCOPED_TRACE(r.start);
    install_standard_set(*r.p, Bytes(r.p->block_length, 1));
    dir.write("target.exe", Bytes(r.length, 0x42));
    const Outcome got = search_file(*r.p, "target.exe", r.start);
    EXPECT_EQ(got.index, 0);
    EXPECT_EQ(got.offset, r.start);
    EXPECT_EQ(got.confirmed, r.confirmed);
    EXPECT_EQ(got.out, ".");
  }
}

// The file changes between the scan and the re-read: only a significant
// byte that now differs makes the find unconfirmed.
TEST_F(SearchTest, ConfirmationReadsTheFileAgain) {
  for (bool significant : {true, false}) {
    SCOPED_TRACE(significant ? "significant byte changed" : "masked byte changed");
    Bytes mask(mervox2.block_length, 0);
    mask[10] = 1;
    install_standard_set(mervox2, mask);
    const Bytes file = build_file(mervox2, 3000, {{0, 1200}});
    dir.write("target.exe", file);
    platform::File f = platform::open_file("target.exe", platform::OpenMode::read);
    ASSERT_NE(f, platform::no_file);
    int32_t offset = 0;
    Capture out(1);
    const engine::Hit hit = engine::find_template(mervox2, f, offset);
    const int16_t index = hit.template_index;
    offset = hit.offset;
    out.take();
    ASSERT_EQ(index, 0);
    ASSERT_EQ(offset, 1200);
    const int fd = ::open(dir.file("target.exe").c_str(), O_WRONLY);
    const uint8_t changed = 0;
    ASSERT_EQ(::pwrite(fd, &changed, 1, significant ? 1250 : 1210), 1);
    ::close(fd);
    EXPECT_EQ(engine::confirm_match(mervox2, f, 0, offset), !significant);
    platform::close_file(f);
  }
}

TEST_F(SearchTest, ConfirmMatchRejectsWhatTheFileCannotHold) {
  install_standard_set(mervox);
  dir.write("target.exe", build_file(mervox, 500, {{0, 453}}));
  platform::File f = platform::open_file("target.exe", platform::OpenMode::read);
  ASSERT_NE(f, platform::no_file);
  EXPECT_TRUE(engine::confirm_match(mervox, f, 0, 453));
  EXPECT_FALSE(engine::confirm_match(mervox, f, 1, 453));  // another template
  EXPECT_FALSE(engine::confirm_match(mervox, f, 0, 454));  // one byte short at the end
  EXPECT_FALSE(engine::confirm_match(mervox, f, 0, 500));
  EXPECT_FALSE(engine::confirm_match(mervox, f, 0, -1));
  EXPECT_FALSE(engine::confirm_match(mervox, f, 2, 453));  // MERVOX has no template 2
  platform::close_file(f);
}

// ---- agreement with the reference walk, shape by shape ---------------------

// Searches the file with every matcher and holds each to the reference.
void expect_all_as_reference(const PatchProfile& p, const Bytes& file, int32_t start) {
  for (const Matcher& m : all_matchers) {
    SCOPED_TRACE(name_of(m));
    expect_as_reference(p, file, start, search_file(p, "target.exe", start, m));
  }
}

// Every round of a shape of tests/search/cases.h, each file written whole
// and searched with every matcher. SEARCHT, the DOS and Windows test
// program, runs the same table on those platforms' own loops.
void expect_shape_as_reference(const search_cases::Shape& shape, const TempDir& dir) {
  static search_cases::Case c;
  for (int round = 0; round < shape.rounds; ++round) {
    SCOPED_TRACE(testing::Message() << shape.name << ", round " << round);
    search_cases::make(shape, round, c);
    if (c.longest_run >= 0)
      ASSERT_EQ(search_cases::longest_run_of(c.mask, c.profile.block_length), c.longest_run);
    search_cases::install(c, engine::template_set());
    Bytes file(static_cast<size_t>(c.length));
    search_cases::fill(c, 0, file.data(), static_cast<uint32_t>(file.size()));
    dir.write("target.exe", file);
    expect_all_as_reference(c.profile, file, c.start);
    if (::testing::Test::HasFailure()) return;
  }
}

// The shapes made by `make`.
void expect_shapes_as_reference(void (*make)(search_cases::Case&, int, int, uint32_t&),
                                const TempDir& dir) {
  int shapes = 0;
  for (const search_cases::Shape& shape : search_cases::shapes) {
    if (shape.make != make) continue;
    ++shapes;
    expect_shape_as_reference(shape, dir);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_NE(shapes, 0);
}

// The edge rows of the table have tests of their own below.
bool is_edge_rows(const search_cases::Shape& shape) {
  return shape.make == search_cases::stretch_edge || shape.make == search_cases::short_file ||
         shape.make == search_cases::cut_at_end;
}

// Random files of every kind: small blocks and alphabets, long files with
// few finds, every length of the mask's longest run, periodic templates
// and files, files of the templates' own bytes.
TEST_F(SearchTest, AgreesWithReferenceOnEveryShape) {
  for (const search_cases::Shape& shape : search_cases::shapes) {
    if (is_edge_rows(shape)) continue;
    expect_shape_as_reference(shape, dir);
    if (HasFailure()) return;
  }
}

// ---- stretch edges -----------------------------------------------------------

// Finds and near misses just before, across and after the ends of the
// search's reads and of the platforms' read buffers, and files that end
// there.
TEST_F(SearchTest, FindsAndNearMissesAtStretchAndBufferEdges) {
  expect_shapes_as_reference(search_cases::stretch_edge, dir);
}

// The skip's first look lies at the run's end, past what such a file holds.
TEST_F(SearchTest, FilesShorterThanAShift) {
  expect_shapes_as_reference(search_cases::short_file, dir);
}

// A block the file's end cuts off by a byte, behind masked last bytes: a
// loop that tries one start too many finds it.
TEST_F(SearchTest, BlocksCutOffByTheFilesEndAreNotFound) {
  expect_shapes_as_reference(search_cases::cut_at_end, dir);
}

// ---- the offset bound ------------------------------------------------------

// A sparse file reaching past 2^31 bytes: the search sees it as if it ended
// at engine::max_file_offset, so no offset wraps and no block crossing the
// bound is reported.
class OffsetBoundTest : public SearchTest {
 protected:
  static constexpr int64_t file_length = (int64_t{1} << 31) + 8192;
  static constexpr int32_t bound = engine::max_file_offset;

  void make_file(const std::vector<int64_t>& template_at) {
    const int fd = ::open(dir.file("huge.exe").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    if (::ftruncate(fd, file_length) != 0) {
      ::close(fd);
      GTEST_SKIP() << "no room for a sparse file past 2 GiB here";
    }
    const Bytes t = standard_template(0, mervox2.block_length);
    for (int64_t at : template_at)
      ASSERT_EQ(::pwrite(fd, t.data(), t.size(), at), static_cast<ssize_t>(t.size()));
    ::close(fd);
  }
};

TEST_F(OffsetBoundTest, LastWholeBlockBeforeTheBoundIsFound) {
  make_file({bound - 100});
  if (IsSkipped()) return;
  install_standard_set(mervox2);
  const Outcome got = search_file(mervox2, "huge.exe", bound - 1000);
  EXPECT_EQ(got.index, 0);
  EXPECT_EQ(got.offset, bound - 100);
  EXPECT_TRUE(got.confirmed);
  EXPECT_EQ(got.out, ".");
}

TEST_F(OffsetBoundTest, BlocksCrossingOrBeyondTheBoundAreNotReported) {
  make_file({bound - 99, (int64_t{1} << 31) + 100});
  if (IsSkipped()) return;
  install_standard_set(mervox2);
  for (int32_t start : {bound - 1000, bound - 199, bound - 100}) {
    SCOPED_TRACE(start);
    const Outcome got = search_file(mervox2, "huge.exe", start);
    EXPECT_EQ(got.index, -1);
    EXPECT_EQ(got.offset, -1);
    EXPECT_FALSE(got.confirmed);
    EXPECT_EQ(got.out, ".");
  }
  platform::File f = platform::open_file("huge.exe", platform::OpenMode::read);
  ASSERT_NE(f, platform::no_file);
  EXPECT_FALSE(engine::confirm_match(mervox2, f, 0, bound - 99));
  platform::close_file(f);
}

// A file that ends at the bound was searched whole; one byte more and the
// search says it stopped short.
TEST_F(OffsetBoundTest, OnlyAFileLongerThanTheBoundIsCut) {
  install_standard_set(mervox2);
  for (int64_t length : {int64_t{bound}, int64_t{bound} + 1}) {
    SCOPED_TRACE(length);
    const int fd = ::open(dir.file("edge.exe").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const bool made = ::ftruncate(fd, length) == 0;
    ::close(fd);
    if (!made) GTEST_SKIP() << "no room for a sparse file of 2 GiB here";
    platform::File f = platform::open_file("edge.exe", platform::OpenMode::read);
    ASSERT_NE(f, platform::no_file);
    Capture out(1);
    const engine::Hit hit = engine::find_template(mervox2, f, bound - 1000);
    platform::close_file(f);
    EXPECT_EQ(hit.end,
              length > bound ? engine::SearchEnd::cut_at_limit : engine::SearchEnd::end_of_file);
  }
}

TEST_F(OffsetBoundTest, StartAtOrJustBeforeTheBound) {
  make_file({});
  if (IsSkipped()) return;
  for (bool all_masked : {false, true}) {
    install_standard_set(mervox2, Bytes(mervox2.block_length, all_masked ? 1 : 0));
    for (int32_t start : {bound - 50, bound - 1, bound}) {
      SCOPED_TRACE(start);
      const Outcome got = search_file(mervox2, "huge.exe", start);
      EXPECT_FALSE(got.confirmed);
      EXPECT_EQ(got.out, ".");
      if (got.index != -1) {
        EXPECT_EQ(got.offset, start);
      } else {
        EXPECT_EQ(got.offset, -1);
      }
    }
  }
}

}  // namespace
