// HOOK: runs a program with int 21h hooked, failing the calls its rules
// name and noting the calls of the install, for the DOSBox tests.
//
//   HOOK LOG.TXT [RULE...] -- PROGRAM.COM [arguments]
//
// A rule is CALL=ACTION (every such call) or CALL#N=ACTION (the N-th).
// CALL:
//   open_r    3Dh without write access      open_rw   3Dh with write access
//   read_r    3Fh on any other file handle  read_rw   3Fh on a handle opened
//   write     40h on a handle opened                  with write access
//             with write access             commit    68h
//   close_rw  3Eh on such a handle          set_attr  4301h
//   out       40h on handle 1 (standard output)
//   out_rw    the same while a handle with write access is open (the install)
//   get_time  5700h (a handle's date and time of its last write)
//   ioctl     4400h (a handle's device information) on a file handle
//   seek_rw   42h on a handle opened with write access
//   reset     0Dh (disk reset)
// ACTION:
//   fail      carry, AX = 5 (access denied)
//   share     carry, AX = 20h (sharing violation, as SHARE answers an open
//             of a file that another program holds deny-write)
//   short     one byte fewer written (CX - 1), as DOS does on a full disk
//   break     int 23h raised in the call before DOS does it, as DOS does
//             when it sees Ctrl-C
//   crit      int 24h raised for a write fault instead of doing the call;
//             Fail (3) makes the call return AX = 53h with carry, any other
//             answer lets DOS do the call
//   other     (get_time) the date comes back one day later, as when another
//             program has put another file under the name
//   later     (get_time) the time comes back two seconds later: another
//             file of the same size put there the same day
//   gone      (open_r, open_rw) carry, AX = 2 (file not found), as when
//             another program has removed or renamed the file
//   remote    (ioctl) DOS's answer comes back with DX bit 15 set, as a
//             network redirector answers for a file of a network drive
//
// LOG.TXT gets one line per open (mode AL in hex, path, handle or error),
// per read, write, commit and close on handles opened with write access,
// per disk reset ("reset: ok": DOS answers nothing to it),
// per 4301h and per int 23h/24h vector set, each with its outcome, a line
// per rule that acted and per raised interrupt with the answer; then
// whether DOS put vectors 23h and 24h back when the program ended, and its
// exit code and termination type. DOSBox 0.74-3 enforces no sharing mode
// and never raises int 23h or int 24h itself: this is how those paths run.
// HOOK exits with the program's exit code, 253 when it could not start.
#include <cstdint>

#include "platform/dos/dos.h"
#include "tests/dosbox/dos_test.h"

extern "C" [[gnu::regparm(0)]] uint16_t dos_exec(const char* program, void* parameters);
extern "C" void hook_int21();

