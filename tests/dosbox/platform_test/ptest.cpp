// PTEST: checks of the DOS platform that the tools' scenarios reach only
// by chance: read-ahead shared between handles, positions after a write,
// the DTA swap, the string functions, the console's number output and
// newlines, and wait_ms with the timer set to other rates and modes than
// the BIOS's. Run inside DOSBox as a scenario (tests/dosbox/scenarios_dos.py)
// in a folder holding DATA.BIN (10000 bytes, byte i = i * 7 mod 251),
// SCRATCH.BIN (a copy, modified here), and DIR\A.TXT, DIR\B.TXT, DIR\C.TXT.
// Prints one line per check and "done"; a failed check names itself (the
// timer checks print only when they fail).
//
// Two other modes, for the runs at the button wait (tests/dosbox/
// real_port.py): "PTEST KEYS" prints the keys waiting in the BIOS keyboard
// buffer, one scan/ASCII word in hex per line, and takes them: what the
// program that ended before left for the next one to read. "PTEST BREAK"
// stores x, a Ctrl-Break (the word 0000, which DOSBox's BIOS never stores
// itself) and Enter in the buffer and calls allow_break, which must end it
// with "^C" and status 2 and leave x and Enter waiting.
#include <cstddef>
#include <cstdint>

#include "platform/dos/dos.h"
#include "platform/dos/memfuncs.h"
#include "platform/platform.h"
#include "tests/dosbox/dos_test.h"

