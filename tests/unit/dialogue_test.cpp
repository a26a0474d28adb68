// The dialogue: ordinal suffixes, reading the choice, and MERVOX's path
// through analyse_and_install with its latency counter.
#include "engine/dialogue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform_files.h"  // the host's files_remembered
#include "test_support.h"
#include "tools/profiles.h"

namespace {

using test_support::Bytes;
using test_support::Capture;
using test_support::ScopedCwd;
using test_support::StdinFeed;
using test_support::TempDir;

TEST(OrdinalSuffix, Table) {
  struct Row {
    int32_t n;
    const char* suffix;
  };
  const Row rows[] = {
      {1, "st"},          {2, "nd"},     {3, "rd"},     {4, "th"},     {5, "th"},
      {9, "th"},          {10, "th"},    {11, "th"},    {12, "th"},    {13, "th"},
      {14, "th"},         {20, "th"},    {21, "st"},    {22, "nd"},    {23, "rd"},
      {24, "th"},         {100, "th"},   {101, "st"},   {102, "nd"},   {103, "rd"},
      {111, "th"},        {112, "th"},   {113, "th"},   {121, "st"},   {122, "nd"},
      {123, "rd"},        {211, "th"},   {1001, "st"},  {1011, "th"},  {32767, "th"},
      {32761, "st"},      {32768, "th"}, {32771, "st"}, {65537, "th"}, {100001, "st"},
      {2147483647, "th"},
  };
  for (const Row& r : rows) EXPECT_STREQ(engine::ordinal_suffix(r.n), r.suffix) << r.n;
}

struct ChoiceCase {
  const char* name;
  std::string input;
  // The highest digit accepted: with 3 a typed 4 is dropped, with 4 it is an answer.
  int16_t option_count;
  std::vector<int16_t> answers;  // one per prompt; -1 once input has ended
};

const ChoiceCase choice_cases[] = {
    {"a digit and Enter", "2\n", 4, {2, -1}},
    {"a letter, then the digit", "x2\n", 4, {2, -1}},
    {"white space of every kind is skipped", " \t\n\v\f\r3", 4, {3, -1}},
    {"out-of-range digits, letters and signs dropped", "0 5 9 a Z ! -1\n", 4, {1, -1}},
    {"MERVOX drops 4", "4\n3\n", 3, {3, -1}},
    {"the do-nothing key is accepted", "4", 4, {4, -1}},
    {"two digits on one line answer two prompts", "12\n", 4, {1, 2, -1}},
    {"the rest of a line is kept for the next prompt", "2 junk 3\n1\n", 3, {2, 3, 1, -1}},
    {"bytes of any code are dropped, 0xFF is not the end",
     std::string("\xff\x00\x80", 3) + "2",
     4,
     {2, -1}},
    {"no input at all", "", 4, {-1}},
    {"input ends before an accepted digit", "abc 0 9\n", 4, {-1}},
    {"stays at the end once input has ended", "", 3, {-1, -1}},
};

TEST(ReadChoice, TableOfInputs) {
  for (const ChoiceCase& c : choice_cases) {
    SCOPED_TRACE(c.name);
    StdinFeed feed(c.input);
    std::vector<int16_t> got;
    for (size_t i = 0; i < c.answers.size(); ++i)
      got.push_back(engine::read_choice(c.option_count));
    EXPECT_EQ(got, c.answers);
  }
}

// ---- MERVOX through analyse_and_install ------------------------------------

Bytes block(uint8_t seed) {
  // 47 is MERVOX's block length. In block(10) the bytes run from 11 to 241 in steps of 5, none of
  // them zero, so the zero filler of a target cannot match it. block(90) differs from it at every
  // position, so each byte that is installed shows.
  Bytes b(47);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(seed + 5 * i + 1);
  return b;
}

struct MervoxCase {
  const char* name;
  int32_t routine_at;  // -1: the target holds no routine
  std::string input;
  bool read_only;
  std::string stdout_after_menu;
  // Also the template's index: 0 is the original routine, 1 the patched one.
  int install;  // template installed, -1 none
};

constexpr const char* path = "flight\\TARGET.EXE";

// Offset 953 is the last start that fits, since 953 + 47 = 1000. In "4 3" the 4 is dropped because
// MERVOX offers three choices, and the 3 then counts.
const MervoxCase mervox_cases[] = {
    {"key 2 installs the patched routine with the counter", 200, "2\n", false,
     "Inserting patched joystick routine into flight\\TARGET.EXE\nPatch succeeded\n", 1},
    {"key 1 rewrites the routine that was found", 0, "x1\n", false,
     "Inserting original joystick routine into flight\\TARGET.EXE\nPatch succeeded\n", 0},
    {"key 3 leaves the file alone", 200, "4 3\n", false, "", -1},
    {"a read-only target is patched", 953, "2", true,
     "Inserting patched joystick routine into flight\\TARGET.EXE\nPatch succeeded\n", 1},
    {"no routine in the file", -1, "2\n", false, "", -1},
};

TEST(AnalyseAndInstall, MervoxProfile) {
  const uint16_t counter = 0x2006;
  // Byte 3 of the slot is relocated, byte 4 is significant: only the high
  // byte of the counter reaches the file.
  Bytes mask(47, 0);
  mask[3] = 1;
  mask[10] = 0xFF;
  for (const MervoxCase& c : mervox_cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ScopedCwd cwd(dir.path());
    dir.write("jstk.old", block(10));
    dir.write("jstk.new", block(90));
    dir.write("jstk.rel", mask);
    ASSERT_EQ(::mkdir(dir.file("flight").c_str(), 0755), 0);
    Bytes target(1000, 0);
    if (c.routine_at >= 0) {
      Bytes routine = block(10);
      routine[3] = 0x77;  // relocated bytes differ in the executable
      routine[10] = 0x66;
      std::copy(routine.begin(), routine.end(), target.begin() + c.routine_at);
    }
    dir.write("flight/TARGET.EXE", target);
    if (c.read_only) ::chmod(dir.file("flight/TARGET.EXE").c_str(), 0444);
    struct stat st;
    ASSERT_EQ(::stat(dir.file("flight/TARGET.EXE").c_str(), &st), 0);
    const mode_t mode_before = st.st_mode & 07777;

    StdinFeed feed(c.input);
    Capture err(2);
    Capture out(1);
    // Each case's folder is new, but its file may get the inode of the last.
    engine::forget_analysed_files();
    const int32_t result = engine::analyse_and_install(tools::mervox_profile, path, counter);
    const std::string said = out.take();
    const std::string complained = err.take();

    EXPECT_EQ(result, 0);
    std::string want = std::string("\nAnalysing ") + path + "\n.";
    if (c.routine_at >= 0) {
      want += "\n\n\nThe original joystick routine was found inside " + std::string(path) +
              " at offset " + std::to_string(c.routine_at) +
              "\n\nOptions: \n\n1: Install original joystick routine\n"
              "2: Install patched joystick routine\n3: Do nothing\n" +
              c.stdout_after_menu;
      EXPECT_EQ(complained, "");
    } else {
      EXPECT_EQ(complained, std::string("\nTemplate not found in ") + path + "\n");
    }
    EXPECT_EQ(said, want);

    Bytes want_file = target;
    if (c.install >= 0) {
      Bytes t = block(c.install == 0 ? 10 : 90);
      if (c.install == 1) {
        t[3] = counter & 0xFF;
        t[4] = counter >> 8;
      }
      for (size_t i = 0; i < 47; ++i)
        if (mask[i] == 0) want_file[c.routine_at + i] = t[i];
    }
    EXPECT_EQ(test_support::read_file(dir.file("flight/TARGET.EXE")), want_file);
    // An install makes the target writable and keeps the other mode bits.
    ASSERT_EQ(::stat(dir.file("flight/TARGET.EXE").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.install >= 0 ? (mode_before | S_IWUSR) : mode_before);
  }
}

// Input that ends before a choice: the program ends with status 2 and the
// target is left as it was.
TEST(AnalyseAndInstallDeathTest, InputEndingBeforeAChoiceEndsTheProgram) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  dir.write("jstk.old", block(10));
  dir.write("jstk.new", block(90));
  dir.write("jstk.rel", Bytes(47, 0));
  ASSERT_EQ(::mkdir(dir.file("flight").c_str(), 0755), 0);
  Bytes target(500, 0);
  const Bytes routine = block(10);
  std::copy(routine.begin(), routine.end(), target.begin() + 100);
  dir.write("flight/TARGET.EXE", target);
  StdinFeed feed("9 x\n");
  EXPECT_EXIT(
      {
        Capture quiet(1);
        engine::analyse_and_install(tools::mervox_profile, path, 6);
      },
      ::testing::ExitedWithCode(2), "TARGET\\.EXE");
  EXPECT_EQ(test_support::read_file(dir.file("flight/TARGET.EXE")), target);
}

// ---- MERVOX2's instance numbers --------------------------------------------

// An all-ignoring mask finds an instance in every window: a file of 3.3 MB
// holds more than 32,767 of them, and every one must be counted right.
TEST(AnalyseAndInstall, InstanceNumbersPastSixteenBits) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  for (const char* name : {"hs2.old", "hs2.new", "hs2.ign"}) dir.write(name, Bytes(100, 7));
  dir.write("hs2.rel", Bytes(100, 0xFF));
  ASSERT_EQ(::mkdir(dir.file("flight").c_str(), 0755), 0);
  dir.write("flight/MANY.EXE", Bytes(1000, 0));
  const int32_t numbers[] = {32767, 32768, 32771, 65537, 100001};
  for (const int32_t n : numbers) {
    SCOPED_TRACE(n);
    StdinFeed feed("4\n");
    Capture out(1);
    const int32_t next =
        engine::analyse_and_install_instance(tools::mervox2_profile, "flight\\MANY.EXE", 300, n);
    const std::string said = out.take();
    EXPECT_EQ(next, 400);
    const std::string note =
        " at offset 300 (" + std::to_string(n) + engine::ordinal_suffix(n) + " instance)\n";
    EXPECT_NE(said.find(note), std::string::npos) << said;
  }
}

