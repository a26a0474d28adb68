// The platform contract: what platform/platform.h promises, checked by the
// same code on the host, the fault platform, DOS (PTEST.COM) and Windows
// (wptest.exe). What differs between them comes from the platform's hook
// file (contract.h). Quiet when a check holds, so that the expected output
// is the same everywhere.
#include "tests/platform/contract.h"

namespace contract {

namespace {

using platform::File;
using platform::OpenMode;
using platform::Stream;

int failures = 0;

// A failed check of a table's row, with the row's numbers.
void check_row(const char* name, uint32_t first, uint32_t second, bool ok) {
  if (ok) return;
  platform::write(Stream::out, name);
  platform::write(Stream::out, " (");
  platform::write_unsigned(Stream::out, first);
  platform::write(Stream::out, ", ");
  platform::write_unsigned(Stream::out, second);
  platform::write(Stream::out, ") FAIL\n");
  ++failures;
}

// count bytes read from f are DATA.BIN's at offset, and no fewer came.
bool reads(File f, uint32_t offset, uint16_t count) {
  if (platform::read_file(f, under_test.buffer, count) != count) return false;
  uint8_t expected = expected_byte(offset);
  for (uint16_t i = 0; i < count; ++i) {
    if (under_test.buffer[i] != expected) return false;
    expected = static_cast<uint8_t>(expected + 7 >= 251 ? expected + 7 - 251 : expected + 7);
  }
  return true;
}

bool same_bytes(const uint8_t* a, const char* b, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i)
    if (a[i] != static_cast<uint8_t>(b[i])) return false;
  return true;
}

bool same_name(const char* a, const char* b) {
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (upper(*a) != upper(*b)) return false;
  return *a == *b;
}

// ---- reads ------------------------------------------------------------------

// The whole file in reads of one length after a first read of another:
// each length crosses the read-ahead's edges at other places, one crosses
// no edge of its own (the read-ahead's own length), some are longer than
// the read-ahead on DOS (which reads them straight).
struct Sweep {
  uint16_t first, chunk;
};

void sweep(uint16_t first, uint16_t chunk) {
  const File f = platform::open_file("DATA.BIN", OpenMode::read);
  bool ok = f >= 0 && reads(f, 0, first);
  uint32_t at = first;
  while (ok && at + chunk <= data_size) {
    ok = reads(f, at, chunk);
    at += chunk;
  }
  const uint16_t rest = static_cast<uint16_t>(data_size - at);
  ok = ok && platform::read_file(f, under_test.buffer, chunk) == rest;
  ok = ok && (rest == 0 || under_test.buffer[rest - 1] == expected_byte(data_size - 1));
  ok = ok && platform::read_file(f, under_test.buffer, chunk) == 0 && !platform::read_failed(f);
  platform::close_file(f);
  check_row("reads of the whole file (first, then each)", first, chunk, ok);
}

void edge_reads() {
  const uint16_t largest = under_test.buffer_size;
  const Sweep sweeps[] = {{0, 7},    {0, 100},  {1, 100},     {0, 1000},    {3, 4095}, {0, 8191},
                          {0, 8192}, {1, 8193}, {5, largest}, {0, largest}, {1, 1}};
  for (const Sweep& s : sweeps) {
    if (s.chunk > largest || s.first > largest) continue;
    // A one-byte sweep costs DOSBox too long over the whole file: it
    // covers the first read-ahead's edge only.
    if (s.chunk == 1) {
      const File f = platform::open_file("DATA.BIN", OpenMode::read);
      bool ok = f >= 0;
      for (uint32_t at = 0; ok && at < under_test.read_ahead + 16; ++at) ok = reads(f, at, 1);
      platform::close_file(f);
      check("reads of one byte across the read-ahead's edge", ok);
      continue;
    }
    sweep(s.first, s.chunk);
  }
  // Around every multiple of DOS's 8 KB and of 64 KB: after a seek, and
  // after a seek and a read that leaves the read-ahead's last bytes.
  const uint32_t edges[] = {8192, 65536, under_test.read_ahead};
  for (int i = 0; i < 3; ++i) {
    const uint32_t edge = edges[i];
    if (i == 2 && (edge == edges[0] || edge == edges[1])) continue;  // done already
    for (uint32_t k = edge; k + 8 < data_size; k += edge) {
      const File f = platform::open_file("DATA.BIN", OpenMode::read);
      bool ok = platform::seek_file(f, static_cast<int32_t>(k - 2)) && reads(f, k - 2, 4);
      ok = ok && platform::seek_file(f, static_cast<int32_t>(k - 1)) && reads(f, k - 1, 1) &&
           reads(f, k, 1);
      const uint32_t start = k - 3;
      const uint32_t before_end = under_test.read_ahead - 3;
      if (before_end <= under_test.buffer_size && start + under_test.read_ahead + 3 <= data_size)
        ok = ok && platform::seek_file(f, static_cast<int32_t>(start)) &&
             reads(f, start, static_cast<uint16_t>(before_end)) && reads(f, start + before_end, 6);
      platform::close_file(f);
      check_row("reads across a multiple of an edge (edge, multiple)", edge, k, ok);
    }
  }
}

// Two handles of one file take the read-ahead from each other; neither
// loses its place.
void two_handles() {
  const File a = platform::open_file("DATA.BIN", OpenMode::read);
  const File b = platform::open_file("DATA.BIN", OpenMode::read);
  const bool ok = reads(a, 0, 100) && reads(b, 0, 300) && reads(a, 100, 100) &&
                  platform::seek_file(b, 70000) && reads(a, 200, 50) && reads(b, 70000, 10) &&
                  reads(a, 250, 8000) && reads(b, 70010, 10);
  check("two handles", ok);
  platform::close_file(a);
  platform::close_file(b);
}

void seeks() {
  const File f = platform::open_file("DATA.BIN", OpenMode::read);
  check("open", f >= 0);
  check("seek back", reads(f, 0, 5000) && platform::seek_file(f, 4090) && reads(f, 4090, 20));
  check("seek to the end",
        platform::seek_file(f, data_size) && platform::read_file(f, under_test.buffer, 10) == 0);
  check("seek past the end", platform::seek_file(f, data_size + 20000) &&
                                 platform::read_file(f, under_test.buffer, 10) == 0 &&
                                 !platform::read_failed(f));
  check("seek after the end", platform::seek_file(f, data_size - 3) && reads(f, data_size - 3, 3));
  check("seek negative", !platform::seek_file(f, -1));
  check("write on a read handle", !platform::write_file(f, under_test.buffer, 10));
  check("close", platform::close_file(f));
  check("close twice", !platform::close_file(f));
  check("read closed", platform::read_file(f, under_test.buffer, 10) == 0);
  check("seek closed", !platform::seek_file(f, 0));
}

// ---- writes -----------------------------------------------------------------

void writes() {
  const File f = platform::open_file("SCRATCH.BIN", OpenMode::read_write);
  check("open read_write", f >= 0);
  // A write after a read lands where the reader stands, not at the end of
  // what was read ahead; a read of what was read ahead sees the write.
  static constexpr char marks[] = "ABCD";
  const uint8_t* m = reinterpret_cast<const uint8_t*>(marks);
  bool ok = reads(f, 0, 100) && platform::write_file(f, m, 4) && reads(f, 104, 10);
  ok = ok && platform::write_file(f, m, 0);  // must not truncate
  ok = ok && platform::seek_file(f, 90) && reads(f, 90, 10) && platform::write_file(f, m, 4) &&
       platform::seek_file(f, 100) && platform::read_file(f, under_test.buffer, 4) == 4 &&
       same_bytes(under_test.buffer, marks, 4);
  ok = ok && platform::seek_file(f, scratch_size - 2) && platform::write_file(f, m, 2) &&
       platform::read_file(f, under_test.buffer, 1) == 0;
  check("write positions", ok);
  check("commit", platform::commit_file(f));
  check("close written", platform::close_file(f));
  check("commit closed", !platform::commit_file(f));
  check("write closed", !platform::write_file(f, m, 1));
  const File r = platform::open_file("SCRATCH.BIN", OpenMode::read);
  ok = r >= 0 && platform::seek_file(r, 96) &&
       platform::read_file(r, under_test.buffer, 12) == 12 &&
       under_test.buffer[3] == expected_byte(99) && same_bytes(under_test.buffer + 4, marks, 4) &&
       under_test.buffer[8] == expected_byte(104);
  ok = ok && platform::seek_file(r, scratch_size - 10) &&
       platform::read_file(r, under_test.buffer, 100) == 10 &&
       under_test.buffer[7] == expected_byte(scratch_size - 3) &&
       same_bytes(under_test.buffer + 8, marks, 2);
  check("written bytes", ok);
  platform::close_file(r);
}

void refused_opens() {
  check("open missing", platform::open_file("NOSUCH.BIN", OpenMode::read) == under_test.missing);
  check("open missing for update",
        platform::open_file("NOSUCH.BIN", OpenMode::read_write) == under_test.missing);
  check("open folder", platform::open_file("DIR", OpenMode::read) == platform::no_file);
  check("attributes of missing", platform::open_file("NOSUCH.BIN", OpenMode::attributes) < 0);
}

// ---- a file that ends on a cluster boundary ------------------------------------

// The identity's seek to the end, and a read that stops at the end, each
// followed by a seek elsewhere: the reads after them get the bytes there,
// and the writes after them reach the disk (DOSBox's FAT image driver
// once lost its sector in both cases). A write while another handle of
// the file is open, that handle closed after it, stays too. The bytes are
// read back through another handle.
bool writes_mark(File f, uint32_t offset, const char* mark) {
  return platform::seek_file(f, static_cast<int32_t>(offset)) &&
         platform::write_file(f, reinterpret_cast<const uint8_t*>(mark), 4);
}

bool reads_mark(File f, uint32_t offset, const char* mark) {
  return platform::seek_file(f, static_cast<int32_t>(offset)) &&
         platform::read_file(f, under_test.buffer, 4) == 4 &&
         same_bytes(under_test.buffer, mark, 4);
}

void aligned_end() {
  platform::FileIdentity id = {};
  File f = platform::open_file("ALIGNED.BIN", OpenMode::read);
  check("aligned: identify, then seek and read",
        reads(f, 0, 150) && platform::identify(f, id) && reads(f, 150, 100) &&
            platform::seek_file(f, 5000) && reads(f, 5000, 4) && platform::seek_file(f, 300) &&
            reads(f, 300, 100));
  bool ok = platform::seek_file(f, 0);
  for (uint32_t at = 0; ok && at < aligned_size; at += 4096) ok = reads(f, at, 4096);
  check("aligned: read to the end, then seek and read",
        ok && platform::read_file(f, under_test.buffer, 1) == 0 && platform::seek_file(f, 20000) &&
            reads(f, 20000, 4) && reads(f, 20004, 100));
  platform::close_file(f);

  f = platform::open_file("ALIGNED.BIN", OpenMode::read_write);
  check("aligned: identify, then write", platform::identify(f, id) && writes_mark(f, 5000, "EFGH"));
  ok = platform::seek_file(f, 16384);
  for (uint32_t at = 16384; ok && at < aligned_size; at += 4096) ok = reads(f, at, 4096);
  check("aligned: read to the end, then write",
        ok && platform::read_file(f, under_test.buffer, 1) == 0 && writes_mark(f, 20000, "IJKL"));
  // The read-ahead stops at the end; the write goes where the reader stands.
  check("aligned: read short of the end, then write",
        platform::seek_file(f, aligned_size - 1000) && reads(f, aligned_size - 1000, 100) &&
            platform::write_file(f, reinterpret_cast<const uint8_t*>("QRST"), 4));
  const File other = platform::open_file("ALIGNED.BIN", OpenMode::attributes);
  check("aligned: write while another handle is open",
        writes_mark(f, 12000, "MNOP") && platform::commit_file(f) && platform::close_file(other));
  check("aligned: the writes read back on their handle",
        reads_mark(f, 5000, "EFGH") && reads_mark(f, 20000, "IJKL") &&
            reads_mark(f, 12000, "MNOP") && reads_mark(f, aligned_size - 900, "QRST"));
  platform::close_file(f);
  const File r = platform::open_file("ALIGNED.BIN", OpenMode::read);
  check("aligned: the writes read back on another handle",
        reads_mark(r, 20000, "IJKL") && reads_mark(r, 5000, "EFGH") &&
            reads_mark(r, 12000, "MNOP") && reads_mark(r, aligned_size - 900, "QRST") &&
            platform::seek_file(r, aligned_size - 4) && reads(r, aligned_size - 4, 4) &&
            platform::read_file(r, under_test.buffer, 1) == 0);
  platform::close_file(r);
}

// ---- read-failure marks -------------------------------------------------------

// A failed read marks its own handle until the close, through the
// read-ahead and a read longer than it alike; a failed seek marks too, and
// a good read after it does not clear the mark. The end of a file marks
// nothing, and a handle number given out again starts clean.
void read_failures() {
  const File a = open_failing();
  const File b = open_failing();
  bool ok = a >= 0 && b >= 0 && platform::read_file(a, under_test.buffer, 10) < 10 &&
            platform::read_failed(a) && !platform::read_failed(b);
  ok = ok &&
       platform::read_file(b, under_test.buffer, under_test.buffer_size) < under_test.buffer_size &&
       platform::read_failed(b) && platform::read_failed(a);
  check("failed reads marked", ok);
  const File c = platform::open_file("DATA.BIN", OpenMode::read);
  ok = c >= 0 && !platform::seek_file(c, -1) && platform::read_failed(c) &&
       platform::seek_file(c, 0) && reads(c, 0, 10) && platform::read_failed(c);
  check("failed seek marked", ok);
  platform::close_file(a);
  const File again = platform::open_file("DATA.BIN", OpenMode::read);
  check("handle given out again", again == a);
  ok = !platform::read_failed(again);
  uint32_t at = 0;
  while (ok && at + under_test.buffer_size <= data_size) {
    ok = reads(again, at, under_test.buffer_size);
    at += under_test.buffer_size;
  }
  ok = ok &&
       platform::read_file(again, under_test.buffer, under_test.buffer_size) == data_size - at &&
       !platform::read_failed(again);
  check("the end marks nothing", ok);
  platform::close_file(again);
  platform::close_file(b);
  platform::close_file(c);
}

// ---- attributes -----------------------------------------------------------------

void attributes() {
  uint16_t a = 0;
  const File f = platform::open_file("SCRATCH.BIN", OpenMode::attributes);
  check("open attributes", f >= 0);
  constexpr uint16_t not_on_scratch = platform::attribute_directory | platform::attribute_read_only;
  check("get attributes", platform::get_attributes(f, a) && (a & not_on_scratch) == 0);
  check("set attributes", platform::set_attributes(f, a));
  if (under_test.keeps_read_only) {
    uint16_t b = 0;
    check("set read-only", platform::set_attributes(f, a | platform::attribute_read_only) &&
                               platform::get_attributes(f, b) &&
                               (b & platform::attribute_read_only) != 0);
    check("clear read-only", platform::set_attributes(f, b & ~platform::attribute_read_only) &&
                                 platform::get_attributes(f, b) &&
                                 (b & platform::attribute_read_only) == 0);
  }
  platform::close_file(f);
  check("get attributes closed", !platform::get_attributes(f, a));
  check("set attributes closed", !platform::set_attributes(f, a));
  const File r = platform::open_file("DATA.BIN", OpenMode::read);
  check("attributes on a read handle",
        platform::get_attributes(r, a) && (a & platform::attribute_directory) == 0);
  platform::close_file(r);
}

// ---- identity ---------------------------------------------------------------------

// Taken in the middle of a read, the identity leaves the reader where it
// stood. The same file through another handle; not another file, not a
// closed handle, not a file put in the place of the first under its name.
void identity() {
  platform::FileIdentity id = {};
  const File f = platform::open_file("DATA.BIN", OpenMode::read);
  check("identify", reads(f, 0, 150) && platform::identify(f, id));
  check("identify keeps the position", reads(f, 150, 100));
  const File again = platform::open_file("DATA.BIN", OpenMode::attributes);
  check("same file, another handle", platform::same_file(again, id));
  const File other = platform::open_file("SCRATCH.BIN", OpenMode::read);
  check("another file", !platform::same_file(other, id));
  check("same_file keeps the position",
        reads(f, 250, 8000) && platform::same_file(f, id) && reads(f, 8250, 100));
  platform::close_file(other);
  platform::close_file(again);
  platform::close_file(f);
  check("same file, closed handle", !platform::same_file(f, id));
  check("identify closed", !platform::identify(f, id));

  platform::FileIdentity before = {};
  File r = platform::open_file("REPL.BIN", OpenMode::read);
  const bool known = platform::identify(r, before);
  platform::close_file(r);
  const bool replaced = replace_file();
  r = platform::open_file("REPL.BIN", OpenMode::read);
  check("replaced under its name", known && replaced && r >= 0 && !platform::same_file(r, before));
  platform::close_file(r);
}

// ---- the directory rule -------------------------------------------------------

// Which entries of DIR a mask delivers: plain files always; a folder only
// with the directory bit; a hidden or system file only when the mask has
// its bits (DOS's rule).
struct SearchCase {
  const char* name;
  uint16_t mask;
  bool folder, hidden, system;
};

constexpr uint16_t hidden_bit = platform::attribute_hidden;
constexpr uint16_t system_bit = platform::attribute_system;
constexpr uint16_t folder_bit = platform::attribute_directory;

constexpr SearchCase search_cases[] = {
    {"search, mask 0", 0, false, false, false},
    {"search, directory", folder_bit, true, false, false},
    {"search, hidden", hidden_bit, false, true, false},
    {"search, system", system_bit, false, false, true},
    {"search, hidden and system", hidden_bit | system_bit, false, true, true},
    {"search, all", hidden_bit | system_bit | folder_bit, true, true, true},
};

void directory_rule() {
  for (const SearchCase& c : search_cases) {
    const char* expected[6] = {"A.TXT", "B.TXT", "C.TXT", nullptr, nullptr, nullptr};
    if (c.folder) expected[3] = "SUB.TXT";
    if (c.hidden) expected[4] = under_test.hidden;
    if (c.system) expected[5] = under_test.system;
    bool seen[6] = {};
    bool ok = true;
    platform::FindRecord record = {};
    for (bool found = platform::find_first("DIR\\*.TXT", c.mask, record); found;
         found = platform::find_next(record)) {
      const char* name = platform::found_name(record);
      bool known = false;
      for (int i = 0; i < 6; ++i) {
        if (expected[i] != nullptr && same_name(expected[i], name) && !seen[i]) {
          seen[i] = known = true;
          break;
        }
      }
      if (!known) {
        platform::write(Stream::out, c.name, ": ", name);
        platform::write(Stream::out, " not expected\n");
      }
      ok = ok && known && platform::found_kind(record) == platform::EntryKind::plain_file;
      // File work between two calls leaves the search alone.
      const File f = platform::open_file("DATA.BIN", OpenMode::read);
      ok = ok && reads(f, 0, 10);
      platform::close_file(f);
      platform::FindRecord other = {};
      ok = ok && platform::find_first("*.BIN", 0, other);
      while (platform::find_next(other)) {
      }
    }
    for (int i = 0; i < 6; ++i) ok = ok && (expected[i] == nullptr || seen[i]);
    check(c.name, ok);
  }
  platform::FindRecord record = {};
  check("find nothing", !platform::find_first("DIR\\*.COM", 0, record));
  check("find no folder", !platform::find_first("NODIR\\*.TXT", 0, record));
  check("find next after the end", !platform::find_next(record));
}

// ---- devices ---------------------------------------------------------------------

void devices() {
  if (under_test.device == nullptr) return;
  const OpenMode modes[] = {OpenMode::read, OpenMode::attributes, OpenMode::read_write};
  for (OpenMode mode : modes) {
    const File f = platform::open_file(under_test.device, mode);
    if (f >= 0) platform::close_file(f);
    check("device", f == platform::file_is_device);
  }
}

// ---- the console -------------------------------------------------------------

void numbers() {
  platform::write_signed(Stream::out, -2147483647 - 1);
  platform::write_char(Stream::out, ' ');
  platform::write_unsigned(Stream::out, 4294967295u);
  platform::write_char(Stream::out, ' ');
  platform::write_signed(Stream::out, 0);
  platform::write(Stream::out, "\n\n");
  platform::write(Stream::err, "to stderr\n");
}

// Standard input arrives raw: CR, LF and Ctrl-Z included, then its end,
// which stays.
void read_chars() {
  int got[6];
  for (int& g : got) g = platform::read_char();
  check("read_char", got[0] == 'a' && got[1] == '\r' && got[2] == '\n' && got[3] == 0x1A &&
                         got[4] == 'b' && got[5] == platform::end_of_input);
  check("read_char after the end", platform::read_char() == platform::end_of_input);
}

}  // namespace

void check(const char* name, bool ok) {
  if (ok) return;
  platform::write(Stream::out, "", name, " FAIL\n");
  ++failures;
}

int failed_checks() { return failures; }

int run() {
  failures = 0;
  numbers();
  edge_reads();
  two_handles();
  seeks();
  writes();
  aligned_end();
  refused_opens();
  read_failures();
  attributes();
  identity();
  directory_rule();
  devices();
  read_chars();
  platform::write(Stream::out, failures == 0 ? "contract ok\n" : "contract failed\n");
  return failures;
}

}  // namespace contract
