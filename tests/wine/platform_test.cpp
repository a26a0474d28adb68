// wptest.exe: checks of the Windows platform that the tools' scenarios
// reach only by chance: reads through the buffer, positions after a write,
// the hold of an update open, the attribute word, the search's attribute
// rule and long names, the console's numbers, newlines and input. Run under
// wine as a scenario (tests/wine/scenarios_windows.py) in a folder holding
// DATA.BIN (10000 bytes, byte i = i * 7 mod 251), SCRATCH.BIN (a copy,
// changed here) and DIR with A.TXT, b.txt, "a long name.txt", HID.TXT
// (hidden), SYS.TXT (system), x.txtt and the folder SUB.TXT. Prints one line
// per check and "done"; a failed check names itself.
#include <cstdint>

#include "platform/platform.h"

namespace {

using platform::File;
using platform::OpenMode;
using platform::Stream;

constexpr uint16_t data_size = 10000;

uint8_t expected_byte(uint32_t offset) { return static_cast<uint8_t>(offset * 7 % 251); }

uint8_t buffer[6000];
int failures = 0;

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
  check("open", f >= 0);
  bool ok = true;
  uint32_t at = 0;
  for (uint16_t i = 0; i < 45; ++i, at += 100) ok = ok && reads(f, at, 100);
  ok = ok && reads(f, at, 1) && reads(f, at + 1, 5000);
  at += 5001;
  check("read sequence", ok);
  check("read end", platform::read(f, buffer, 1000) == data_size - at &&
                        buffer[0] == expected_byte(at));
  check("read after end", platform::read(f, buffer, 10) == 0 && !platform::read_failed(f));
  check("seek back", platform::seek(f, 4090) && reads(f, 4090, 20));
  check("seek past end", platform::seek(f, 20000) && platform::read(f, buffer, 10) == 0);
  check("seek negative", !platform::seek(f, -1));
  check("write on read handle", !platform::write_file(f, buffer, 10));
  check("close", platform::close(f));
  check("close twice", !platform::close(f));
}

void updates() {
  File f = platform::open("SCRATCH.BIN", OpenMode::read_write);
  check("open read_write", f >= 0);
  // Read ahead, write inside what was read ahead, read again: the read
  // sees the new bytes, and the write landed where the reader stood.
  const uint8_t abcd[4] = {'A', 'B', 'C', 'D'};
  bool ok = platform::seek(f, 90) && platform::read(f, buffer, 10) == 10 &&
            platform::write_file(f, abcd, 4) && platform::seek(f, 100) &&
            platform::read(f, buffer, 4) == 4 && buffer[0] == 'A' && buffer[3] == 'D';
  ok = ok && platform::seek(f, 9998) && platform::write_file(f, abcd, 2) &&
       platform::read(f, buffer, 1) == 0;
  check("write positions", ok);
  check("commit", platform::commit(f));

  // Held for update: a second update open is turned away as in use, a
  // reader is not.
  const File second = platform::open("SCRATCH.BIN", OpenMode::read_write);
  check("second update in use", second == platform::file_in_use);
  const File reader = platform::open("SCRATCH.BIN", OpenMode::read);
  check("reader beside update", reader >= 0 && platform::read(reader, buffer, 4) == 4);
  platform::close(reader);
  check("close written", platform::close(f));
  const File again = platform::open("SCRATCH.BIN", OpenMode::read_write);
  check("update after close", again >= 0);
  platform::close(again);
}

void refused_opens() {
  check("open missing", platform::open("MISSING.BIN", OpenMode::read) == platform::no_file);
  check("open folder", platform::open("DIR", OpenMode::read) == platform::no_file);
  check("open device", platform::open("NUL", OpenMode::read) == platform::file_is_device);
}

void attributes() {
  uint16_t a = 0;
  const platform::File f = platform::open("SCRATCH.BIN", OpenMode::attributes);
  check("get attributes", platform::get_attributes(f, a) &&
                              (a & platform::attribute_read_only) == 0);
  check("set read-only", platform::set_attributes(f, a | platform::attribute_read_only) &&
                             platform::get_attributes(f, a) &&
                             (a & platform::attribute_read_only) != 0);
  check("clear read-only",
        platform::set_attributes(f, a & ~platform::attribute_read_only) &&
            platform::get_attributes(f, a) &&
            (a & platform::attribute_read_only) == 0);
  platform::close(f);
  check("get attributes closed", !platform::get_attributes(f, a));
  check("attributes of missing", platform::open("MISSING.BIN", OpenMode::attributes) < 0);
}

// Every name one search delivers, with its kind, on one line.
void list(const char* pattern, uint16_t mask) {
  static platform::FindRecord record = {};
  if (platform::find_first(pattern, mask, record)) {
    do {
      platform::write(Stream::out, platform::found_name(record));
      if (platform::found_kind(record) != platform::EntryKind::plain_file)
        platform::write(Stream::out, "(not plain)");
      platform::write(Stream::out, "|");
    } while (platform::find_next(record));
  }
  platform::write(Stream::out, "\n");
}

void searches() {
  list("DIR\\*.TXT", 0);
  list("DIR\\*.TXT", platform::attribute_hidden | platform::attribute_system);
  list("DIR\\*.TXT", platform::attribute_directory);
  list("DIR\\?.txt", 0);
  platform::FindRecord record = {};
  check("find nothing", !platform::find_first("DIR\\*.COM", 0, record));
  check("find no folder", !platform::find_first("NODIR\\*.TXT", 0, record));
  check("find next after end", !platform::find_next(record));
}

void console() {
  platform::write_signed(Stream::out, -2147483647 - 1);
  platform::write(Stream::out, " ");
  platform::write_unsigned(Stream::out, 4294967295u);
  platform::write(Stream::out, " ");
  platform::write_signed(Stream::out, 0);
  platform::write(Stream::out, "\n\n");
  platform::write(Stream::err, "to stderr\n");
  // Standard input is a pipe: "a\r\n", Ctrl-Z and "b" come as they are.
  const int a = platform::read_char();
  const int cr = platform::read_char();
  const int lf = platform::read_char();
  const int ctrl_z = platform::read_char();
  const int b = platform::read_char();
  check("read_char", a == 'a' && cr == '\r' && lf == '\n' && ctrl_z == 0x1A && b == 'b');
  check("read_char after end", platform::read_char() == platform::end_of_input &&
                                   platform::read_char() == platform::end_of_input);
}

}  // namespace

int main() {
  buffered_reads();
  updates();
  refused_opens();
  attributes();
  searches();
  console();
  platform::write(Stream::out, failures == 0 ? "done\n" : "failed\n");
  platform::exit(failures == 0 ? 0 : 1);
}
