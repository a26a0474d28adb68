// Micro-latency calibration: for every connected axis, the shortest busy
// wait before a trigger at which back-to-back readings still reach 95 % of
// the rested reading; the largest of them, times six, is the latency
// counter that the patched joystick routine waits with.
#pragma once

#include <cstdint>

#include "gameport/console.h"
#include "gameport/game_port.h"
#include "gameport/readings.h"

namespace gameport {

constexpr uint16_t readings_per_average = 4;
constexpr uint16_t first_search_delay = 8192;
constexpr uint16_t detection_delay = 1;
constexpr uint16_t standard_delay = 1;
constexpr uint16_t settle_ms = 100;
constexpr uint16_t standard_pause_ms = 200;
constexpr uint16_t completion_pause_ms = 1000;
constexpr uint16_t latency_factor = 6;
constexpr uint16_t latency_counter_limit = 8192;

constexpr const char* const calibration_prompt[] = {
    "\n\nPlease move all joysticks connected to your joystick port to the following\n",
    "positions:\n",
    "Standard joystick : lower right corner\n",
    "Rudder pedals     : yaw-to-right position\n",
    "Throttle          : min power position\n",
    "Coolie Hat (ThrustMaster): centered\n",
    "When ready, push a button and KEEP pushing it for the duration of the test\n",
    "(a few seconds max.).\n\n DON'T move the sticks during the test!\n",
};
constexpr const char* standard_line_text = "Standard Calibration Pot. ";
constexpr const char* separator_text = " : ";
constexpr const char* not_connected_text = " : not connected\n";
constexpr const char* counter_line_text = "Micro latency counter : ";
constexpr const char* completed_text =
    "Micro-calibration completed. You can now release the sticks\n\n";

// 95 % of the standard average, truncated: 0.95 taken as the nearest double
// (just below 0.95) and the product formed in extended precision. For every
// average that reaches the search (0 to 65534) that is (19 S - 1) / 20
// exactly, one below 95 % when S is a multiple of 20; no floating point.
constexpr uint16_t threshold_of(uint32_t standard_average) {
  if (standard_average == 0) return 0;
  return static_cast<uint16_t>((19u * standard_average - 1u) / 20u);
}

// The go-ahead comes from the stick: every button released, then a press.
// Neither wait has a limit; Ctrl-C still ends the program, for a PC on
// which no stick with a button is connected.
template <GamePort P, CalibrationConsole C>
void wait_for_go_ahead(P& port, C& console) {
  while (read_buttons(port) != all_buttons_released) console.allow_break();
  port.wait_ms(settle_ms);
  while (read_buttons(port) == all_buttons_released) console.allow_break();
}

// Which axes answer a trigger at all.
template <GamePort P>
void find_connected(P& port, bool (&connected)[axis_count]) {
  for (uint16_t k = 0; k < axis_count; ++k) {
    connected[k] = read_axis(port, axis_mask(k), detection_delay) != no_reading;
  }
}

// The rested reading of axis i: readings with a pause before each, averaged
// and printed on its "Standard Calibration Pot." line; no_reading (and
// "not connected") when the axis does not answer.
template <GamePort P, CalibrationConsole C>
uint32_t standard_average_of(P& port, C& console, uint32_t i) {
  const uint8_t mask = axis_mask(static_cast<uint16_t>(i));
  uint32_t standard_sum = 0;
  for (uint16_t r = 0; r < readings_per_average; ++r) {
    port.wait_ms(standard_pause_ms);
    standard_sum += read_axis(port, mask, standard_delay);
  }
  const uint32_t standard_average = standard_sum / readings_per_average;

  console.write(standard_line_text);
  console.write_unsigned(i);
  console.write(separator_text);
  if (standard_average == no_reading) {
    console.write(not_connected_text);
    return standard_average;
  }
  console.write(separator_text);
  console.write_unsigned(standard_average);
  console.write("\n");
  return standard_average;
}

// Axis i's average at the busy wait delay, read in sweeps over every
// connected axis back to back, so that each axis is triggered again as
// soon as the busy wait allows; nothing else may come between the readings
// of a step.
template <GamePort P>
uint32_t search_average_of(P& port, const bool (&connected)[axis_count], uint32_t i,
                           uint16_t delay) {
  uint32_t search_sum = 0;
  for (uint16_t s = 0; s < readings_per_average; ++s) {
    uint16_t sweep[axis_count];
    for (uint16_t k = 0; k < axis_count; ++k) {
      sweep[k] = connected[k] ? read_axis(port, axis_mask(k), delay) : no_reading;
    }
    search_sum += sweep[i];
  }
  return search_sum / readings_per_average;
}

// Axis i's micro latency counter: the shortest delay, halving from 8192,
// at which the average still reaches the threshold; each step's average
// printed, on one line.
template <GamePort P, CalibrationConsole C>
uint16_t micro_latency_of(P& port, C& console, const bool (&connected)[axis_count], uint32_t i,
                          uint16_t threshold) {
  uint16_t delay = first_search_delay;
  while (delay != 0) {
    const uint32_t search_average = search_average_of(port, connected, i, delay);
    console.write_unsigned(search_average);
    console.write(" ");
    if (search_average < threshold) {
      delay = static_cast<uint16_t>(delay * 2u);  // the last delay that held
      break;
    }
    delay = static_cast<uint16_t>(delay >> 1);
  }
  if (delay == 0) delay = 1;  // every step held
  return delay;
}

// Runs the whole calibration dialogue and returns the latency counter:
// 6 x the largest micro latency counter (at least 1), at most 8192.
template <GamePort P, CalibrationConsole C>
uint16_t calibrate_latency(P& port, C& console) {
  for (const char* text : calibration_prompt) console.write(text);
  wait_for_go_ahead(port, console);
  bool connected[axis_count];
  find_connected(port, connected);

  uint16_t largest = 1;
  for (uint32_t i = 0; i < axis_count; ++i) {
    const uint32_t standard_average = standard_average_of(port, console, i);
    if (standard_average == no_reading) continue;
    const uint16_t delay =
        micro_latency_of(port, console, connected, i, threshold_of(standard_average));
    console.write("\n");  // the end of the steps' line
    if (delay > largest) largest = delay;
    console.write(counter_line_text);
    console.write_unsigned(delay);
    console.write("\n\n");
  }

  uint16_t latency_counter = static_cast<uint16_t>(latency_factor * largest);
  console.write(completed_text);
  port.wait_ms(completion_pause_ms);
  if (latency_counter > latency_counter_limit) latency_counter = latency_counter_limit;
  return latency_counter;
}

// The dialogue on standard output.
template <GamePort P>
uint16_t calibrate_latency(P& port) {
  StandardOutput console;
  return calibrate_latency(port, console);
}

}  // namespace gameport