namespace {

using platform::File;
using platform::OpenMode;
using platform::Stream;

constexpr uint16_t data_size = 10000;

uint8_t expected_byte(uint32_t offset) { return static_cast<uint8_t>(offset * 7 % 251); }

uint8_t buffer[6000];
uint16_t failures = 0;

void check(const char* name, bool ok) {
  platform::write(Stream::out, name);
  platform::write(Stream::out, ok ? " ok\n" : " FAIL\n");
  if (!ok) ++failures;
}

// count bytes read from f match DATA.BIN at offset.
bool reads(File f, uint32_t offset, uint16_t count) {
  if (platform::read(f, buffer, count) != count) return false;
  for (uint16_t i = 0; i < count; ++i)
    if (buffer[i] != expected_byte(offset + i)) return false;
  return true;
}

void buffered_reads() {
  File f = platform::open("DATA.BIN", OpenMode::read);
  check("open", f != platform::no_file);
  // Small reads across the read-ahead's borders, one longer than it, and
  // the short read at the end of the file.
  bool ok = true;
  uint32_t at = 0;
  for (uint16_t i = 0; i < 45; ++i, at += 100) ok = ok && reads(f, at, 100);
  ok = ok && reads(f, at, 1) && reads(f, at + 1, 5000);
  at += 5001;
  check("read sequence", ok);
  check("read end", platform::read(f, buffer, 1000) == data_size - at &&
                        buffer[0] == expected_byte(at));
  check("read after end", platform::read(f, buffer, 10) == 0);
  check("seek back", platform::seek(f, 4090) && reads(f, 4090, 20));
  check("seek past end", platform::seek(f, 20000) && platform::read(f, buffer, 10) == 0);
  check("seek negative", !platform::seek(f, -1));
  check("write on read handle", !platform::write_file(f, buffer, 10));
  check("close", platform::close(f));
  check("close twice", !platform::close(f));
}

void two_handles() {
  File a = platform::open("DATA.BIN", OpenMode::read);
  File b = platform::open("DATA.BIN", OpenMode::read);
  // Each takes the read-ahead from the other; neither loses its place.
  const bool ok = reads(a, 0, 100) && reads(b, 0, 300) && reads(a, 100, 100) &&
                  platform::seek(b, 7000) && reads(a, 200, 50) && reads(b, 7000, 10);
  check("two handles", ok);
  platform::close(a);
  platform::close(b);
}

// A failed read (3Fh with carry, here on a handle opened for writing only)
// marks its own handle until the close, through the read-ahead and the
// straight read alike; the end of a file marks nothing, and a handle
// number that DOS gives out again starts clean.
void read_errors() {
  const auto write_only = [] {
    return static_cast<File>(
        dos::call(dos::ax(dos::fn_open, 1), 0, 0, dos::offset_of("DATA.BIN")));
  };
  const File a = write_only();
  const File b = write_only();
  bool ok = a >= 0 && b >= 0 && platform::read(a, buffer, 10) == 0 &&
            platform::read_failed(a) && !platform::read_failed(b);
  ok = ok && platform::read(b, buffer, 9000) == 0 && platform::read_failed(b) &&
       platform::read_failed(a);
  platform::close(a);
  platform::close(b);
  const File c = platform::open("DATA.BIN", OpenMode::read);
  ok = ok && !platform::read_failed(c) && platform::read(c, buffer, 6000) == 6000 &&
       platform::read(c, buffer, 6000) == 4000 && !platform::read_failed(c);
  platform::close(c);
  check("read errors marked", ok);
}

void writes() {
  File f = platform::open("SCRATCH.BIN", OpenMode::read_write);
  check("open read_write", f != platform::no_file);
  // A write after a read lands where the reader stands, not at the end of
  // what was read ahead.
  bool ok = reads(f, 0, 100);
  const uint8_t marks[4] = {'A', 'B', 'C', 'D'};
  ok = ok && platform::write_file(f, marks, 4) && reads(f, 104, 10);
  ok = ok && platform::write_file(f, marks, 0);  // must not truncate
  ok = ok && platform::seek(f, 9998) && platform::write_file(f, marks, 2);
  check("write positions", ok);
  check("commit", platform::commit(f));
  check("close written", platform::close(f));
  f = platform::open("SCRATCH.BIN", OpenMode::read);
  ok = platform::read(f, buffer, 6000) == 6000 && platform::read(f, buffer + 0, 0) == 0;
  ok = ok && platform::seek(f, 96) && platform::read(f, buffer, 12) == 12 &&
       buffer[3] == expected_byte(99) && memcmp(buffer + 4, marks, 4) == 0 &&
       buffer[8] == expected_byte(104);
  ok = ok && platform::seek(f, 9990) && platform::read(f, buffer, 100) == 10 &&
       buffer[8] == 'A' && buffer[9] == 'B';
  check("written bytes", ok);
  platform::close(f);
  check("open missing", platform::open("NOSUCH.BIN", OpenMode::read) == platform::no_file);
}

void attributes() {
  uint16_t a = 0;
  const platform::File f = platform::open("DATA.BIN", OpenMode::attributes);
  check("get attributes",
        platform::get_attributes(f, a) && (a & platform::attribute_directory) == 0);
  check("set attributes", platform::set_attributes(f, a));
  platform::close(f);
  check("get attributes closed", !platform::get_attributes(f, a));
  check("open device", platform::open("NUL", OpenMode::read) == platform::file_is_device);
}

// The identity is taken in the middle of a read: the reader goes on where
// it stood, though the read-ahead had moved DOS's position and the size
// came from a seek to the end.
void identity() {
  platform::FileIdentity id;
  const File f = platform::open("DATA.BIN", OpenMode::read);
  check("identify", reads(f, 0, 150) && platform::identify(f, id));
  check("identify keeps the position", reads(f, 150, 100));
  const File again = platform::open("DATA.BIN", OpenMode::attributes);
  const File other = platform::open("DIR\\A.TXT", OpenMode::read);
  check("same file", platform::same_file(again, id) && !platform::same_file(other, id));
  check("same_file keeps the position", reads(f, 250, 8000) && platform::same_file(f, id) &&
                                             reads(f, 8250, 100));
  platform::close(other);
  platform::close(again);
  platform::close(f);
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

void directory_search() {
  const uint32_t dta_before = dta();
  platform::FindRecord record = {};
  char names[40] = {};
  uint16_t n = 0;
  bool ok = platform::find_first("DIR\\*.TXT", 0, record);
  while (ok) {
    for (const char* c = platform::found_name(record); *c != '\0' && n < 38; ++c) names[n++] = *c;
    names[n++] = ' ';
    // File work between two calls leaves the search alone.
    File f = platform::open("DATA.BIN", OpenMode::read);
    platform::read(f, buffer, 10);
    platform::close(f);
    ok = platform::find_next(record);
  }
  names[n] = '\0';
  platform::write(Stream::out, names);
  platform::write(Stream::out, "\n");
  check("dta restored", dta() == dta_before);
  check("find nothing", !platform::find_first("DIR\\*.EXE", 0, record));
  check("find no directory", !platform::find_first("NODIR\\*.*", 0, record));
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
  check("memchr", memchr(b, 5, 16) == b + 5 && memchr(b, 15, 16) == b + 15 &&
                      memchr(b, 15, 15) == nullptr && memchr(b, 0, 0) == nullptr);
  const uint8_t c[3] = {1, 2, 4};
  check("memcmp", memcmp(b + 1, c, 2) == 0 && memcmp(b + 1, c, 3) < 0 && memcmp(c, b + 1, 3) > 0);
}

void console() {
  platform::write_signed(Stream::out, -2147483647 - 1);
  platform::write_char(Stream::out, ' ');
  platform::write_unsigned(Stream::out, 4294967295u);
  platform::write_char(Stream::out, ' ');
  platform::write_signed(Stream::out, 0);
  platform::write(Stream::out, "\n\n");
  platform::write(Stream::err, "to stderr\n");
  platform::wait_ms(30);  // returns; how long it took is not checked here
  // Standard input arrives raw: CR, LF and Ctrl-Z included, then its end.
  int got[6];
  for (int& g : got) g = platform::read_char();
  check("read_char", got[0] == 'a' && got[1] == '\r' && got[2] == '\n' && got[3] == 0x1A &&
                         got[4] == 'b' && got[5] == platform::end_of_input);
  check("read_char after end", platform::read_char() == platform::end_of_input);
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

}  // namespace

int main() {
  if (mode() == 'K') {
    print_keys();
    return 0;
  }
  if (mode() == 'B') {
    store_key(0x2D78);  // x
    store_key(0x0000);  // Ctrl-Break
    store_key(0x1C0D);  // Enter
    platform::allow_break();
    platform::write(Stream::out, "allow_break returned\n");
    return 1;
  }
  buffered_reads();
  two_handles();
  read_errors();
  writes();
  attributes();
  identity();
  breaks();
  directory_search();
  string_functions();
  console();
  timer();
  typed_keys();
  platform::write(Stream::out, failures == 0 ? "done\n" : "failed\n");
  return failures == 0 ? 0 : 1;
}
