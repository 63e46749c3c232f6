#pragma once

#include <cstdint>
#include <string_view>

#include "cmdline/toggles.h"

namespace quarl {

class Console;
class KeyHandler;

// The result pane (screen rows 6 to 24), where accepted lines scroll, and its pager.
class ResultPane {
 public:
  ResultPane(Console& con, const Toggles& toggles, KeyHandler& keys)
      : con_(con), toggles_(toggles), keys_(keys) {}

  // Shows a line as read, below its line-number line when line numbers are on, from where the
  // pane's output stood. When the line leaves the cursor below the pane's row 16 and paging is
  // on, it writes the prompt "- more - " in green and waits: L, C, W and K act and the wait goes
  // on; any other key ends it, and the pane is cleared and begins again with the same line.
  // Called with the status area active; returns with it active again, or false at once when a
  // stop key at the prompt stopped the run.
  [[nodiscard]] bool showmatch(std::int64_t line_number, std::string_view line);

 private:
  void write_line_number_line(std::int64_t line_number);
  void save_cursor();
  void return_to_cursor();
  bool wait_at_prompt(std::int64_t line_number, std::string_view line);

  Console& con_;
  const Toggles& toggles_;
  KeyHandler& keys_;
  // Every change of window puts the cursor at the window's top-left, so the pane keeps its own
  // output position, saved after every write into it. Both 0 at the start: outside the pane,
  // so the first line goes to its top-left corner.
  int cursor_x_ = 0;
  int cursor_y_ = 0;
};

}  // namespace quarl
