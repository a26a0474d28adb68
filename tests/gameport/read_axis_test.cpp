// read_axis and read_buttons against a scripted port that records every
// call: the pass structure is what the latency counter is measured in, so
// the exact sequence of port operations is what these tests pin down.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gameport/readings.h"

namespace {

using gameport::read_axis;
using gameport::read_buttons;

class ScriptedPort {
 public:
  enum class Kind { read, write, off, on, delay, busy, wait };
  struct Event {
    Kind kind;
    uint32_t value;
  };

  // Successive reads return the script's bytes, then `rest` for ever.
  ScriptedPort(std::vector<uint8_t> script, uint8_t rest)
      : script_(std::move(script)), rest_(rest) {}

  uint8_t port_read() {
    uint8_t v = reads_ < script_.size() ? script_[reads_] : rest_;
    ++reads_;
    events.push_back({Kind::read, v});
    return v;
  }
  void port_write(uint8_t v) { events.push_back({Kind::write, v}); }
  void interrupts_off() {
    interrupts_enabled = false;
    events.push_back({Kind::off, 0});
  }
  void interrupts_on() {
    interrupts_enabled = true;
    events.push_back({Kind::on, 0});
  }
  void io_delay() { events.push_back({Kind::delay, 0}); }
  void busy_wait(uint16_t n) { events.push_back({Kind::busy, n}); }
  void wait_ms(uint16_t ms) { events.push_back({Kind::wait, ms}); }

  size_t count(Kind kind) const {
    size_t n = 0;
    for (const Event& e : events) n += e.kind == kind;
    return n;
  }

  // The calls in order, runs of I/O delays as "dK": "off r:f0 d9 b:2 ...".
  std::string trace() const {
    std::string out;
    char buf[24];
    for (size_t i = 0; i < events.size(); ++i) {
      const Event& e = events[i];
      if (!out.empty()) out += ' ';
      switch (e.kind) {
        case Kind::read: snprintf(buf, sizeof buf, "r:%02x", e.value); break;
        case Kind::write: snprintf(buf, sizeof buf, "w:%02x", e.value); break;
        case Kind::off: snprintf(buf, sizeof buf, "off"); break;
        case Kind::on: snprintf(buf, sizeof buf, "on"); break;
        case Kind::busy: snprintf(buf, sizeof buf, "b:%u", e.value); break;
        case Kind::wait: snprintf(buf, sizeof buf, "ms:%u", e.value); break;
        case Kind::delay: {
          size_t run = 1;
          while (i + 1 < events.size() && events[i + 1].kind == Kind::delay) ++i, ++run;
          snprintf(buf, sizeof buf, "d%zu", run);
          break;
        }
      }
      out += buf;
    }
    return out;
  }

  std::vector<Event> events;
  bool interrupts_enabled = true;

