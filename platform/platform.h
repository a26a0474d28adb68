// The seam between the portable core and the operating system.
//
// Everything the tools need of DOS, in DOS's own terms. A platform is one
// folder, platform/NAME/, whose sources the build takes whole, with the
// shared folders its entry names (cmake/programs.cmake: Linux takes
// platform/posix/, what every POSIX system has). What each platform
// provides, in its folder or a shared one it takes:
//   - every function declared here, once;
// Its own headers are named platform_*.h, a name no core folder holds, so
// that the quoted include of a core source cannot find a stray file beside
// it first:
//   - platform_scan.h, the search's inner loops, inline: preferred_read
//     (what the search reads at a time), skip (the Horspool walk over a
//     shift table), and has_pair_filter, true where it also has the pair
//     filter (plan_pair_filter, which chooses its positions from the
//     templates' bytes and the mask, and next_pair_candidate), which
//     find_template then takes instead of the skip; a platform without one
//     takes platform/no_pair_filter.h;
//   - platform_names.h: names_in_utf8, whether its file names are UTF-8
//     (the walk passes over one that is not), and entries_all_plain_files,
//     whether its search delivers nothing but plain files (DOS: the walk
//     does not ask found_kind);
//   - platform_files.h: files_remembered, how many files the analysis
//     tells apart (none on DOS: nothing is asked of other names), and
//     holds_byte_ranges, whether the install calls hold_range;
//   - platform_command_line.h: whether its programs take their system's
//     options (--help, --version; tools/options.h), and where the manual
//     is;
//   - platform_console.h and the two functions of console_device.h: how its
//     streams are written. The buffering of the console, the same
//     everywhere, is console_text.cpp's;
//   - hold_interrupts and release_interrupts (install_section.h), its half
//     of the install's critical section, whose other half, the same
//     everywhere, is install_section.cpp.
// The platforms: linux (with platform/posix/), dos (real mode, g++ -m16),
// windows (Win32), fault (the game folder in memory, failing on a script,
// for the tests).
// The core includes nothing else that touches the system.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// ---- console -------------------------------------------------------------

enum class Stream : uint8_t { out, err };

// Writes text; every '\n' goes out as the platform's newline ("\r\n" on DOS)
// and a newline on standard output flushes it. Standard output is flushed
// before anything reaches standard error; when standard output is a
// terminal it is flushed after every write.
void write(Stream s, const char* text);
void write(Stream s, const char* text, size_t length);
// before, name and after: most messages name a file between two texts.
void write(Stream s, const char* before, const char* name, const char* after);
void write_char(Stream s, char c);
void write_unsigned(Stream s, uint32_t value);
void write_signed(Stream s, int32_t value);
void flush(Stream s);

// One character of standard input, or -1 when the input has ended or can
// no longer be read. Standard output is flushed first.
constexpr int end_of_input = -1;
int read_char();

// Lets the system act on Ctrl-C / Ctrl-Break during a wait that makes no
// other system call (DOS looks for the break keys only inside its calls).
// Reads nothing: typed characters stay for the next read_char.
void allow_break();

// Drops the keys typed so far at the keyboard: MERVOX calls it when its
// calibration has ended, so that a key typed meanwhile (a joystick button
// a mapper turns into a key, a key pressed instead of a button) cannot
// answer the first menu. Redirected input is left alone.
void discard_typed_keys();

// Flushes both streams and ends the program.
[[noreturn]] void exit(int status);

// ---- the install's critical section ----------------------------------------

// From the attribute change to the outcome message an install cannot be
// cut: signals (Linux), Ctrl-C and critical errors (DOS), console control
// events (Windows) are held. end_install lets them go; when one came
// meanwhile, or standard output was lost, it says so on standard error and
// ends the program with status 2. An exit inside the section needs no
// end_install. A write to standard output that fails means the user no
// longer sees the dialogue: outside the install the program ends at once
// (a line on standard error, status 2); inside it, what would have gone
// to standard output goes to standard error until end_install.
void begin_install();
void end_install();

// ---- files ---------------------------------------------------------------

// A handle of an open file; negative when an open failed.
using File = int16_t;
constexpr File no_file = -1;
// Another program (another copy of the tool) holds the file for update.
constexpr File file_in_use = -2;
// The name opened a device (DOS's CON, AUX, NUL ..., Windows' reserved
// names, anything that is not a file on a disk): it is closed again and
// never read or written.
constexpr File file_is_device = -3;
// DOS says the name is not there (file or path not found). The walk
// passes over such a name when the directory search has just listed it:
// a DOSBox mount lists host names that no DOS name can hold and that DOS
// then cannot open. The other platforms give no_file.
constexpr File file_not_found = -4;

// read: the search and the template files. attributes: the install's
// handle for reading and changing the attribute word (and for telling
// which file the name leads to now). read_write: the update.
enum class OpenMode : uint8_t { read, read_write, attributes };

