// Loading the template set from the working directory.
#include "engine/template_set.h"

#include <unistd.h>
#include <cctype>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/search.h"
#include "platform/platform.h"
#include "test_support.h"
#include "tools/profiles.h"

namespace {

using engine::PatchProfile;
using test_support::Bytes;
using test_support::Capture;
using test_support::ScopedCwd;
using test_support::TempDir;

const PatchProfile& mervox = tools::mervox_profile;
const PatchProfile& mervox2 = tools::mervox2_profile;

// Byte i is seed + 3 * i + 1 modulo 256, so pattern(20, 47) starts 21, 24, 27, 30, 33. A longer
// pattern begins with the shorter one of the same seed, which lets a test write an oversized file
// and compare only its first N bytes.
Bytes pattern(uint8_t seed, size_t length) {
  Bytes b(length);
  for (size_t i = 0; i < length; ++i) b[i] = static_cast<uint8_t>(seed + 3 * i + 1);
  return b;
}

// Copies the bytes out, so the result can be compared as a value and printed by gtest. The block
// must hold at least length readable bytes.
Bytes first(const uint8_t* block, size_t length) { return Bytes(block, block + length); }

class TemplateSetTest : public ::testing::Test {
 protected:
  // Keep dir declared before cwd: members are initialised in declaration order and cwd needs
  // dir.path(). Destruction runs in reverse, so cwd goes first.
  TempDir dir;
  ScopedCwd cwd{dir.path()};

