#include "frame/scan_files.h"

#include <cstring>
#include <new>
#include <optional>

#include "console/console.h"
#include "display/result_pane.h"
#include "display/status_area.h"
#include "finish/footer.h"
#include "frame/line_steps.h"
#include "frame/scan_setup.h"
#include "platform/assertion.h"
#include "platform/standard_output.h"
#include "platform/stop_signal.h"
#include "platform/tick_clock.h"

namespace quarl {
namespace {

class FileLoop {
 public:
  FileLoop(Run& run, ScanSetup& setup, Console& con, StandardOutput* errors, ScanPath path)
      : run_(run), setup_(setup), con_(con), errors_(errors), path_(path) {
    QUARL_ASSERT(run.files.has_value(), "a run over several files lists them");
    QUARL_ASSERT(run.settings.quiet == (errors != nullptr), "failures go to the pane or errors");
  }

  FilesEnd scan_all(InputFiles::Next next);

 private:
  ScanEnd scan_each(InputFiles::Next next);
  std::optional<ScanEnd> take_turn(const InputFiles::Next& next);
  std::optional<ScanEnd> scan_file(std::string_view name);
  void begin_file(std::string_view name);
  void end_file(std::string_view name, ScanEnd end, const TickClock& clock);
  bool report(std::string_view name, std::string_view reason);
  bool show_failure(std::string_view name, std::string_view reason);
  void write_last_footer(bool stopped);
  void forget_files_opened_before_a_wait();

