// The dialogue's small pieces: ordinal suffixes and reading the choice.
#include "engine/dialogue.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using test_support::StdinFeed;

TEST(OrdinalSuffix, Table) {
  struct Row {
    int16_t n;
    const char* suffix;
  };
  const Row rows[] = {
      {1, "st"},   {2, "nd"},   {3, "rd"},   {4, "th"},   {5, "th"},   {9, "th"},   {10, "th"},
      {11, "th"},  {12, "th"},  {13, "th"},  {14, "th"},  {20, "th"},  {21, "st"},  {22, "nd"},
      {23, "rd"},  {24, "th"},  {100, "th"}, {101, "st"}, {102, "nd"}, {103, "rd"}, {111, "th"},
      {112, "th"}, {113, "th"}, {121, "st"}, {122, "nd"}, {123, "rd"}, {211, "th"}, {1001, "st"},
      {1011, "th"}, {32767, "th"}, {32761, "st"},
  };
  for (const Row& r : rows) EXPECT_STREQ(engine::ordinal_suffix(r.n), r.suffix) << r.n;
}

struct ChoiceCase {
  const char* name;
  std::string input;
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
    {"bytes of any code are dropped, 0xFF is not the end", std::string("\xff\x00\x80", 3) + "2", 4, {2, -1}},
    {"no input at all", "", 4, {-1}},
    {"input ends before an accepted digit", "abc 0 9\n", 4, {-1}},
    {"stays at the end once input has ended", "", 3, {-1, -1}},
};

TEST(ReadChoice, TableOfInputs) {
  for (const ChoiceCase& c : choice_cases) {
    SCOPED_TRACE(c.name);
    StdinFeed feed(c.input);
    std::vector<int16_t> got;
    for (size_t i = 0; i < c.answers.size(); ++i) got.push_back(engine::read_choice(c.option_count));
    EXPECT_EQ(got, c.answers);
  }
}

}  // namespace
