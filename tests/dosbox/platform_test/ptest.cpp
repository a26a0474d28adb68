// PTEST: the platform contract (tests/platform/contract.cpp) on DOS, and
// the checks only DOS has: the int 23h and int 24h handlers, the DTA put
// back after a search, the string functions, the typed keys, and wait_ms
// with the timer set to other rates and modes than the BIOS's. Run inside
// DOSBox as a scenario (tests/dosbox/scenarios_dos.py) in the contract's
// folder (tests/lib/contract_fixture.py). Prints the contract's lines, one
// line per check here and "done"; a failed check names itself (the timer
// checks print only when they fail).
//
// Two other modes, for the runs at the button wait (tests/dosbox/
// real_port.py): "PTEST KEYS" prints the keys waiting in the BIOS keyboard
// buffer, one scan/ASCII word in hex per line, and takes them: what the
// program that ended before left for the next one to read. "PTEST BREAK"
// stores x, a Ctrl-Break (the word 0000, which DOSBox's BIOS never stores
// itself) and Enter in the buffer and calls allow_break, which must end it
// with "^C" and status 2 and leave x and Enter waiting.
//
// "PTEST PUTBACK", under HOOK.COM with a rule that fails the seek back
// over the read-ahead or its 1-byte read (tests/dosbox/scenarios_dos.py):
// a write after a read whose read-ahead cannot be given back is refused,
// and the handle is marked as a failed read, since its place is lost.
#include <cstddef>
#include <cstdint>

#include "platform/dos/dos.h"
#include "platform/dos/memfuncs.h"
#include "platform/install_section.h"
#include "platform/platform.h"
#include "tests/dosbox/dos_test.h"
#include "tests/platform/contract.h"

