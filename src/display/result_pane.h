#pragma once

#include <cstdint>
#include <string_view>

#include "cmdline/toggles.h"
#include "console/console.h"
#include "search/match_sink.h"

namespace quarl {

// The result pane (screen rows 6 to 24), where accepted lines scroll, and its pager. The pane
// writes every line it is given; the console draws only what of them still stands when the
// screen is looked at (see Console).
class ResultPane {
 public:
  ResultPane(Console& con, const Toggles& toggles) : con_(con), toggles_(toggles) {}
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
  // shows them one after the other; called and returning as show_match is. They go to the
  // console together (Console::write_lines), which keeps of them only what will stand.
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
  // Every change of window puts the cursor at the window's top-left, so the pane keeps its own
  // output position, saved after every write into it; the first line goes to the top-left.
  int cursor_x_ = 1;
  int cursor_y_ = 1;
  // The last line shown ended without a line feed: the next line would be written over its row,
  // but a heading or a failure starts a row of its own below it.
  bool row_open_ = false;
  // The name of the file whose lines are shown, and whether it is still to head the first.
  std::string_view heading_;
  bool heading_due_ = false;
};

}  // namespace quarl
