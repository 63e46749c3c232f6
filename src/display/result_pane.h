#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cmdline/toggles.h"
#include "console/console.h"
#include "display/screen_layout.h"
#include "search/match_sink.h"

namespace quarl {

// The result pane (screen rows 6 to 24), where accepted lines scroll, and its pager.
//
// With paging off the pane holds the lines it is given back and draws them only when the
// screen is next looked at (a device's refresh, a wait for a key, the end) or written where
// they go: then the lines that would scroll off the pane before that moment are not drawn,
// the pane is scrolled past them at once, and only the lines that stay are drawn. The screen,
// the cursor, the colours, the console's use and the bells come out as drawing every line
// would leave them; a held line's bells ring when it is given.
class ResultPane final : private DeferredDrawing {
 public:
  enum class Drawing {
    deferred,   // as above
    immediate,  // every line drawn when it is given: for tests that hold the two together
  };

  explicit ResultPane(Console& con, const Toggles& toggles, Drawing drawing = Drawing::deferred)
      : con_(con), toggles_(toggles), deferring_(drawing == Drawing::deferred) {}
  // Draws what it still holds, so that the screen stays as if every line had been drawn.
  ~ResultPane() { con_.draw_held(); }
  ResultPane(const ResultPane&) = delete;
  ResultPane& operator=(const ResultPane&) = delete;

  // What showing a line left: the line, or the pager's prompt after it, waiting for keys.
  enum class Shown { line, prompt };

  // Shows a line as read, below its line-number line when line numbers are on, from where the
  // pane's output stood. Called with the status area active; returns with it active again,
  // unless the line leaves the cursor below the pane's row 16 with paging on: it then writes the
  // prompt "- more - " in green after it and returns Shown::prompt, the pane active and the
  // cursor after the prompt, where keys are waited for. The caller takes them there (after each
  // that keeps the prompt waiting, return_to_prompt), and after the key that ends the wait
  // begins the next page (next_page), unless a stop key stopped the run. The line's bytes need
  // to live only for the call. A CR just before the line's LF (where the line is a plain line's
  // raw bytes) is not shown: the line is shown as a read stores it.
  [[nodiscard]] Shown show_match(std::int64_t line_number, std::string_view line);
  // The pane active again and the cursor after the prompt, after a key taken at the prompt
  // (which may have drawn an indicator in the status area).
  void return_to_prompt() { return_to_cursor(); }
  // After the key that ended the wait at the prompt: the pane is cleared and begins again with
  // the line shown above the prompt (below its line-number line when line numbers are on now).
  // Returns with the status area active.
  void next_page(std::int64_t line_number, std::string_view line);
  // Shows accepted plain lines taken in bulk (see LineRuns), with the pager off, as show_match
  // shows them one after the other; called and returning as show_match is. Of lines that scroll
  // off the pane before they can be seen, only what they leave behind is kept: their bells,
  // rung now, and how far they take the pane's output.
  void show_matches(const LineRuns& runs);

  // In a run over several files: the lines shown from now on are of the file of this name, which
  // heads the first of them in magenta, on a row of its own, and each page after a prompt; every
  // byte of it is shown as its glyph. The name must stay valid until the next call; an empty one
  // heads nothing.
  void set_heading(std::string_view name);
  // Shows in red, on a row of its own, that a file or folder of a run over several files failed:
  // its name (every byte as its glyph), ": " and the reason. The pager counts its rows as a
  // line's, and a page after its prompt begins with it. Called and returning as show_match is.
  [[nodiscard]] Shown show_failure(std::string_view name, std::string_view reason);
  // After the key that ended the wait at the prompt after a failure: the next page begins with it.
  void next_page_with_failure(std::string_view name, std::string_view reason);

 private:
  // A line given and not yet drawn.
  struct HeldLine {
    std::int64_t line_number;
    std::uint32_t offset;  // of its bytes in held_bytes_
    std::uint32_t length;
    std::int64_t end_row;  // the pane row the cursor ends on, counted as below (row_)
    int end_column;
    std::uint8_t colour;  // the console's colour when it was given
    bool numbered;        // line numbers were on
  };
  static constexpr std::size_t held_lines_capacity = 64;
  static constexpr std::size_t held_bytes_capacity = 16 * 1024;

  static constexpr int pane_rows = pane_bottom - pane_top + 1;
  // The lines of a bulk that will still stand on the pane once all are given (each of them
  // takes a row at least, so there are no more of them than the pane has rows): where the
  // first of them starts, and the traces of each (see trace_shown_line), the last line's first.
  struct StayingLines {
    std::size_t run;
    std::size_t offset;  // in the run's bytes
    std::int64_t line_number;
    int column_before;  // where the line before them leaves the cursor
    std::size_t count;
    std::array<WriteTrace, pane_rows> traces;
  };

  void draw_deferred() override;
  bool holds_back() const;
  StayingLines lines_staying(const LineRuns& runs) const;
  void pass_lines_before(const LineRuns& runs, const StayingLines& staying);
  WriteTrace trace_shown_line(std::string_view line) const;
  int rows_taken(const WriteTrace& trace) const;
  void start_holding();
  bool hold(std::int64_t line_number, std::string_view given, const WriteTrace& trace);
  void hold_or_draw(std::int64_t line_number, std::string_view given, const WriteTrace& trace);
  void drop_lines_scrolled_off();
  void draw_line(std::int64_t line_number, std::string_view line, bool numbered);
  void write_line(std::string_view line);
  void write_line_number_line(std::int64_t line_number);
  void save_cursor();
  void return_to_cursor();
  void start_row();
  void draw_heading();
  void head_file_if_due();
  void write_failure(std::string_view name, std::string_view reason);
  void write_prompt(bool gap);
  void begin_page();

  Console& con_;
  const Toggles& toggles_;
  bool deferring_;
  // Every change of window puts the cursor at the window's top-left, so the pane keeps its own
  // output position, saved after every write into it; the first line goes to the top-left.
  // While lines are held it is where the drawn lines left it.
  int cursor_x_ = 1;
  int cursor_y_ = 1;
  // The last line shown ended without a line feed: the next line would be written over its row,
  // but a heading or a failure starts a row of its own below it.
  bool row_open_ = false;
  // The name of the file whose lines are shown, and whether it is still to head the first.
  std::string_view heading_;
  bool heading_due_ = false;

  // The held lines, oldest first, in a ring; their bytes one after the other from
  // held_bytes_[held_lines_[held_first_].offset] to held_bytes_used_.
  std::array<HeldLine, held_lines_capacity> held_lines_{};
  std::size_t held_first_ = 0;
  std::size_t held_count_ = 0;
  std::array<char, held_bytes_capacity> held_bytes_{};
  std::size_t held_bytes_used_ = 0;
  // Where the held lines take the cursor: rows counted from the pane's top as it stands drawn,
  // so that rows past its bottom are rows the pane will have scrolled by; and the column.
  std::int64_t row_ = 1;
  int column_ = 1;
  // Lines given, not held and not drawn since they scroll off before anyone can see them: the
  // pane is to be scrolled past them, to the row and column where the last of them ended.
  bool skipped_ = false;
  std::int64_t skipped_to_row_ = 0;
  int skipped_to_column_ = 1;
};

}  // namespace quarl
