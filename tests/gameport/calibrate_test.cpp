// calibrate_latency on the simulated adapter: the console text byte for
// byte and the latency counter, for the cases the calibration must get
// right; then the order of pauses, sweeps and output.
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gameport/calibrate.h"
#include "gameport/simulated_port.h"
#include "simulated_axes.h"

namespace {

using namespace gameport;
using namespace gameport_test;

struct RecordingConsole {
  std::string text;
  void write(const char* t) { text += t; }
  void write_unsigned(uint32_t v) { text += std::to_string(v); }
  void allow_break() {}
};

constexpr uint64_t press_at = 300 * ms;

SimulatedAdapter adapter(SimulatedAxis a0, SimulatedAxis a1, SimulatedAxis a2, SimulatedAxis a3) {
  return {{a0, a1, a2, a3}, user_pressing_at(press_at)};
}

const SimulatedAxis none = absent_axis();

const std::string prompt =
    "\n\nPlease move all joysticks connected to your joystick port to the following\n"
    "positions:\n"
    "Standard joystick : lower right corner\n"
    "Rudder pedals     : yaw-to-right position\n"
    "Throttle          : min power position\n"
    "Coolie Hat (ThrustMaster): centered\n"
    "When ready, push a button and KEEP pushing it for the duration of the test\n"
    "(a few seconds max.).\n\n DON'T move the sticks during the test!\n";
const std::string completed = "Micro-calibration completed. You can now release the sticks\n\n";

std::string standard_line(int axis_number, unsigned average) {
  return "Standard Calibration Pot. " + std::to_string(axis_number) +
         " :  : " + std::to_string(average) + "\n";
}

std::string not_connected(int axis_number) {
  return "Standard Calibration Pot. " + std::to_string(axis_number) + " :  : not connected\n";
}

// Search averages as runs of equal values: {{400, 8}, {360, 1}}.
std::string searched(int axis_number, unsigned average, std::vector<std::pair<unsigned, int>> runs,
                     unsigned counter) {
  std::string out = standard_line(axis_number, average);
  for (auto [value, times] : runs)
    for (int i = 0; i < times; ++i) out += std::to_string(value) + " ";
  return out + "\nMicro latency counter : " + std::to_string(counter) + "\n\n";
}

struct Case {
  const char* name;
  SimulatedAdapter adapter;
  std::string axes_text;  // between the prompt and the completion text
  uint16_t latency_counter;
};

std::vector<Case> cases() {
  SimulatedAxis comes_late = axis(400, 360, 0);
  comes_late.attached_from_ns = press_at + 190 * ms;  // after its own detection
  SimulatedAxis goes_early = axis(400, 360, 0);
  goes_early.detached_at_ns = press_at + 10 * ms;  // right after detection

  return {
      {"no axis connected", adapter(none, none, none, none),
       not_connected(0) + not_connected(1) + not_connected(2) + not_connected(3), 6},
      {"below the threshold already at 8192",
       adapter(axis(400, 360, never_recharged), none, none, none),
       searched(0, 400, {{360, 1}}, 16384) + not_connected(1) + not_connected(2) + not_connected(3),
       8192},
      // T(400) = 379: 380 holds at every step.
      {"never below the threshold", adapter(axis(400, 380, never_recharged), none, none, none),
       searched(0, 400, {{380, 14}}, 1) + not_connected(1) + not_connected(2) + not_connected(3),
       6},
      {"one axis at 64", adapter(axis(400, 360, holds_down_to(64)), none, none, none),
       searched(0, 400, {{400, 8}, {360, 1}}, 64) + not_connected(1) + not_connected(2) +
           not_connected(3),
       384},
      {"largest counter 1024", adapter(none, none, axis(250, 200, holds_down_to(1024)), none),
       not_connected(0) + not_connected(1) + searched(2, 250, {{250, 4}, {200, 1}}, 1024) +
           not_connected(3),
       6144},
      {"counter 2048", adapter(none, none, none, axis(300, 250, holds_down_to(2048))),
       not_connected(0) + not_connected(1) + not_connected(2) +
           searched(3, 300, {{300, 3}, {250, 1}}, 2048),
       8192},
      // S = 1000 gives T = 949, not 950: averages of 949 keep the search going.
      {"S = 1000, averages 949", adapter(none, axis(1000, 949, never_recharged), none, none),
       not_connected(0) + searched(1, 1000, {{949, 14}}, 1) + not_connected(2) + not_connected(3),
       6},
      {"S = 1000, averages 948", adapter(none, axis(1000, 948, never_recharged), none, none),
       not_connected(0) + searched(1, 1000, {{948, 1}}, 16384) + not_connected(2) +
           not_connected(3),
       8192},
      // The largest counter wins, not the last one.
      {"two axes, the first with the larger counter",
       adapter(axis(500, 400, never_recharged), none, none, axis(300, 250, 0)),
       searched(0, 500, {{400, 1}}, 16384) + not_connected(1) + not_connected(2) +
           searched(3, 300, {{300, 14}}, 1),
       8192},
      // Axis 1 answered the detection, so every sweep of axis 0's search
      // still reads it; each of those readings idles through 65,536 passes,
      // which rests axis 0 fully: it never falls below (alone it stops at 32).
      {"detected, then all standard readings 65535",
       adapter(axis(400, 360, holds_down_to(64)), goes_early, none, none),
       searched(0, 400, {{400, 14}}, 1) + not_connected(1) + not_connected(2) + not_connected(3),
       6},
      // Not detected, so the sweeps never read it: every average is 65535.
      {"not detected, then a standard reading", adapter(comes_late, none, none, none),
       searched(0, 400, {{65535, 14}}, 1) + not_connected(1) + not_connected(2) + not_connected(3),
       6},
  };
}

TEST(CalibrateLatency, ConsoleTextAndLatencyCounter) {
  for (const Case& c : cases()) {
    SimulatedGamePort port(c.adapter);
    RecordingConsole console;
    EXPECT_EQ(calibrate_latency(port, console), c.latency_counter) << c.name;
    EXPECT_EQ(console.text, prompt + c.axes_text + completed) << c.name;
    EXPECT_TRUE(port.interrupts_enabled()) << c.name;
  }
}

TEST(CalibrateLatency, ConsoleLayoutSpelledOut) {
  SimulatedGamePort port(adapter(none, axis(400, 360, holds_down_to(64)), none, none));
  RecordingConsole console;
  EXPECT_EQ(calibrate_latency(port, console), 384);
  EXPECT_EQ(console.text, prompt +
                              "Standard Calibration Pot. 0 :  : not connected\n"
                              "Standard Calibration Pot. 1 :  : 400\n"
                              "400 400 400 400 400 400 400 400 360 \n"
                              "Micro latency counter : 64\n"
                              "\n"
                              "Standard Calibration Pot. 2 :  : not connected\n"
                              "Standard Calibration Pot. 3 :  : not connected\n"
                              "Micro-calibration completed. You can now release the sticks\n"
                              "\n");
}

TEST(Threshold, NinetyFivePercentTruncatedAsInExtendedPrecision) {
  struct Example {
    uint32_t average;
    uint16_t threshold;
  };
  for (Example e : {Example{0, 0},
                    {1, 0},
                    {19, 18},
                    {20, 18},
                    {21, 19},
                    {400, 379},
                    {1000, 949},
                    {65534, 62257}}) {
    EXPECT_EQ(threshold_of(e.average), e.threshold) << e.average;
  }
  if (std::numeric_limits<long double>::digits != 64) GTEST_SKIP() << "no x87 extended precision";
  const long double factor = 0.95;  // the double nearest 0.95, widened
  for (uint32_t s = 0; s <= 65534; ++s) {
    const auto reference = static_cast<uint16_t>(factor * static_cast<long double>(s));
    ASSERT_EQ(threshold_of(s), reference) << s;
  }
}

// The simulated port, with the pauses, busy waits and console output of one
// run logged in the order they happen.
struct Log {
  std::vector<std::string> entries;
  void text(const std::string& t) {
    if (!entries.empty() && entries.back().rfind("text:", 0) == 0) {
      entries.back() += t;
    } else {
      entries.push_back("text:" + t);
    }
  }
};

struct LoggingConsole {
  Log& log;
  void write(const char* t) { log.text(t); }
  void write_unsigned(uint32_t v) { log.text(std::to_string(v)); }
  void allow_break() {}
};

struct LoggingPort {
  SimulatedGamePort& port;
  Log& log;
  uint64_t first_busy_wait_at = 0;