 private:
  std::vector<uint8_t> script_;
  uint8_t rest_;
  size_t reads_ = 0;
};

using Kind = ScriptedPort::Kind;

// Idle at once, then `set_reads` reads with bit 0 set before one with it clear.
std::vector<uint8_t> axis0_runs_for(size_t set_reads) {
  std::vector<uint8_t> script(set_reads + 2, 0xF1);
  script.front() = 0xF0;
  script.back() = 0xF0;
  return script;
}

TEST(ReadAxis, OneReadingMakesExactlyThePassesOfTheCount) {
  // Idle wait: two passes (bit 0 set, then clear), nine delays each; the
  // trigger writes back the byte read last; twenty delays before the first
  // count read, ten before every further one.
  ScriptedPort port({0xF1, 0xE4, 0xF1, 0xF1, 0xF0}, 0xF0);
  EXPECT_EQ(read_axis(port, 0x01, 1), 2);
  EXPECT_EQ(port.trace(), "off r:f1 d9 r:e4 d9 b:2 w:e4 d20 r:f1 d10 r:f1 d10 r:f0 on");
}

TEST(ReadAxis, ClearAtTheFirstIdleAndTheFirstCountReadGivesZero) {
  ScriptedPort port({}, 0xF0);
  EXPECT_EQ(read_axis(port, 0x01, 1), 0);
  EXPECT_EQ(port.trace(), "off r:f0 d9 b:2 w:f0 d20 r:f0 on");
}

TEST(ReadAxis, BitFirstFoundClearOnTheKthReadAfterTheTriggerGivesKMinus1) {
  for (size_t k : {1u, 2u, 3u, 100u, 65535u}) {
    ScriptedPort port(axis0_runs_for(k - 1), 0xF0);
    EXPECT_EQ(read_axis(port, 0x01, 7), k - 1) << "k = " << k;
    EXPECT_EQ(port.count(Kind::read), 1 + k) << "k = " << k;
    EXPECT_EQ(port.count(Kind::delay), 9 + 10 + 10 * k) << "k = " << k;
  }
}

TEST(ReadAxis, CountTimesOutAfter65536ReadsAfterTheTrigger) {
  struct Case {
    const char* name;
    std::vector<uint8_t> script;
    uint8_t rest;
  };
  const Case cases[] = {
      {"never clears", {0xF0}, 0xF1},
      {"clears on the 65,536th read", axis0_runs_for(65535), 0xF0},
  };
  for (const Case& c : cases) {
    ScriptedPort port(c.script, c.rest);
    port.interrupts_enabled = false;
    EXPECT_EQ(read_axis(port, 0x01, 1), 65535) << c.name;
    EXPECT_EQ(port.count(Kind::read), 1 + 65536u) << c.name;
    EXPECT_EQ(port.count(Kind::write), 1u) << c.name;
    EXPECT_EQ(port.events.back().kind, Kind::on) << c.name;
    EXPECT_TRUE(port.interrupts_enabled) << c.name;
  }
}

TEST(ReadAxis, StuckBitTimesOutInTheIdleWaitWithoutTriggering) {
  ScriptedPort port({}, 0xFF);
  port.interrupts_enabled = false;  // masked by the caller: unmasked anyway
  EXPECT_EQ(read_axis(port, 0x04, 1), 65535);
  EXPECT_EQ(port.count(Kind::read), 65536u);
  EXPECT_EQ(port.count(Kind::delay), 9 * 65536u);
  EXPECT_EQ(port.count(Kind::write), 0u);
  EXPECT_EQ(port.count(Kind::busy), 0u);
  EXPECT_EQ(port.events.front().kind, Kind::off);
  EXPECT_EQ(port.events.back().kind, Kind::on);
  EXPECT_EQ(port.count(Kind::on), 1u);
  EXPECT_TRUE(port.interrupts_enabled);
}

TEST(ReadAxis, BusyWaitIsTheDelayCountPlusOneIn16Bits) {
  struct Case {
    uint16_t delay_count;
    uint32_t iterations_argument;  // 0 runs 65,536 iterations
  };
  const Case cases[] = {{0, 1},       {1, 2},         {2, 3},    {1000, 1001},
                        {8192, 8193}, {65534, 65535}, {65535, 0}};
  for (const Case& c : cases) {
    ScriptedPort port({}, 0xF0);
    read_axis(port, 0x01, c.delay_count);
    ASSERT_EQ(port.count(Kind::busy), 1u);
    EXPECT_EQ(port.events[11].kind, Kind::busy);
    EXPECT_EQ(port.events[11].value, c.iterations_argument) << "delay " << c.delay_count;
  }
}

TEST(ReadAxis, SeveralMaskBitsWaitUntilAllReadZero) {
  // Axis 2 (bit 2) is outside the mask and is ignored throughout.
  ScriptedPort port({0xF6, 0xF5, 0xF4, 0xF7, 0xF6, 0xF5, 0xF4}, 0xF4);
  EXPECT_EQ(read_axis(port, 0x03, 1), 3);
  EXPECT_EQ(port.trace(),
            "off r:f6 d9 r:f5 d9 r:f4 d9 b:2 w:f4 d20 r:f7 d10 r:f6 d10 r:f5 d10 r:f4 on");
}

TEST(ReadButtons, HighNibbleOfOneReadWithNoDelayOrMasking) {
  struct Case {
    uint8_t status;
    uint16_t buttons;
  };
  const Case cases[] = {{0xFF, 15}, {0xF0, 15}, {0xEF, 14}, {0xE0, 14},
                        {0x7A, 7},  {0x0F, 0},  {0x00, 0}};
  for (const Case& c : cases) {
    ScriptedPort port({c.status}, 0);
    EXPECT_EQ(read_buttons(port), c.buttons) << int(c.status);
    EXPECT_EQ(port.events.size(), 1u);
    EXPECT_EQ(port.events[0].kind, Kind::read);
  }
}

}  // namespace