// Paths are DOS paths ("flight\\NAME.EXE", "hs2.old"), relative to the
// current directory. Reads are buffered by the platform, so small reads do
// not each cost a system call.
//
// A file opened for update is held exclusively until it is closed: while
// one copy of the tool writes it, another cannot open it for update and
// gets file_in_use (advisory locks on Linux, a deny-write sharing mode
// on DOS and Windows). Any open that another program's sharing mode or
// lock refuses gets file_in_use (DOS, Windows); no_file for every other
// failure.
File open_file(const char* path, OpenMode mode);
// Bytes delivered; fewer than count at the end of the file or when the
// read failed. A failed read or seek marks the file until it is closed, so
// that read_failed tells an error from the end of the file.
uint16_t read_file(File f, void* buffer, uint16_t count);
bool read_failed(File f);
// True when every byte was written.
bool write_file(File f, const void* buffer, uint16_t count);
// Absolute positioning from the start of the file.
bool seek_file(File f, int32_t offset);
// Forces what was written onto the disk.
bool commit_file(File f);
bool close_file(File f);
// Holds bytes offset to offset + length - 1 of the file for this program,
// where the system locks byte ranges (Windows): false when another program
// holds a lock over them. A range this program held on another handle is
// given back first; the close gives this one back. Where the open for
// update already holds the whole file (Linux, DOS) it only says true,
// and the install does not call it (platform_files.h).
bool hold_range(File f, int32_t offset, uint16_t length);

// ---- file attributes -----------------------------------------------------

constexpr uint16_t attribute_read_only = 0x01;
constexpr uint16_t attribute_hidden = 0x02;
constexpr uint16_t attribute_system = 0x04;
constexpr uint16_t attribute_directory = 0x10;
constexpr uint16_t attribute_archive = 0x20;

// On the file a handle has open (DOS, which has no handle call for them:
// by the path the handle was opened with). A symbolic link's own
// attributes are never changed through the file it leads to.
bool get_attributes(File f, uint16_t& attributes);
bool set_attributes(File f, uint16_t attributes);

// ---- file identity -----------------------------------------------------------

// What a platform can tell of which file a handle has open: a POSIX
// system's device and inode, Windows' volume serial number and file index, DOS's
// size and date/time (all DOS can tell). The install writes only to the
// file that the search read: it compares the identity taken on the
// analysis handle with the handles it opens later. What the storage holds
// is the platform's own (platform/own_state.h reaches it).
struct FileIdentity {
  alignas(8) unsigned char storage[32];
};
bool identify(File f, FileIdentity& identity);
// True when the handle has the file of that identity open.
bool same_file(File f, const FileIdentity& identity);
// True when two identities are of one file, whatever its size since; false
// where an identity cannot tell two files apart (DOS). The analysis keeps
// every file it looked at, so that none is analysed twice under two names.
bool same_file(const FileIdentity& a, const FileIdentity& b);

// Whether the file a handle has open can also be reached by other names
// than the one it was opened by: the other names of a hard link (which may
// lie outside the game folder: a backup made with `cp -al`, a template
// file), or a file mounted onto its name from elsewhere (a bind mount).
// Such a file is never patched: the change would reach them too. A
// platform whose files have neither (DOS) answers only_name; unknown when
// the system would not tell.
enum class OtherNames : uint8_t { only_name, hard_links, mounted, unknown };
OtherNames other_names(File f);

// ---- directory search ----------------------------------------------------

// The state of one directory search, owned by the caller. What it holds is
// the platform's own (on DOS the 43-byte record that DOS fills, from its
// first byte); the storage is large enough for every platform's record
// (platform/own_state.h reaches it).
struct FindRecord {
  alignas(8) unsigned char storage[800];
};

// Find First over a wildcard path ("flight\\*.exe") with an attribute mask
// (0: plain files only). The caller owns the record; the search state lives
// in it, so file operations between two calls do not disturb the search.
bool find_first(const char* pattern, uint16_t attribute_mask, FindRecord& record);
bool find_next(FindRecord& record);
// The entry's name as the directory holds it, zero-terminated.
const char* found_name(const FindRecord& record);

// What kind of entry the search delivered. DOS delivers only plain files;
// a host directory can also hold symbolic links, and Windows reparse
// points (symbolic links, junctions), which may lead out of the game
// folder. The walk skips them and says so. Windows also marks a name whose
// characters its A functions could not give in UTF-8 (a Linux name that
// is not UTF-8, under wine): the short name it would go by may be another
// file's too. Names that DOS could never deliver (a backslash, a slash, a
// colon, a control byte) the walk itself passes over, whatever the kind.
enum class EntryKind : uint8_t { plain_file, symbolic_link, reparse_point, unconvertible_name };
EntryKind found_kind(const FindRecord& record);

// A control byte (below 0x20, or DEL), one that no DOS name holds.
constexpr bool is_control_byte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

// ---- timer ---------------------------------------------------------------

void wait_ms(uint16_t ms);

}  // namespace platform