namespace {

using platform::File;
using platform::OpenMode;
using platform::Stream;

uint16_t failures = 0;

void check(const char* name, bool ok) {
  platform::write(Stream::out, name);
  platform::write(Stream::out, ok ? " ok\n" : " FAIL\n");
  if (!ok) ++failures;
}

// The handlers the startup code set: int 23h inside the install is noted
// and returns, and release_interrupts tells; int 24h answers Fail (3).
void breaks() {
  platform::hold_interrupts();
  asm volatile("int $0x23" : : : "memory");
  check("break held", platform::release_interrupts());
  platform::hold_interrupts();
  check("no break held", !platform::release_interrupts());
  uint8_t answer = 0;
  asm volatile("int $0x24" : "+a"(answer) : : "memory");
  check("critical error fails", answer == 3);
}

// The DTA's segment and offset, as DOS has them.
uint32_t dta() {
  dos::Registers r = {};
  r.ax = dos::ax(dos::fn_get_dta);
  dos::int21(r);
  return uint32_t{r.es} << 16 | r.bx;
}

// A search and file work between its calls leave DOS's DTA where it was.
void dta_kept() {
  const uint32_t dta_before = dta();
  platform::FindRecord record = {};
  uint8_t byte = 0;
  for (bool found = platform::find_first("DIR\\*.TXT", 0, record); found;
       found = platform::find_next(record)) {
    File f = platform::open_file("DATA.BIN", OpenMode::read);
    platform::read_file(f, &byte, 1);
    platform::close_file(f);
  }
  check("dta restored", dta() == dta_before);
}

void string_functions() {
  uint8_t b[16];
  // Every length around the dword copy and its byte tail; nothing past it.
  bool copied = true;
  for (uint8_t n = 0; n < 10; ++n) {
    memset(b, 0, sizeof b);
    memcpy(b + 1, "0123456789", n);
    copied = copied && b[0] == 0 && memcmp(b + 1, "0123456789", n) == 0 && b[1 + n] == 0;
  }
  check("memcpy", copied);
  for (uint8_t i = 0; i < 16; ++i) b[i] = i;
  memmove(b + 2, b, 10);  // overlapping, destination above
  bool ok = b[2] == 0 && b[11] == 9 && b[12] == 12;
  for (uint8_t i = 0; i < 16; ++i) b[i] = i;
  memmove(b, b + 3, 10);  // overlapping, destination below
  ok = ok && b[0] == 3 && b[9] == 12 && b[10] == 10;
  check("memmove", ok);
  for (uint8_t i = 0; i < 16; ++i) b[i] = i;
  memset(b, 0xAB, 7);
  check("memset", b[0] == 0xAB && b[6] == 0xAB && b[7] == 7);
  for (uint8_t i = 0; i < 16; ++i) b[i] = i;
  const uint8_t c[3] = {1, 2, 4};
  check("memcmp", memcmp(b + 1, c, 2) == 0 && memcmp(b + 1, c, 3) < 0 && memcmp(c, b + 1, 3) > 0);
}

void console() {
  platform::wait_ms(30);  // returns; how long it took is not checked here
}

// ---- the timer ------------------------------------------------------------

// Channel 0, low byte then high byte, in the given mode (2 or 3); reload 0
// stands for 65536, the BIOS's 18.2 Hz.
void set_channel0(uint8_t mode, uint16_t reload) {
  dos::outb(dos::port_pit_command,
            dos::pit_channel0 | dos::pit_low_then_high | dos::pit_mode(mode));
  dos::outb(dos::port_pit_counter0, static_cast<uint8_t>(reload));
  dos::outb(dos::port_pit_counter0, static_cast<uint8_t>(reload >> 8));
}

// wait_ms(1000) measured in BIOS ticks, which the timer interrupt counts at
// whatever rate channel 0 runs: a second clock that does not come from
// reading the counter. The bands are wide: they catch a wait that assumes
// the wrong reload or mode (which comes out several times too short or too
// long), not a few percent. Quiet when the wait is right, so that the
// scenario's output stays the same.
struct TimerCase {
  const char* name;
  uint8_t mode;
  uint16_t reload;
  uint16_t fewest_ticks, most_ticks;  // in 1000 ms
};

constexpr TimerCase timer_cases[] = {
    {"wait_ms at 18.2 Hz", 3, 0, 13, 27},
    {"wait_ms at 100 Hz, mode 3", 3, 11932, 70, 150},
    {"wait_ms at 100 Hz, mode 2", 2, 11932, 70, 150},
    {"wait_ms at 1000 Hz, mode 3", 3, 1193, 700, 1500},
    {"wait_ms at 1000 Hz, mode 2", 2, 1193, 700, 1500},
};

void timer() {
  for (const TimerCase& c : timer_cases) {
    set_channel0(c.mode, c.reload);
    const uint16_t before = dos::bios_word(BIOS_TICK_COUNT);
    while (dos::bios_word(BIOS_TICK_COUNT) == before) {
    }
    const uint16_t start = dos::bios_word(BIOS_TICK_COUNT);
    platform::wait_ms(1000);
    const uint16_t ticks = static_cast<uint16_t>(dos::bios_word(BIOS_TICK_COUNT) - start);
    if (ticks < c.fewest_ticks || ticks > c.most_ticks) {
      platform::write(Stream::out, c.name);
      platform::write(Stream::out, " FAIL: 1000 ms took ");
      platform::write_unsigned(Stream::out, ticks);
      platform::write(Stream::out, " ticks\n");
      ++failures;
    }
  }
  set_channel0(3, 0);
}

// ---- PTEST KEYS, PTEST BREAK ------------------------------------------------

uint8_t psp_byte(uint16_t offset) {
  uint8_t b;
  asm volatile("movb (%k1), %0" : "=q"(b) : "r"(static_cast<uint32_t>(offset)) : "memory");
  return b;
}

// The first letter of the command line's first word, upper case; 0 if none.
char mode() {
  for (uint16_t i = 0; i < psp_byte(0x80); ++i)
    if (psp_byte(0x81 + i) != ' ') return static_cast<char>(psp_byte(0x81 + i) & ~0x20);
  return 0;
}

constexpr uint16_t bios_store_key = 0x0500;
constexpr uint16_t bios_key_waiting = 0x0100;  // ZF clear when a key waits
constexpr uint16_t bios_take_key = 0x1000;

uint16_t keyboard(uint16_t ax, uint16_t cx = 0, uint16_t* flags = nullptr) {
  dos::Registers r = {};
  r.ax = ax;
  r.cx = cx;
  dos::int16(r);
  if (flags != nullptr) *flags = r.flags;
  return r.ax;
}

void store_key(uint16_t key) { keyboard(bios_store_key, key); }

void print_keys() {
  for (;;) {
    uint16_t flags;
    keyboard(bios_key_waiting, 0, &flags);
    if ((flags & dos::flag_zero) != 0) return;
    const uint16_t key = keyboard(bios_take_key);
    for (int shift = 12; shift >= 0; shift -= 4)
      platform::write_char(Stream::out, "0123456789ABCDEF"[key >> shift & 15]);
    platform::write(Stream::out, "\n");
  }
}

// Standard input is a file in this run: the keys typed at the keyboard are
// not the program's input, and discard_typed_keys leaves them.
void typed_keys() {
  store_key(0x1E61);  // a
  platform::discard_typed_keys();
  uint16_t flags;
  keyboard(bios_key_waiting, 0, &flags);
  check("typed keys kept", (flags & dos::flag_zero) == 0 && keyboard(bios_take_key) == 0x1E61);
}

// SCRATCH.BIN, 10 bytes read (8 KB read ahead), then 1 byte written.
void put_back() {
  const File f = platform::open_file("SCRATCH.BIN", OpenMode::read_write);
  uint8_t head[10];
  const bool read = platform::read_file(f, head, sizeof head) == sizeof head;
  const bool wrote = platform::write_file(f, "X", 1);
  check("put-back refused", read && !wrote && platform::read_failed(f));
  platform::close_file(f);
}

}  // namespace

int main() {
  if (mode() == 'K') {
    print_keys();
    return 0;
  }
  if (mode() == 'P') {
    put_back();
    return failures == 0 ? 0 : 1;
  }
  if (mode() == 'B') {
    store_key(0x2D78);  // x
    store_key(0x0000);  // Ctrl-Break
    store_key(0x1C0D);  // Enter
    platform::allow_break();
    platform::write(Stream::out, "allow_break returned\n");
    return 1;
  }
  if (contract::run() != 0) ++failures;
  breaks();
  dta_kept();
  string_functions();
  console();
  timer();
  typed_keys();
  platform::write(Stream::out, failures == 0 ? "done\n" : "failed\n");
  return failures == 0 ? 0 : 1;
}