  Run& run_;
  ScanSetup& setup_;
  Console& con_;
  StandardOutput* errors_;
  ScanPath path_;
  bool footer_written_ = false;  // a file wrote its footer into the written file
  KeptFooter kept_;              // of the file read last, when it wrote none
  std::uint64_t key_waits_ = 0;  // of the console, when the files were last forgotten
};

// Memory for the listing, the names and a footer kept is taken between files: should it run out,
// the run ends there as at the end of the listing, its files whole.
FilesEnd FileLoop::scan_all(InputFiles::Next next) {
  FilesEnd result;
  try {
    result.end = scan_each(next);
  } catch (const std::bad_alloc&) {
    result.out_of_memory = true;
  }
  result.out_of_memory = result.out_of_memory || run_.files->ran_out_of_memory();
  write_last_footer(result.end == ScanEnd::stop_key);
  return result;
}

ScanEnd FileLoop::scan_each(InputFiles::Next next) {
  while (next.kind != InputFiles::Next::Kind::ended) {
    std::optional<ScanEnd> end = take_turn(next);
    // A stop signal while a big tree is listed ends the run as it would end the scan.
    if (!end && stop_signal() != 0) end = ScanEnd::stop_key;
    if (end) return *end;
    forget_files_opened_before_a_wait();
    run_.files->decide_with(run_.searches->in_force(), run_.searches->fitted());
    next = run_.files->open_next(run_.input, run_.file.writer, run_.run_totals);
  }
  return ScanEnd::input_ended;
}

// The files opened ahead were opened before their turn: after a wait for a key, in which the user
// may have changed them, they are opened again at their turn, as each would be without readers.
void FileLoop::forget_files_opened_before_a_wait() {
  if (con_.key_waits() == key_waits_) return;
  key_waits_ = con_.key_waits();
  run_.files->forget_opened();
}

// What comes next in the listing: why the run ended, when it did there. A path that gives no
// line, a failure or a file passed over, has a poll of its own as a line has, so that a stop key
// ends a long stretch of them before the next file is read.
std::optional<ScanEnd> FileLoop::take_turn(const InputFiles::Next& next) {
  switch (next.kind) {
    case InputFiles::Next::Kind::file:
      return scan_file(next.name);
    case InputFiles::Next::Kind::failed:
      ++run_.run_totals.not_opened;
      if (!report(next.name, std::strerror(next.error))) return ScanEnd::stop_key;
      return take_key_if_waiting(setup_.parts());
    case InputFiles::Next::Kind::passed_over:
      return take_key_if_waiting(setup_.parts());
    case InputFiles::Next::Kind::ended:
      break;
  }
  QUARL_ASSERT(false, "the listing's end is no turn");
  return ScanEnd::input_ended;
}

// The scan of one file, open in the run's input; why the run ended, when it did in this file. A
// file that gave no line (an empty one) is polled once at its end: a stop key taken there stops
// the run in it.
std::optional<ScanEnd> FileLoop::scan_file(std::string_view name) {
  const TickClock clock;
  begin_file(name);
  ScanEnd end = scan(setup_.parts(), path_);
  if (end == ScanEnd::input_ended && run_.totals.lines_read == 0)
    end = take_key_if_waiting(setup_.parts()).value_or(ScanEnd::input_ended);
  if (!run_.settings.quiet) setup_.pane().set_heading({});
  end_file(name, end, clock);
  if (run_.input.read_error() != 0) {
    ++run_.run_totals.not_read;
    if (!report(name, run_.input.read_failure())) return ScanEnd::stop_key;
  }
  if (end != ScanEnd::input_ended) return end;
  return std::nullopt;
}

void FileLoop::begin_file(std::string_view name) {
  run_.totals = Totals{};
  if (run_.settings.quiet) return;
  show_file_line(con_, run_.files->number(), run_.files->count(), name);
  setup_.pane().set_heading(name);
}

// A file with an accepted line, or the one a key stopped the run in, writes its footer now;
// another keeps it, to be written should no file write one.
void FileLoop::end_file(std::string_view name, ScanEnd end, const TickClock& clock) {
  run_.run_totals.matches += run_.totals.matches;
  ++run_.run_totals.files_read;
  const FooterFields fields =
      footer_fields(run_.settings, run_.toggles, run_.searches->in_force().units(), run_.totals,
                    name, end == ScanEnd::stop_key);
  const std::int32_t ticks = clock.ticks();
  if (run_.totals.matches == 0 && end == ScanEnd::input_ended) {
    kept_.keep(fields, ticks);
    return;
  }
  if (!footer_due(run_.settings, run_.toggles, run_.file)) return;
  write_footer(run_.file, fields, time_text_of(ticks));
  footer_written_ = true;
}

// So that every run leaves a footer: the last file read writes what a run over it alone would,
// and a run that read no file one for the value as typed, with nothing read (and B=1 when a key
// stopped it before it read one).
void FileLoop::write_last_footer(bool stopped) {
  if (footer_written_ || !footer_due(run_.settings, run_.toggles, run_.file)) return;
  footer_written_ = true;
  if (kept_.kept()) {
    kept_.write(run_.file);
    return;
  }
  const FooterFields fields =
      footer_fields(run_.settings, run_.toggles, run_.searches->in_force().units(), Totals{},
                    run_.files->value(), stopped);
  write_footer(run_.file, fields, time_text_of(run_.clock.ticks()));
}

// In the pane, where the pager's prompt may follow it: false when a stop key there stopped the
// run.
bool FileLoop::show_failure(std::string_view name, std::string_view reason) {
  ResultPane& pane = setup_.pane();
  if (pane.show_failure(name, reason) == ResultPane::Shown::line) return true;
  if (!setup_.keys().wait_at_prompt(pane)) return false;
  pane.next_page_with_failure(name, reason);
  return true;
}

// Names a failure where the user looks (the system's text of an errno, or a decompressor's
// account of a damaged stream): false when a stop key at the pager's prompt after it stopped the
// run.
bool FileLoop::report(std::string_view name, std::string_view reason) {
  if (errors_ == nullptr) return show_failure(name, reason);
  errors_->write("quarl: ");
  errors_->echo(name);
  errors_->write(": ");
  errors_->line(reason);
  errors_->flush();
  return true;
}

}  // namespace

FilesEnd scan_files(Run& run, InputFiles::Next next, ScanSetup& setup, Console& con,
                    StandardOutput* errors, ScanPath path) {
  FileLoop loop(run, setup, con, errors, path);
  return loop.scan_all(next);
}

}  // namespace quarl