  uint8_t port_read() { return port.port_read(); }
  void port_write(uint8_t v) { port.port_write(v); }
  void interrupts_off() { port.interrupts_off(); }
  void interrupts_on() { port.interrupts_on(); }
  void io_delay() { port.io_delay(); }
  void busy_wait(uint16_t n) {
    if (first_busy_wait_at == 0) first_busy_wait_at = port.now_ns();
    log.entries.push_back("busy:" + std::to_string(n));
    port.busy_wait(n);
  }
  void wait_ms(uint16_t n) {
    log.entries.push_back("ms:" + std::to_string(n));
    port.wait_ms(n);
  }
};

TEST(CalibrateLatency, PausesSweepsAndOutputComeInOrder) {
  // Axes 0 and 2 connected: every sweep reads both, so each search step is
  // eight readings with the step's delay count and nothing in between.
  SimulatedGamePort simulated(
      adapter(axis(400, 360, never_recharged), none, axis(300, 250, 0), none));
  Log log;
  LoggingPort port{simulated, log};
  LoggingConsole console{log};
  calibrate_latency(port, console);

  Log expected;  // texts written back to back merge, as in the log
  std::vector<std::string>& want = expected.entries;
  auto text = [&](const std::string& t) { expected.text(t); };
  auto times = [&](int n, const std::string& entry) { want.insert(want.end(), n, entry); };
  text(prompt);
  want.push_back("ms:100");
  times(2, "busy:2");  // detection: the absent axes time out before any busy wait
  for (int r = 0; r < 4; ++r) want.insert(want.end(), {"ms:200", "busy:2"});
  text(standard_line(0, 400));
  times(8, "busy:8193");
  text("360 \nMicro latency counter : 16384\n\n");
  times(4, "ms:200");
  text(not_connected(1));
  for (int r = 0; r < 4; ++r) want.insert(want.end(), {"ms:200", "busy:2"});
  text(standard_line(2, 300));
  for (unsigned h = 8192; h != 0; h >>= 1) {
    times(8, "busy:" + std::to_string(h + 1));
    text("300 ");
  }
  text("\nMicro latency counter : 1\n\n");
  times(4, "ms:200");
  text(not_connected(3) + completed);
  want.push_back("ms:1000");

  EXPECT_EQ(log.entries, want);
}

TEST(CalibrateLatency, WaitsForHeldButtonsToBeReleasedThenForAPress) {
  struct Case {
    const char* name;
    SimulatedUser user;
    uint64_t detection_from;  // the press counts from this moment
  };
  const Case cases[] = {
      // Pressed again during the 100 ms after the release: counts when they end.
      {"held, released, pressed within 100 ms", {0x0E, 400 * ms, 450 * ms, 0x0D}, 500 * ms},
      {"held, released, pressed later", {0x0C, 400 * ms, 900 * ms, 0x0E}, 900 * ms},
      {"nothing held", user_pressing_at(press_at), press_at},
      {"all four pressed", {0x0F, 0, press_at, 0x00}, press_at},
  };
  for (const Case& c : cases) {
    SimulatedGamePort simulated({{axis(400, 360, 0), none, none, none}, c.user});
    Log log;
    LoggingPort port{simulated, log};
    LoggingConsole console{log};
    EXPECT_EQ(calibrate_latency(port, console), 6) << c.name;
    // Detection's first busy wait follows the press within one idle pass
    // and a few button polls.
    EXPECT_GE(port.first_busy_wait_at, c.detection_from) << c.name;
    EXPECT_LT(port.first_busy_wait_at, c.detection_from + 10000) << c.name;
    ASSERT_GE(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[1], "ms:100") << c.name;
  }
}

}  // namespace