namespace {

enum Call : uint8_t {
  open_r,
  open_rw,
  read_r,
  read_rw,
  write,
  commit,
  close_rw,
  set_attr,
  out,
  out_rw,
  get_time,
  ioctl,
  seek_rw,
  reset,
  call_count
};
constexpr const char* call_names[call_count] = {
    "open_r",   "open_rw", "read_r", "read_rw",  "write", "commit",  "close_rw",
    "set_attr", "out",     "out_rw", "get_time", "ioctl", "seek_rw", "reset"};
enum Action : uint8_t {
  act_fail,
  act_share,
  act_short,
  act_break,
  act_crit,
  act_other,
  act_later,
  act_gone,
  act_remote,
  action_count
};
constexpr const char* action_names[action_count] = {"fail",  "share", "short", "break", "crit",
                                                    "other", "later", "gone",  "remote"};

// What the handler in hook.S does next.
enum Next : uint8_t { pass = 0, call_dos = 1, fail = 2, raise_break = 3, raise_critical = 4 };

struct Rule {
  Call call;
  Action action;
  uint16_t nth;  // 0: every time
};

constexpr uint8_t max_rules = 6;
constexpr uint8_t exec_failed_status = 253;

Rule rules[max_rules];
uint8_t rule_count = 0;
uint16_t counts[call_count];
uint32_t write_handles = 0;  // handles opened with write access
bool later_date = false;     // the call under way answers with another date
bool later_time = false;     // or with another time
bool remote_file = false;    // the call under way answers for a network file

char log_buffer[12000];
uint16_t log_used = 0;
bool noting = false;  // a line waits for the outcome of the call
Call noted_call;
uint8_t noted_mode;

char log_file[80];
char program[80];
char tail[130];

struct [[gnu::packed]] ExecParameters {
  uint16_t environment;
  uint16_t tail_offset, tail_segment;
  uint16_t fcb1_offset, fcb1_segment;
  uint16_t fcb2_offset, fcb2_segment;
};
ExecParameters parameters;

void note(const char* text) {
  while (*text != '\0' && log_used < sizeof log_buffer) log_buffer[log_used++] = *text++;
}

void note_number(uint32_t value) {
  char digits[11];
  uint8_t n = sizeof digits - 1;
  digits[n] = '\0';
  do {
    digits[--n] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  note(digits + n);
}

void note_hex(uint8_t value) {
  const char digits[3] = {"0123456789ABCDEF"[value >> 4], "0123456789ABCDEF"[value & 15], 0};
  note(digits);
}

uint8_t far_byte(uint16_t segment, uint16_t offset) {
  uint8_t v;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0"
               : "=q"(v)
               : "r"(segment), "r"(uint32_t{offset})
               : "memory");
  return v;
}

void note_far_text(uint16_t segment, uint16_t offset) {
  for (uint8_t n = 0; n < 80; ++n) {
    const char c[2] = {static_cast<char>(far_byte(segment, static_cast<uint16_t>(offset + n))), 0};
    if (c[0] == '\0') return;
    note(c);
  }
}

uint32_t handle_bit(uint16_t handle) { return uint32_t{1} << (handle & 31); }

bool same(const char* a, const char* b, uint8_t n) {
  for (uint8_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return b[n] == '\0';
}

// CALL[#N]=ACTION
bool parse_rule(const char* word) {
  if (rule_count == max_rules) return false;
  Rule& r = rules[rule_count];
  uint8_t n = 0;
  while (word[n] != '\0' && word[n] != '#' && word[n] != '=') ++n;
  uint8_t c = 0;
  while (c < call_count && !same(word, call_names[c], n)) ++c;
  if (c == call_count) return false;
  r.call = static_cast<Call>(c);
  r.nth = 0;
  if (word[n] == '#')
    while (word[++n] >= '0' && word[n] <= '9')
      r.nth = static_cast<uint16_t>(r.nth * 10 + (word[n] - '0'));
  if (word[n] != '=') return false;
  const char* action = word + n + 1;
  uint8_t length = 0;
  while (action[length] != '\0') ++length;
  uint8_t a = 0;
  while (a < action_count && !same(action, action_names[a], length)) ++a;
  if (a == action_count) return false;
  r.action = static_cast<Action>(a);
  ++rule_count;
  return true;
}

uint32_t get_vector(uint8_t number) {
  dos::Registers r = {};
  r.ax = dos::ax(dos::fn_get_vector, number);
  dos::int21(r);
  return uint32_t{r.es} << 16 | r.bx;
}

void set_vector(uint8_t number, uint32_t vector) {
  dos::Registers r = {};
  r.ax = dos::ax(dos::fn_set_vector, number);
  r.ds = static_cast<uint16_t>(vector >> 16);
  r.dx = static_cast<uint16_t>(vector);
  dos::int21(r);
}

}  // namespace

// The caller's registers as hook.S saves and loads them.
extern "C" {
struct HookRegisters {
  uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
  uint16_t ds, es, flags;
} hook_regs;
uint32_t hook_old21;
uint8_t hook_answer;
}

namespace {

inline uint8_t ah() { return static_cast<uint8_t>(hook_regs.eax >> 8); }
inline uint8_t al() { return static_cast<uint8_t>(hook_regs.eax); }
inline uint16_t bx() { return static_cast<uint16_t>(hook_regs.ebx); }
inline uint16_t cx() { return static_cast<uint16_t>(hook_regs.ecx); }
inline void set_ax(uint16_t v) { hook_regs.eax = (hook_regs.eax & 0xFFFF0000u) | v; }

bool writable(uint16_t handle) { return handle < 32 && (write_handles & handle_bit(handle)) != 0; }

// Which of the calls a rule can name this one is; call_count for none.
Call classify() {
  switch (ah()) {
    case dos::fn_open: return (al() & 3) != 0 ? open_rw : open_r;
    case dos::fn_close: return writable(bx()) ? close_rw : call_count;
    case dos::fn_read: return writable(bx()) ? read_rw : bx() > 4 ? read_r : call_count;
    case dos::fn_write:
      if (bx() == dos::handle_stdout) return write_handles != 0 ? out_rw : out;
      return writable(bx()) ? write : call_count;
    case dos::fn_commit: return commit;
    case dos::fn_attributes: return al() == 1 ? set_attr : call_count;
    case dos::fn_file_time: return al() == 0 ? get_time : call_count;
    case dos::fn_ioctl: return al() == 0 && bx() > 4 ? ioctl : call_count;
    case dos::fn_seek: return writable(bx()) ? seek_rw : call_count;
    case dos::fn_disk_reset: return reset;
    default: return call_count;
  }
}

// The line for the calls of the install, up to its outcome.
bool start_line(Call c) {
  switch (c) {
    case open_r:
    case open_rw:
      note("open ");
      note_hex(al());
      note(" ");
      note_far_text(hook_regs.ds, static_cast<uint16_t>(hook_regs.edx));
      return true;
    case read_rw:
    case write:
      note(c == write ? "write " : "read ");
      note_number(bx());
      note(" ");
      note_number(cx());
      return true;
    case commit:
    case close_rw:
      note(c == commit ? "commit " : "close ");
      note_number(bx());
      return true;
    case reset: note("reset"); return true;
    case set_attr:
      note("set_attr ");
      note_hex(static_cast<uint8_t>(cx()));
      note(" ");
      note_far_text(hook_regs.ds, static_cast<uint16_t>(hook_regs.edx));
      return true;
    default: return false;
  }
}

// A rule's way with the call, noted.
Next act(const Rule& r, Call c, bool line) {
  if (!line) {
    note(call_names[c]);
    note(" #");
    note_number(counts[c]);
  }
  note(": ");
  note(action_names[r.action]);
  note(" by rule\r\n");
  switch (r.action) {
    case act_fail: set_ax(5); return fail;
    case act_share: set_ax(0x20); return fail;
    case act_short:
      if (cx() > 0) hook_regs.ecx = (hook_regs.ecx & 0xFFFF0000u) | (cx() - 1);
      return call_dos;
    case act_break: return raise_break;
    case act_other: later_date = true; return call_dos;
    case act_later: later_time = true; return call_dos;
    case act_gone: set_ax(2); return fail;
    case act_remote: remote_file = true; return call_dos;
    default: return raise_critical;
  }
}

}  // namespace

// A call noted whose outcome never came: the program ended inside it
// (int 23h), and the next call is its exit.
void not_done() {
  if (noting) note(": not done\r\n");
  noting = false;
}

extern "C" uint8_t hook_before() {
  not_done();
  if (ah() == dos::fn_set_vector && (al() == 0x23 || al() == 0x24)) {
    note("vector ");
    note_hex(al());
    note(" set\r\n");
    return pass;
  }
  const Call c = classify();
  if (c == call_count) return pass;
  ++counts[c];
  // open_rw counts as open too for the line; out, out_rw and read_r have none.
  const bool line = start_line(c);
  Next next = call_dos;
  for (uint8_t i = 0; i < rule_count; ++i) {
    const Rule& r = rules[i];
    if (r.call == c && (r.nth == 0 || r.nth == counts[c])) {
      next = act(r, c, line);
      if (next != call_dos && next != raise_break) return next;
      if (line) start_line(c);  // the outcome goes on a line of its own
      break;
    }
  }
  noting = line;
  noted_call = c;
  noted_mode = al();
  return next;
}

extern "C" void hook_after() {
  const bool carry = (hook_regs.flags & 1) != 0;
  const uint16_t ax = static_cast<uint16_t>(hook_regs.eax);
  if (later_date && !carry)
    hook_regs.edx = (hook_regs.edx & 0xFFFF0000u) | static_cast<uint16_t>(hook_regs.edx + 1);
  later_date = false;
  if (later_time && !carry)
    hook_regs.ecx = (hook_regs.ecx & 0xFFFF0000u) | static_cast<uint16_t>(hook_regs.ecx + 1);
  later_time = false;
  constexpr uint16_t remote_bit = 0x8000;
  if (remote_file && !carry) hook_regs.edx |= remote_bit;
  remote_file = false;
  if (!carry && (noted_call == open_r || noted_call == open_rw) && noting && ax < 32) {
    if ((noted_mode & 3) != 0)
      write_handles |= handle_bit(ax);
    else
      write_handles &= ~handle_bit(ax);
  }
  if (!carry && noting && noted_call == close_rw) write_handles &= ~handle_bit(bx());
  if (!noting) return;
  noting = false;
  note(": ");
  if (noted_call == reset) {
    note("ok");  // whatever the carry flag: 0Dh leaves it as it was
  } else if (carry) {
    note("error ");
    note_number(ax);
  } else if (noted_call == commit || noted_call == close_rw || noted_call == set_attr) {
    note("ok");
  } else {
    note_number(ax);
  }
  note("\r\n");
}

extern "C" uint8_t hook_critical() {
  note("int 24h raised: answer ");
  note_number(hook_answer);
  note("\r\n");
  if (hook_answer != 3) return call_dos;
  set_ax(0x53);
  return fail;
}

int main() {
  const uint16_t segment = dos::data_segment();
  const uint8_t length = *dos::psp_byte(dos::psp_command_tail);
  const uint8_t* p = dos::psp_byte(dos::psp_command_tail + 1);
  const uint8_t* end = p + length;
  p = dos::next_word(p, end, log_file, sizeof log_file);
  for (;;) {
    char word[40];
    p = dos::next_word(p, end, word, sizeof word);
    if (word[0] == '\0') {
      dos::write_text(dos::handle_stderr,
                      "usage: HOOK LOG.TXT [RULE...] -- PROGRAM [arguments]\r\n");
      dos::finish(exec_failed_status);
    }
    if (word[0] == '-' && word[1] == '-' && word[2] == '\0') break;
    if (!parse_rule(word)) {
      dos::write_text(dos::handle_stderr, "HOOK: bad rule ");
      dos::write_text(dos::handle_stderr, word);
      dos::write_text(dos::handle_stderr, "\r\n");
      dos::finish(exec_failed_status);
    }
  }
  p = dos::next_word(p, end, program, sizeof program);
  uint8_t n = 0;
  while (p < end && n < sizeof tail - 2) tail[1 + n++] = static_cast<char>(*p++);
  tail[0] = static_cast<char>(n);
  tail[1 + n] = '\r';

  dos::call(dos::ax(dos::fn_resize), 0x1000);  // give back what lies above our 64 KB
  const uint32_t vector23 = get_vector(0x23);
  const uint32_t vector24 = get_vector(0x24);
  hook_old21 = get_vector(0x21);
  set_vector(0x21, uint32_t{segment} << 16 | dos::offset_of(reinterpret_cast<void*>(hook_int21)));
  parameters = {0, dos::offset_of(tail), segment, dos::psp_fcb1, segment, dos::psp_fcb2, segment};
  const uint16_t exec_error = dos_exec(program, &parameters);
  set_vector(0x21, hook_old21);
  not_done();

  uint8_t code = exec_failed_status;
  if (exec_error != 0) {
    note("exec failed: error ");
    note_number(exec_error);
    note("\r\n");
  } else {
    note(get_vector(0x23) == vector23 && get_vector(0x24) == vector24
             ? "vectors 23 24 as before\r\n"
             : "vectors 23 24 left changed\r\n");
    const uint16_t status = static_cast<uint16_t>(dos::call(dos::ax(dos::fn_child_status)));
    code = static_cast<uint8_t>(status);
    note("exit ");
    note_number(code);
    note(" type ");
    note_number(status >> 8);
    note("\r\n");
  }
  const int32_t created = dos::call(dos::ax(dos::fn_create), 0, 0, dos::offset_of(log_file));
  if (created >= 0) {
    const uint16_t log = static_cast<uint16_t>(created);
    dos::call(dos::ax(dos::fn_write), log, log_used, dos::offset_of(log_buffer));
    dos::call(dos::ax(dos::fn_close), log);
  }
  dos::finish(code);
}
