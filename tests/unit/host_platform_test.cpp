// The host platform's own choices, which no end-to-end run shows: which
// filter path the search takes on this processor, and which reads the
// read-ahead sends straight to the caller.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/read_ahead.h"
#include "platform_scan.h"

#if defined(__x86_64__)
#include <cpuid.h>

namespace {

// AVX2 as the processor itself answers (CPUID leaf 7), and the system
// saving the YMM registers (OSXSAVE, XCR0 bits 1 and 2).
bool processor_has_avx2() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_OSXSAVE) == 0) return false;
  unsigned low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 6) != 6) return false;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2) != 0;
}

TEST(FilterPath, WidestTheProcessorHas) {
  const platform::FilterPath expected =
      processor_has_avx2() ? platform::FilterPath::avx2 : platform::FilterPath::sse2;
  EXPECT_EQ(platform::filter_path(), expected);
  EXPECT_EQ(platform::use_filter_path(platform::FilterPath::avx2), processor_has_avx2());
  EXPECT_TRUE(platform::use_filter_path(platform::FilterPath::sse2));
  EXPECT_TRUE(platform::use_filter_path(expected));
}

}  // namespace
#endif

namespace {

// Every fetch the read-ahead makes: how many bytes it asked for, and
// whether into the caller's memory.
struct Fetch {
  size_t wanted;
  bool into_caller;
};

// A read of count bytes at the start of a large file.
std::vector<Fetch> fetches_for(uint16_t count) {
  static platform::ReadAhead data;
  static unsigned char caller[65535];
  std::vector<Fetch> seen;
  data.start();
  const uint16_t got = data.read(caller, count, [&](unsigned char* into, size_t wanted, int64_t) {
    seen.push_back({wanted, into >= caller && into < caller + sizeof caller});
    return static_cast<int64_t>(wanted);
  });
  EXPECT_EQ(got, count);
  return seen;
}

TEST(ReadAhead, DirectFromSixteenKilobytes) {
  const std::vector<Fetch> below = fetches_for(platform::ReadAhead::direct_read - 1);
  ASSERT_EQ(below.size(), 1u);
  EXPECT_FALSE(below[0].into_caller);
  EXPECT_EQ(below[0].wanted, platform::ReadAhead::buffer_size);

  const std::vector<Fetch> at = fetches_for(platform::ReadAhead::direct_read);
  ASSERT_EQ(at.size(), 1u);
  EXPECT_TRUE(at[0].into_caller);
  EXPECT_EQ(at[0].wanted, platform::ReadAhead::direct_read);
  static_assert(platform::ReadAhead::direct_read == 16384);
}

}  // namespace