  // Template files of the profile, extra bytes longer than N, seeds 10, 20, ...
  void write_set(const PatchProfile& p, size_t extra = 0) {
    for (int t = 0; t < p.template_count; ++t)
      dir.write(p.template_files[t],
                pattern(static_cast<uint8_t>(10 * (t + 1)), p.block_length + extra));
    dir.write(p.mask_file, mask_bytes(p, extra));
  }
  static Bytes mask_bytes(const PatchProfile& p, size_t extra = 0) {
    Bytes m(p.block_length + extra, 0);
    for (size_t i = 0; i < m.size(); i += 5) m[i] = 0xFF;
    return m;
  }
  // Loads with standard error captured; returns what it said.
  static std::string load(const PatchProfile& p, uint16_t counter) {
    Capture err(2);
    engine::load_template_set(p, counter);
    return err.take();
  }
};

TEST_F(TemplateSetTest, LatencyCounterGoesIntoBytes3And4OfTemplate1) {
  struct Row {
    uint16_t counter;
    uint8_t byte3;
    uint8_t byte4;
  };
  write_set(mervox);
  // The counter is stored low byte first: 8192 is 0x2000, giving 0x00 in byte 3 and 0x20 in byte
  // 4. The file itself holds 30 and 33 there, values no row expects, so a load that skipped the
  // slot would fail in every row.
  for (const Row& r : {Row{8192, 0x00, 0x20}, Row{6, 0x06, 0x00}, Row{0xFFFF, 0xFF, 0xFF},
                       Row{0x1234, 0x34, 0x12}, Row{0, 0x00, 0x00}}) {
    SCOPED_TRACE(r.counter);
    EXPECT_EQ(load(mervox, r.counter), "");
    const engine::TemplateSet& set = engine::template_set();
    Bytes want1 = pattern(20, 47);
    want1[3] = r.byte3;
    want1[4] = r.byte4;
    EXPECT_EQ(first(set.templates[1], 47), want1);
    EXPECT_EQ(first(set.templates[0], 47), pattern(10, 47));
    EXPECT_EQ(first(set.mask, 47), mask_bytes(mervox));
  }
}

TEST_F(TemplateSetTest, Mervox2HasNoLatencySlot) {
  write_set(mervox2);
  // A nonzero counter is passed on purpose: with no slot in this profile, all three templates must
  // still equal their files byte for byte.
  EXPECT_EQ(load(mervox2, 8192), "");
  const engine::TemplateSet& set = engine::template_set();
  for (int t = 0; t < 3; ++t)
    EXPECT_EQ(first(set.templates[t], 100), pattern(static_cast<uint8_t>(10 * (t + 1)), 100)) << t;
  EXPECT_EQ(first(set.mask, 100), mask_bytes(mervox2));
}

// Only the first N bytes of a longer file count, and the load writes
// nothing past them.
TEST_F(TemplateSetTest, LongerFilesContributeExactlyNBytes) {
  for (const PatchProfile* p : {&mervox, &mervox2}) {
    SCOPED_TRACE(p->mask_file);
    const size_t n = p->block_length;
    write_set(*p, 37);
    engine::TemplateSet& set = engine::template_set();
    std::memset(&set, 0xEE, sizeof set);
    EXPECT_EQ(load(*p, 6), "");
    for (int t = 0; t < p->template_count; ++t) {
      Bytes want = pattern(static_cast<uint8_t>(10 * (t + 1)), n);
      if (p->latency_slot.present && t == p->latency_slot.template_index) {
        want[3] = 6;
        want[4] = 0;
      }
      EXPECT_EQ(first(set.templates[t], n), want) << t;
      EXPECT_EQ(first(set.templates[t] + n, engine::max_block_length - n),
                Bytes(engine::max_block_length - n, 0xEE))
          << t;
    }
    for (int t = p->template_count; t < engine::max_templates; ++t)
      EXPECT_EQ(first(set.templates[t], engine::max_block_length),
                Bytes(engine::max_block_length, 0xEE));
    EXPECT_EQ(first(set.mask, n), mask_bytes(*p));
    EXPECT_EQ(first(set.mask + n, engine::max_block_length - n),
              Bytes(engine::max_block_length - n, 0xEE));
  }
}

// A missing mask is not fatal, unlike a missing template or a mask that is too short. The first
// load has to succeed so that there is an earlier mask to keep.
TEST_F(TemplateSetTest, MissingMaskIsReportedAndTheEarlierMaskStays) {
  write_set(mervox2);
  EXPECT_EQ(load(mervox2, 0), "");
  ASSERT_EQ(::unlink(dir.file("hs2.rel").c_str()), 0);
  // Seed 99 replaces seed 20, so the first byte changes from 21 to 100 and a stale template would
  // be noticed.
  dir.write("hs2.new", pattern(99, 100));
  for (int call = 0; call < 2; ++call) {  // said again at every load
    EXPECT_EQ(load(mervox2, 0), "unable to open file hs2.rel for input\n");
    const engine::TemplateSet& set = engine::template_set();
    EXPECT_EQ(first(set.mask, 100), mask_bytes(mervox2));
    EXPECT_EQ(first(set.templates[1], 100), pattern(99, 100));  // templates still reloaded
  }
}

// write_set is not called here, so no file with the profile's own spelling exists that could
// satisfy the load instead.
TEST_F(TemplateSetTest, NamesAreFoundRegardlessOfCase) {
  for (int t = 0; t < 3; ++t) {
    std::string upper = mervox2.template_files[t];
    for (char& c : upper) c = static_cast<char>(toupper(c));
    dir.write(upper, pattern(static_cast<uint8_t>(50 + t), 100));
  }
  dir.write("Hs2.Rel", Bytes(100, 1));
  EXPECT_EQ(load(mervox2, 0), "");
  EXPECT_EQ(first(engine::template_set().templates[2], 100), pattern(52, 100));
  EXPECT_EQ(first(engine::template_set().mask, 100), Bytes(100, 1));
}

// The counter in template 1 takes part in the search like any other byte,
// unless the mask ignores its two positions.
TEST_F(TemplateSetTest, LatencySlotMatchesOnlyTheCurrentCounterUnlessMasked) {
  for (bool slot_masked : {false, true}) {
    SCOPED_TRACE(slot_masked ? "bytes 3 and 4 masked" : "bytes 3 and 4 significant");
    write_set(mervox);
    Bytes mask(47, 0);
    if (slot_masked) mask[3] = mask[4] = 1;
    dir.write("jstk.rel", mask);
    EXPECT_EQ(load(mervox, 8192), "");
    // The target carries the patched routine with a counter of 6.
    Bytes target(500, 0);
    Bytes routine = pattern(20, 47);
    routine[3] = 6;
    routine[4] = 0;
    std::copy(routine.begin(), routine.end(), target.begin() + 200);
    dir.write("target.exe", target);
    platform::File f = platform::open_file("target.exe", platform::OpenMode::read);
    ASSERT_NE(f, platform::no_file);
    Capture out(1);
    const engine::Hit hit = engine::find_template(mervox, f, 0);
    const int16_t index = hit.template_index;
    const int32_t offset = hit.offset;
    out.take();
    platform::close_file(f);
    EXPECT_EQ(index, slot_masked ? 1 : -1);
    EXPECT_EQ(offset, slot_masked ? 200 : -1);
  }
}

// ---- fatal paths: a message naming the file, exit status 2 -----------------

struct FatalCase {
  const char* name;
  const PatchProfile* profile;
  const char* missing;     // file left out, or nullptr
  const char* short_file;  // file written one byte short (or empty), or nullptr
  bool empty;
  const char* stderr_regex;  // all of standard error
};

// Patterns anchored with ^ and $ fix the whole message for a missing file. Those for short files
// only require the file name to appear somewhere in the output.
const FatalCase fatal_cases[] = {
    {"first template missing", &mervox2, "hs2.old", nullptr, false,
     "^unable to open file hs2\\.old for input\n$"},
    {"jstk.new missing", &mervox, "jstk.new", nullptr, false,
     "^unable to open file jstk\\.new for input\n$"},
    {"last template missing", &mervox2, "hs2.ign", nullptr, false,
     "^unable to open file hs2\\.ign for input\n$"},
    {"template one byte short", &mervox, nullptr, "jstk.old", false, "jstk\\.old"},
    {"empty template", &mervox2, nullptr, "hs2.new", true, "hs2\\.new"},
    {"mask one byte short", &mervox2, nullptr, "hs2.rel", false, "hs2\\.rel"},
    {"mask one byte short, MERVOX", &mervox, nullptr, "jstk.rel", false, "jstk\\.rel"},
};

// Adds nothing to the fixture; gtest runs suites whose names end in DeathTest ahead of the others.
class TemplateSetDeathTest : public TemplateSetTest {};

TEST_F(TemplateSetDeathTest, FatalPathsExitWithStatus2) {
  for (const FatalCase& c : fatal_cases) {
    SCOPED_TRACE(c.name);
    const PatchProfile& p = *c.profile;
    // Rewrites the full set in each pass, restoring whatever the previous row deleted or shortened
    // for the same profile.
    write_set(p);
    if (c.missing != nullptr) {
      ASSERT_EQ(::unlink(dir.file(c.missing).c_str()), 0);
    }
    if (c.short_file != nullptr) {
      dir.write(c.short_file, pattern(1, c.empty ? 0 : p.block_length - 1));
    }
    // EXPECT_EXIT runs the load in a child process, so its exit does not stop the loop and the
    // parent's template set is unchanged.
    EXPECT_EXIT(engine::load_template_set(p, 0), ::testing::ExitedWithCode(2), c.stderr_regex);
  }
}

// The files are read in the profile's order, and the first failure ends
// the load: a later missing file is not mentioned.
TEST_F(TemplateSetDeathTest, FirstFailureInProfileOrderEndsTheLoad) {
  write_set(mervox2);
  ASSERT_EQ(::unlink(dir.file("hs2.new").c_str()), 0);
  ASSERT_EQ(::unlink(dir.file("hs2.rel").c_str()), 0);
  // Three files are now bad: hs2.new is missing, hs2.ign is too short and hs2.rel is missing. Each
  // of the first two would give status 2 by itself, so it is the anchored message that shows the
  // load stopped at hs2.new.
  dir.write("hs2.ign", Bytes(3, 0));
  EXPECT_EXIT(engine::load_template_set(mervox2, 0), ::testing::ExitedWithCode(2),
              "^unable to open file hs2\\.new for input\n$");
}

}  // namespace
