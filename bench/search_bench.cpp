// Speed of the masked search on random data, for both tools' profiles:
// the matcher over windows, the whole find_template over a large file, and
// the platform's buffered N-byte reads alone (what find_template must pay
// in any case).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "engine/search.h"
#include "engine/template_set.h"
#include "platform/platform.h"
#include "platform_scan.h"  // the platform's filter paths
#include "tests/random.h"
#include "tools/profiles.h"

namespace {

constexpr size_t file_size = size_t{64} << 20;

using test_random::next_random;

std::vector<uint8_t> random_bytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> b(count);
  for (auto& x : b) x = static_cast<uint8_t>(next_random(seed) >> 7);
  return b;
}

// Random templates, none of which occurs in the data, and a mask: 0 (the
// default) ignores one position in eight, as a relocation mask of real code
// does; 1 leaves every position significant; 2 ignores a 2-byte relocation
// in every 12 bytes.
void fill_set(const engine::PatchProfile& p, int64_t mask_kind = 0) {
  engine::TemplateSet& set = engine::template_set();
  uint32_t seed = 777;
  for (int t = 0; t < p.template_count; ++t)
    for (int i = 0; i < p.block_length; ++i)
      set.templates[t][i] = static_cast<uint8_t>(next_random(seed));
  for (int i = 0; i < p.block_length; ++i) {
    const bool ignored =
        mask_kind == 0 ? i % 8 == 5 : mask_kind == 2 && (i % 12 == 4 || i % 12 == 5);
    set.mask[i] = ignored ? 0xFF : 0;
  }
}

// The 64 MiB file, written once per run into a temporary directory.
const char* big_file() {
  static std::string path;
  if (path.empty()) {
    char dir[] = "/tmp/search_bench.XXXXXX";
    if (::mkdtemp(dir) == nullptr) std::abort();
    path = std::string(dir) + "/big.exe";
    const std::vector<uint8_t> data = random_bytes(file_size, 2024);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
      std::abort();
    ::close(fd);
    std::atexit([] {
      ::unlink(path.c_str());
      ::rmdir(path.substr(0, path.rfind('/')).c_str());
    });
  }
  return path.c_str();
}

// Progress marks go to /dev/null while a benchmark runs.
class QuietStdout {
 public:
  QuietStdout() {
    std::cout.flush();
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~QuietStdout() {
    platform::flush(platform::Stream::out);
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  int saved_;
};

const engine::PatchProfile& profile_of(int64_t which) {
  return which == 0 ? tools::mervox_profile : tools::mervox2_profile;
}

void label(benchmark::State& state) {
  state.SetLabel(state.range(0) == 0 ? "MERVOX N=47 T=2" : "MERVOX2 N=100 T=3");
}

// The plain way of looking, the baseline of BM_MatchBlock: every start
// compared whole; the smallest s with s + N <= length at which the template
// occurs in the window (every significant byte equal), or -1.
int32_t match_block(const uint8_t* window, int32_t length, const uint8_t* templ,
                    const uint8_t* mask, uint16_t n) {
  for (int32_t s = 0; s + n <= length; ++s) {
    uint16_t i = 0;
    while (i < n && (mask[i] != 0 || window[s + i] == templ[i])) ++i;
    if (i == n) return s;
  }
  return -1;
}

// match_block for every template over consecutive windows of a random
// buffer, N new bytes per window as the window walk sees them.
void BM_MatchBlock(benchmark::State& state) {
  const engine::PatchProfile& p = profile_of(state.range(0));
  fill_set(p);
  const std::vector<uint8_t> data = random_bytes(size_t{4} << 20, 99);
  const engine::TemplateSet& set = engine::template_set();
  const uint16_t n = p.block_length;
  size_t bytes = 0;
  for (auto _ : state) {
    for (size_t pos = 0; pos + 2 * n <= data.size(); pos += n) {
      for (int t = 0; t < p.template_count; ++t)
        benchmark::DoNotOptimize(
            match_block(data.data() + pos, 2 * n, set.templates[t], set.mask, n));
    }
    bytes += data.size() - n;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  label(state);
}

// The matchers of the third argument: the platform's choice (what the
// programs run), the skip, and the pair filter along each of its paths.
struct Way {
  engine::Matcher matcher;
  platform::FilterPath path;
  const char* name;
};
const Way ways[] = {
    {engine::Matcher::platform_choice, platform::FilterPath::avx2, "platform's choice"},
    {engine::Matcher::skip, platform::FilterPath::avx2, "skip"},
    {engine::Matcher::pair_filter, platform::FilterPath::one_at_a_time,
     "pair filter, one at a time"},
    {engine::Matcher::pair_filter, platform::FilterPath::sse2, "pair filter, SSE2"},
    {engine::Matcher::pair_filter, platform::FilterPath::avx2, "pair filter, AVX2"},
};

// The whole search over the 64 MiB file, which holds no template. Second
// argument: the mask (as fill_set); third: the way (ways[]).
void BM_FindTemplate(benchmark::State& state) {
  const engine::PatchProfile& p = profile_of(state.range(0));
  fill_set(p, state.range(1));
  const Way& way = ways[state.range(2)];
  if (!platform::use_filter_path(way.path)) {
    state.SkipWithError("this processor lacks the filter path");
    return;
  }
  const char* path = big_file();
  QuietStdout quiet;
  for (auto _ : state) {
    platform::File f = platform::open_file(path, platform::OpenMode::read);
    benchmark::DoNotOptimize(engine::find_template_with(p, f, 0, way.matcher));
    platform::close_file(f);
  }
  platform::use_filter_path(platform::FilterPath::avx2) ||
      platform::use_filter_path(platform::FilterPath::sse2);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(file_size));
  static const char* const masks[] = {"1 in 8 ignored", "all significant", "2 in 12 ignored"};
  state.SetLabel(std::string(state.range(0) == 0 ? "MERVOX N=47 T=2" : "MERVOX2 N=100 T=3") + ", " +
                 masks[state.range(1)] + ", " + way.name);
}

// Only the N-byte reads that find_template makes through the platform.
void BM_PlatformReadOnly(benchmark::State& state) {
  const engine::PatchProfile& p = profile_of(state.range(0));
  const char* path = big_file();
  static uint8_t block[engine::max_block_length];
  for (auto _ : state) {
    platform::File f = platform::open_file(path, platform::OpenMode::read);
    while (platform::read_file(f, block, p.block_length) == p.block_length)
      benchmark::ClobberMemory();
    platform::close_file(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(file_size));
  label(state);
}

BENCHMARK(BM_MatchBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTemplate)
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlatformReadOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