// ---- one file, one analysis ---------------------------------------------------

// A file reached again under another name (here a link, which the walk
// would have passed over itself) is not analysed again, nor, once the
// table of analysed files is full, a file it cannot be told apart from.
TEST(AnalyseAndInstall, EachFileAnalysedOnce) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  for (const char* name : {"hs2.old", "hs2.new", "hs2.ign"}) dir.write(name, Bytes(100, 7));
  dir.write("hs2.rel", Bytes(100, 0));
  ASSERT_EQ(::mkdir(dir.file("flight").c_str(), 0755), 0);
  const uint16_t capacity = platform::files_remembered;
  for (uint16_t i = 0; i <= capacity; ++i) dir.write("flight/F" + std::to_string(i), Bytes(200, 0));
  ASSERT_EQ(::symlink("F0", dir.file("flight/LINK").c_str()), 0);
  engine::forget_analysed_files();
  const auto analyse = [](const std::string& path) {
    StdinFeed feed("");
    Capture err(2);
    Capture out(1);
    engine::analyse_and_install_instance(tools::mervox2_profile, path.c_str(), 0, 1);
    return out.take() + "|" + err.take();
  };
  const std::string f0 = "flight\\F0";
  EXPECT_EQ(analyse(f0), "\nAnalysing " + f0 + "\n.|\nTemplate not found in " + f0 + "\n");
  EXPECT_EQ(analyse("flight\\LINK"),
            "|\nFile already analysed under another name, skipped: flight\\LINK\n");
  for (uint16_t i = 1; i < capacity; ++i) {
    const std::string path = "flight\\F" + std::to_string(i);
    ASSERT_EQ(analyse(path), "\nAnalysing " + path + "\n.|\nTemplate not found in " + path + "\n");
  }
  const std::string last = "flight\\F" + std::to_string(capacity);
  EXPECT_EQ(analyse(last), "|\nToo many files to tell apart, skipped: " + last + "\n");
  EXPECT_EQ(analyse("flight\\LINK"),
            "|\nFile already analysed under another name, skipped: flight\\LINK\n");
  // A new walk starts afresh.
  engine::forget_analysed_files();
  EXPECT_EQ(analyse(last), "\nAnalysing " + last + "\n.|\nTemplate not found in " + last + "\n");
}

}  // namespace
