// The simulated adapter is the oracle of the calibration tests and what the
// host program measures, so its model is pinned down here: the clock, the
// one-shots with their recharge, absent and late or early devices, and the
// user's buttons.
#include <cstdint>

#include <gtest/gtest.h>

#include "gameport/readings.h"
#include "gameport/simulated_port.h"
#include "simulated_axes.h"

namespace {

using namespace gameport;
using namespace gameport_test;

constexpr SimulatedUser idle_user = {0x0F, 0, simulated_never, 0x0F};

SimulatedAdapter only_axis0(SimulatedAxis a) {
  return {{a, absent_axis(), absent_axis(), absent_axis()}, idle_user};
}

TEST(SimulatedPort, EveryOperationCostsItsTime) {
  SimulatedGamePort port(only_axis0(absent_axis()));
  struct Step {
    void (*run)(SimulatedGamePort&);
    uint64_t cost_ns;
  };
  const Step steps[] = {
      {[](SimulatedGamePort& p) { p.port_read(); }, simulated_read_ns},
      {[](SimulatedGamePort& p) { p.port_write(0); }, simulated_write_ns},
      {[](SimulatedGamePort& p) { p.io_delay(); }, simulated_io_delay_ns},
      {[](SimulatedGamePort& p) { p.busy_wait(3); }, 3 * simulated_busy_iteration_ns},
      {[](SimulatedGamePort& p) { p.busy_wait(0); }, 65536ull * simulated_busy_iteration_ns},
      {[](SimulatedGamePort& p) { p.wait_ms(1000); }, 1000 * ms},
      {[](SimulatedGamePort& p) { p.interrupts_off(); }, 0},
      {[](SimulatedGamePort& p) { p.interrupts_on(); }, 0},
  };
  for (const Step& s : steps) {
    const uint64_t before = port.now_ns();
    s.run(port);
    EXPECT_EQ(port.now_ns() - before, s.cost_ns);
  }
}

TEST(SimulatedPort, OneShotForReadingGivesThatReading) {
  for (uint16_t reading : {0, 1, 2, 355, 372, 1000, 20000}) {
    SimulatedGamePort port(only_axis0(axis(reading, reading, 0)));
    EXPECT_EQ(read_axis(port, 0x01, 1), reading);
    port.wait_ms(100);
    EXPECT_EQ(read_axis(port, 0x01, 1), reading) << "a second time";
  }
}

TEST(SimulatedPort, TriggerBeforeTheRechargeGivesTheShorterRun) {
  // Read alone, the rest before the trigger at delay count h is
  // lone_axis_rest(h): a recharge of exactly that is met, one more is not.
  struct Case {
    uint32_t recharge_ns;
    uint16_t delay_count;
    uint16_t second_reading;
  };
  const Case cases[] = {
      {lone_axis_rest(64), 64, 100},
      {lone_axis_rest(64) + 1, 64, 90},
      {lone_axis_rest(64), 32, 90},
      {never_recharged, 8192, 90},
      {0, 0, 100},
  };
  for (const Case& c : cases) {
    SimulatedGamePort port(only_axis0(axis(100, 90, c.recharge_ns)));
    EXPECT_EQ(read_axis(port, 0x01, 1), 100);  // rested since power-on
    EXPECT_EQ(read_axis(port, 0x01, c.delay_count), c.second_reading)
        << c.recharge_ns << " ns recharge, delay " << c.delay_count;
  }
}

TEST(SimulatedPort, RunningOneShotIgnoresAnotherTrigger) {
  SimulatedGamePort port(only_axis0(axis(100, 50, never_recharged)));
  port.port_write(0);
  port.busy_wait(100);  // 50 us into a run of about 300 us
  port.port_write(0);   // neither restarts nor shortens it
  port.busy_wait(400);  // 250 us in
  EXPECT_EQ(port.port_read() & 0x01, 0x01);
  port.busy_wait(200);  // 350 us in: over
  EXPECT_EQ(port.port_read() & 0x01, 0x00);
}

TEST(SimulatedPort, AxisWithoutADeviceReadsOneForEver) {
  SimulatedGamePort port(only_axis0(absent_axis()));
  EXPECT_EQ(port.port_read(), 0xFF);
  EXPECT_EQ(read_axis(port, 0x02, 1), no_reading);
  EXPECT_EQ(read_axis(port, 0x01, 1), no_reading);
}

TEST(SimulatedPort, DeviceCountsOnlyWhileItIsPluggedIn) {
  SimulatedAxis a = axis(100, 100, 0);
  a.attached_from_ns = 10 * ms;
  a.detached_at_ns = 20 * ms;
  SimulatedGamePort port(only_axis0(a));
  EXPECT_EQ(port.port_read() & 0x01, 0x01);
  port.wait_ms(10);
  EXPECT_EQ(port.port_read() & 0x01, 0x00);
  EXPECT_EQ(read_axis(port, 0x01, 1), 100);
  port.wait_ms(10);
  EXPECT_EQ(port.port_read() & 0x01, 0x01);
}

TEST(SimulatedPort, AllAxesStartTogetherAndRunTheirOwnTime) {
  SimulatedGamePort port(
      {{axis(100, 100, 0), axis(200, 200, 0), absent_axis(), axis(50, 50, 0)}, idle_user});
  EXPECT_EQ(port.port_read(), 0xF4);  // idle, axis 2 absent
  port.port_write(0);
  EXPECT_EQ(port.port_read() & 0x0F, 0x0F);
  port.busy_wait(400);  // about 200 us: axis 3 is over
  EXPECT_EQ(port.port_read() & 0x0F, 0x07);
  port.busy_wait(400);  // about 400 us: axis 0 too
  EXPECT_EQ(port.port_read() & 0x0F, 0x06);
  port.busy_wait(800);  // about 800 us: axis 1 too
  EXPECT_EQ(port.port_read() & 0x0F, 0x04);
}

TEST(SimulatedPort, UserReleasesHeldButtonsThenPresses) {
  SimulatedGamePort port({{absent_axis(), absent_axis(), absent_axis(), absent_axis()},
                          {0x0A, 100 * ms, 300 * ms, 0x0E}});
  EXPECT_EQ(read_buttons(port), 0x0A);
  port.wait_ms(100);
  EXPECT_EQ(read_buttons(port), 15);
  port.wait_ms(199);
  EXPECT_EQ(read_buttons(port), 15);
  port.wait_ms(1);
  EXPECT_EQ(read_buttons(port), 14);
  port.wait_ms(10000);
  EXPECT_EQ(read_buttons(port), 14);  // and keeps pressing
}

TEST(SimulatedPort, ReadAxisLeavesInterruptsEnabled) {
  SimulatedGamePort port(only_axis0(axis(10, 10, 0)));
  port.interrupts_off();
  read_axis(port, 0x01, 1);
  EXPECT_TRUE(port.interrupts_enabled());
  port.interrupts_off();
  read_axis(port, 0x02, 1);  // the idle timeout
  EXPECT_TRUE(port.interrupts_enabled());
}

}  // namespace
