#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/charset.h"
#include "platform/printf_attribute.h"

namespace quarl {

class TerminalCharset;

// The program's standard output: the banner, the usage text and the messages, byte for byte.
// On a terminal, code page 437 bytes above 127 are shown as their glyphs, in UTF-8 or in the
// terminal's own character set (see use_terminal_charset); to a pipe or a file every byte goes
// unchanged. Output is buffered until flush().
class StandardOutput {
 public:
  // Bytes kept from the start: enough for any message and the console's final screen (in
  // UTF-8, up to 13 bytes a cell), so that writing them after a flush takes no memory (they are
  // written when memory has run out too).
  static constexpr std::size_t reserved_size = 32 * 1024;

  // Writes to the file descriptor fd.
  explicit StandardOutput(int fd);
  // Keeps everything in memory, for tests: captured() returns it.
  StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;
  ~StandardOutput() { flush(); }

  // The line write: text, then one LF.
  void line(std::string_view text);
  // The formatted write, in the manner of printf; adds nothing.
  void format(const char* format, ...) QUARL_PRINTF(2, 3);
  // Text as the program's own bytes (code page 437 rule above).
  void write(std::string_view text);
  // Text that is already UTF-8 (the console's final screen), passed on unchanged, but to a
  // terminal whose character set is another, where it is shown in that set.
  void write_raw(std::string_view bytes);
  // Text the program echoes (an argument, a file name): on a terminal it is shown in the
  // character set echoes are shown in (see show_echoes_in), every byte that is no character of
  // it as its code page 437 glyph, the control bytes 0-31 and 127 too, so that an escape
  // sequence in an argument can neither set the terminal's title nor reach its clipboard, and a
  // CR, LF or BS cannot move the cursor; to a pipe or a file it goes unchanged.
  void echo(std::string_view text);
  // The character set echoed text is read in from now on, as the console shows text: code page
  // 437 (at first), a glyph a byte, or UTF-8, where a valid sequence is the character typed.
  void show_echoes_in(Charset charset) { echo_charset_ = charset; }
  // The character set a terminal shows text in (the locale's), which stays the caller's and
  // must outlive the output; UTF-8 until this is called.
  void use_terminal_charset(const TerminalCharset& terminal) { terminal_ = &terminal; }
  // Shows text and echoes in the character sets that other does (another stream of the program:
  // standard error beside standard output).
  void show_as(const StandardOutput& other) {
    echo_charset_ = other.echo_charset_;
    terminal_ = other.terminal_;
  }
  // A message whose format holds one %s and no other conversion (nor %%): the text around it
  // as write() writes it, echoed in place of the %s.
  void format_echoing(const char* format, std::string_view echoed);

  // A word to the user where a habit from other programs fails (a blank after a switch's
  // letter): on standard error, and only when that is a terminal, so that what scripts read
  // stays as it always was. A format with one %s (and no other conversion), the echoed text in
  // its place shown as echo() shows it on a terminal; written at the next flush, after the
  // output. Kept in memory when capturing (captured_hints()).
  void hint_echoing(const char* format, std::string_view echoed);
  void hint(std::string_view text);

  // Hands everything buffered to the file. A write that fails (a full disk, /dev/full) loses the
  // rest of it; the first failure is noted on standard error. A pipe whose reader has gone is
  // noted nowhere (see reader_gone): nobody is there to read it.
  void flush();
  // From now on the output goes to fd (standard error, when standard output carries the records
  // of the run); what is buffered goes first to the descriptor it was written for. An output
  // kept in memory for tests keeps everything in memory.
  void send_to(int fd);
  // True when the descriptor the output was made for is a regular file, a pipe or a socket:
  // standard output redirected to where its bytes are kept or read (not a terminal, not
  // /dev/null). False when capturing.
  bool redirected() const { return redirected_; }
  // True once a byte was written to the descriptor the output was made for.
  bool wrote_anything() const { return wrote_anything_; }
  // True once a write to standard output has failed: the program must not end with success.
  bool failed() const { return failed_; }
  // True once a write failed because the output's reader has gone (EPIPE): the program ends
  // quietly, as SIGPIPE would end it.
  bool reader_gone() const { return reader_gone_; }
  const std::string& captured() const { return pending_; }
  const std::string& captured_hints() const { return hints_; }

 private:
  void write_pending();
  void write_hints();

  int fd_ = -1;
  bool to_terminal_ = false;
  bool capturing_ = false;
  bool failed_ = false;
  bool reader_gone_ = false;
  int first_fd_ = -1;  // the descriptor the output was made for, before send_to
  bool redirected_ = false;
  bool wrote_anything_ = false;
  bool hints_shown_ = false;  // standard error is a terminal
  Charset echo_charset_ = Charset::cp437;
  const TerminalCharset* terminal_ = nullptr;  // null for UTF-8
  std::string pending_;
  std::string hints_;
};

}  // namespace quarl
