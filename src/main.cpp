#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "cmdline/exit_codes.h"
#include "console/console.h"
#include "console/headless_device.h"
#include "console/terminal_device.h"
#include "console/terminal_signals.h"
#include "frame/run.h"
#include "platform/charset.h"
#include "platform/memory_reserve.h"
#include "platform/standard_descriptors.h"
#include "platform/standard_output.h"
#include "platform/stop_signal.h"
#include "platform/terminal_charset.h"

namespace {

// The console is the controlling terminal, whatever standard output is; without one (cron, CI,
// setsid), or on one that cannot draw the display (TERM unset or dumb), the grid is kept in
// memory.
std::unique_ptr<quarl::ConsoleDevice> open_console(quarl::StandardOutput& out,
                                                   const quarl::TerminalCharset& charset) {
  const char* term = std::getenv("TERM");
  if (!quarl::terminal_can_draw(term)) return std::make_unique<quarl::HeadlessDevice>(out);
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return std::make_unique<quarl::HeadlessDevice>(out);
  quarl::install_terminal_signal_handlers();
  quarl::TerminalDeviceOptions options =
      quarl::terminal_options_from(term, std::getenv("ESCDELAY"), std::getenv("NO_COLOR"));
  options.job_control = true;
  options.terminal_charset = &charset;
  return std::make_unique<quarl::TerminalDevice>(tty, options);  // tty stays open to the end
}

int run_main(int argc, char** argv) {
  quarl::install_stop_signal_handlers();
  // An output file that is a pipe whose reader has gone fails its writes with EPIPE instead of
  // killing the program: the run ends with its footer, the terminal gets its settings back, and
  // the lost records are reported.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file that reaches the size limit of `ulimit -f` fails its writes with EFBIG.
  std::signal(SIGXFSZ, SIG_IGN);
  // The locale's character set tells how the text is shown (with QUARL_CHARSET) and what the
  // terminal shows it in.
  const std::string codeset = quarl::locale_codeset();
  const quarl::CharsetChoice charset =
      quarl::charset_choice(std::getenv("QUARL_CHARSET"), codeset.c_str());
  const quarl::TerminalCharset terminal_charset(codeset.c_str());
  quarl::StandardOutput out(STDOUT_FILENO);
  out.use_terminal_charset(terminal_charset);
  // What a message echoes is shown as the console shows text before the input is read.
  out.show_echoes_in(quarl::charset_before_text(charset));
  std::unique_ptr<quarl::ConsoleDevice> device = open_console(out, terminal_charset);
  quarl::Console con(*device, charset);
  try {
    return quarl::run_quarl(argc, argv, con, out);
  } catch (...) {
    device.reset();  // the terminal gets its settings back before the program dies
    throw;
  }
}

// Memory ran out before the console could be had, or while its last screen was written: the
// message goes straight to standard output, as the console's dump would.
int not_enough_memory() {
  constexpr std::string_view message = "\n Error: Not enough memory\n";
  (void)!::write(STDOUT_FILENO, message.data(), message.size());
  return quarl::exit_out_of_memory;
}

}  // namespace

int main(int argc, char** argv) {
  // First of all, so that the terminal the console opens is never taken for a standard stream.
  quarl::open_closed_standard_descriptors();
  if (!quarl::keep_memory_for_running_out()) return not_enough_memory();
  try {
    return run_main(argc, argv);
  } catch (const std::bad_alloc&) {
    return not_enough_memory();
  }
}
