#pragma once

#include <cstdint>
#include <string_view>

#include "cmdline/toggles.h"
#include "console/console.h"
#include "search/match_sink.h"

namespace quarl {

class KeyHandler;

// The result pane (screen rows 6 to 24), where accepted lines scroll, and its pager. The pane
// writes every line it is given; the console draws only what of them still stands when the
// screen is looked at (see Console).
class ResultPane {
 public:
  ResultPane(Console& con, const Toggles& toggles, KeyHandler& keys)
      : con_(con), toggles_(toggles), keys_(keys) {}
  ResultPane(const ResultPane&) = delete;
  ResultPane& operator=(const ResultPane&) = delete;

  // Shows a line as read, below its line-number line when line numbers are on, from where the
  // pane's output stood. When the line leaves the cursor below the pane's row 16 and paging is
  // on, it writes the prompt "- more - " in green and waits: L, C, W and K act and the wait goes
  // on; any other key ends it, and the pane is cleared and begins again with the same line.
  // Called with the status area active; returns with it active again, or false at once when a
  // stop key at the prompt stopped the run. The line's bytes need to live only for the call.
  // A CR just before the line's LF (where the line is a plain line's raw bytes) is not shown:
  // the line is shown as a read stores it.
  [[nodiscard]] bool show_match(std::int64_t line_number, std::string_view line);
  // Shows accepted plain lines taken in bulk (see LineRuns), with the pager off, as show_match
  // shows them one after the other; called and returning as show_match is. Without line
  // numbers they go to the console together (Console::write_lines), which keeps of them only
  // what will stand.
  void show_matches(const LineRuns& runs);

 private:
  void draw_line(std::int64_t line_number, std::string_view line, bool numbered);
  void write_line(std::string_view line);
  void write_line_number_line(std::int64_t line_number);
  void save_cursor();
  void return_to_cursor();
  bool wait_at_prompt(std::int64_t line_number, std::string_view line);

  Console& con_;
  const Toggles& toggles_;
  KeyHandler& keys_;
  // Every change of window puts the cursor at the window's top-left, so the pane keeps its own
  // output position, saved after every write into it; the first line goes to the top-left.
  int cursor_x_ = 1;
  int cursor_y_ = 1;
};

}  // namespace quarl
