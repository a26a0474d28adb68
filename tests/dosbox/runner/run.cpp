// RUN: runs a program with its standard error in a file, for the tests.
//
//   RUN [/O=FILE] ERR.TXT RC.TXT PROG.COM [arguments] > OUT.TXT < IN.TXT
//
// The DOSBox shell redirects standard output and input but not standard
// error. RUN makes handle 2 a copy of ERR.TXT, starts the program with
// EXEC (so standard output and input pass through), and writes the child's
// exit code and termination type to RC.TXT as "<code>\r\ntype=<type>\r\n".
// It exits with the child's code, or 253 when the program could not start.
// With /O=FILE, standard output is FILE opened for reading and writing as
// it is, at its start (not emptied), as a program that starts another with
// its own file for output can pass it.
#include <cstdint>

#include "platform/dos/dos.h"
#include "tests/dosbox/dos_test.h"

// Takes its arguments on the stack, whatever the calling convention of the
// rest of the program.
extern "C" [[gnu::regparm(0)]] uint16_t dos_exec(const char* program, void* parameters);

namespace {

constexpr uint8_t exec_failed_status = 253;

struct [[gnu::packed]] ExecParameters {
  uint16_t environment;  // 0: a copy of ours
  uint16_t tail_offset, tail_segment;
  uint16_t fcb1_offset, fcb1_segment;
  uint16_t fcb2_offset, fcb2_segment;
};

char error_file[80];
char rc_file[80];
char program[80];
char tail[130];  // length byte, text, CR
ExecParameters parameters;

void write_number(uint16_t handle, uint16_t value) {
  char digits[6];
  uint16_t n = sizeof digits - 1;
  digits[n] = '\0';
  do {
    digits[--n] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  dos::write_text(handle, digits + n);
}

}  // namespace

int main() {
  const uint16_t segment = dos::data_segment();
  const uint8_t length = *dos::psp_byte(dos::psp_command_tail);
  const uint8_t* p = dos::psp_byte(dos::psp_command_tail + 1);
  const uint8_t* end = p + length;
  p = dos::next_word(p, end, error_file, sizeof error_file);
  if (error_file[0] == '/' && error_file[1] == 'O' && error_file[2] == '=') {
    const int32_t out = dos::call(dos::ax(dos::fn_open, 2), 0, 0, dos::offset_of(error_file + 3));
    if (out < 0) {
      dos::write_text(dos::handle_stderr, "cannot open the output file\r\n");
      dos::finish(exec_failed_status);
    }
    dos::call(dos::ax(dos::fn_force_dup), static_cast<uint16_t>(out), dos::handle_stdout);
    dos::call(dos::ax(dos::fn_close), static_cast<uint16_t>(out));
    p = dos::next_word(p, end, error_file, sizeof error_file);
  }
  p = dos::next_word(p, end, rc_file, sizeof rc_file);
  p = dos::next_word(p, end, program, sizeof program);
  if (program[0] == '\0') {
    dos::write_text(dos::handle_stderr, "usage: RUN ERR.TXT RC.TXT PROG.COM [arguments]\r\n");
    dos::finish(exec_failed_status);
  }
  uint8_t n = 0;
  while (p < end && n < sizeof tail - 2) tail[1 + n++] = static_cast<char>(*p++);
  tail[0] = static_cast<char>(n);
  tail[1 + n] = '\r';

  // A .COM owns all memory; give back what lies above our 64 KB.
  dos::call(dos::ax(dos::fn_resize), 0x1000);

  const int32_t err = dos::call(dos::ax(dos::fn_create), 0, 0, dos::offset_of(error_file));
  if (err < 0) {
    dos::write_text(dos::handle_stderr, "cannot create the error file\r\n");
    dos::finish(exec_failed_status);
  }
  // handle 2 := the error file
  dos::call(dos::ax(dos::fn_force_dup), static_cast<uint16_t>(err), dos::handle_stderr);
  dos::call(dos::ax(dos::fn_close), static_cast<uint16_t>(err));

  parameters = {0, dos::offset_of(tail), segment, dos::psp_fcb1, segment, dos::psp_fcb2, segment};
  const uint16_t exec_error = dos_exec(program, &parameters);
  uint8_t code = exec_failed_status;
  uint8_t type = 0;
  if (exec_error != 0) {
    dos::write_text(dos::handle_stderr, "exec failed err=");
    write_number(dos::handle_stderr, exec_error);
    dos::write_text(dos::handle_stderr, "\r\n");
  } else {
    const uint16_t status = static_cast<uint16_t>(dos::call(dos::ax(dos::fn_child_status)));
    code = static_cast<uint8_t>(status);
    type = static_cast<uint8_t>(status >> 8);
  }

  const int32_t created = dos::call(dos::ax(dos::fn_create), 0, 0, dos::offset_of(rc_file));
  if (created >= 0) {
    const uint16_t rc = static_cast<uint16_t>(created);
    write_number(rc, code);
    dos::write_text(rc, "\r\ntype=");
    write_number(rc, type);
    dos::write_text(rc, "\r\n");
    dos::call(dos::ax(dos::fn_close), rc);
  }
  dos::finish(code);
}
