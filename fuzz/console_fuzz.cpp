// libFuzzer target: the console model over any bytes, in code page 437 or UTF-8. The first byte
// of an input chooses the character set and whether the display takes the screen; the rest is a
// stream of operations (a window, a move, a write, an echoed write, lines written from the left
// edge, a clear, a scroll, a paint) with their bytes, given to a console that holds back what
// scrolls away and to one that draws every write at once. After every write the cursor must stand
// where trace_write said it would, with as many bells rung; after every operation the two consoles'
// cursors, bells and use must agree, and no half of a wide character may stand without its other
// half on the one that draws at once; at every paint and at the end their screens must agree; what
// the painter sends and the grid's text must be valid UTF-8 with no control byte but the ESC of the
// painter's own sequences (and the LF that ends each row of the text). Any breach aborts.
//
// Built with clang only, by -DQUARL_FUZZ=ON (see fuzz/CMakeLists.txt).

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/screen_painter.h"
#include "fuzz_support.h"
#include "platform/charset.h"
#include "support/scripted_device.h"

namespace quarl {
namespace {

using fuzz::fail;
using fuzz::Input;

// The active window as the console has it: set_window's rule, kept here to know its size.
struct ActiveWindow {
  int left = 1, top = 1, right = screen_columns, bottom = screen_rows;
  void set(int l, int t, int r, int b) {
    if (1 <= l && l <= r && r <= screen_columns && 1 <= t && t <= b && b <= screen_rows) {
      left = l;
      top = t;
      right = r;
      bottom = b;
    }
  }
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

void check_wide_halves(Console& con) {
  for (const auto& row : con.grid()) {
    for (int x = 0; x < screen_columns; ++x) {
      const bool left = row[x].part == CellPart::wide_left;
      const bool right = row[x].part == CellPart::wide_right;
      if (left && (x + 1 == screen_columns || row[x + 1].part != CellPart::wide_right))
        fail("the left half of a wide character without its right half");
      if (right && (x == 0 || row[x - 1].part != CellPart::wide_left))
        fail("the right half of a wide character without its left half");
    }
  }
}

void check_sent(std::string_view bytes, bool rows_end_in_lf) {
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Sequence sequence = decode_utf8(bytes.data() + at, bytes.size() - at);
    if (sequence.length == 0) fail("bytes for a terminal that are no valid UTF-8");
    const char32_t c = sequence.code_point;
    const bool allowed = c == 0x1B || (rows_end_in_lf && c == '\n');
    if ((c < 0x20 || (c >= 0x7F && c < 0xA0)) && !allowed) {
      fail("a control byte sent to a terminal");
    }
    at += sequence.length;
  }
}

void write_and_check(Console& con, ScriptedDevice& device, const ActiveWindow& window,
                     const std::string& bytes, Charset charset) {
  const int column = con.cursor_column(), row = con.cursor_row();
  const int bells = device.bells();
  const WriteTrace trace = trace_write(bytes, column, window.width(), charset);
  con.write(bytes);
  const int expected_row = std::min(row + trace.rows, window.height());
  if (con.cursor_column() != trace.column || con.cursor_row() != expected_row)
    fail("the write left the cursor elsewhere than its trace said");
  if (device.bells() - bells != trace.bells) fail("the write rang other bells than its trace");
}

// A console, and the device it rings and streams on.
struct Side {
  Side(CharsetChoice charset, Console::Drawing drawing) : con(device, charset, drawing) {}
  ScriptedDevice device;
  Console con;
};

void check_same_state(Side& lazy, Side& eager) {
  if (lazy.con.cursor_column() != eager.con.cursor_column() ||
      lazy.con.cursor_row() != eager.con.cursor_row())
    fail("the lazy console's cursor is not the eager one's");
  if (lazy.device.bells() != eager.device.bells())
    fail("the lazy console rang other bells than the eager one");
  if (lazy.con.used() != eager.con.used()) fail("the lazy console's use is not the eager one's");
}

void check_same_screen(Side& lazy, Side& eager) {
  if (!(lazy.con.grid() == eager.con.grid()))
    fail("the lazy console's screen is not the eager one's");
}

// Whole lines from the bytes, each ending in LF (one is added to the last when it has none).
std::string whole_lines(std::string bytes) {
  if (bytes.empty() || bytes.back() != '\n') bytes.push_back('\n');
  return bytes;
}

}  // namespace
}  // namespace quarl

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarl;
  Input in(data, size);
  // The first byte's lowest bit: UTF-8; the next: the display never takes the screen, so that
  // every write is also streamed to the device.
  const std::uint8_t first = in.byte();
  const bool utf8 = first % 2 == 1;
  const bool display = (first & 2) == 0;
  const Charset charset = utf8 ? Charset::utf8 : Charset::cp437;
  const CharsetChoice choice = utf8 ? CharsetChoice::utf8 : CharsetChoice::cp437;
  Side lazy(choice, Console::Drawing::lazy);
  Side eager(choice, Console::Drawing::eager);
  ScreenPainter painter;
  ActiveWindow window;
  for (Side* side : {&lazy, &eager})
    if (display) side->con.take_screen();
  while (!in.empty()) {
    const std::uint8_t op = in.byte() % 9;
    if (op == 0) {
      const int left = 1 + in.byte() % screen_columns, top = 1 + in.byte() % screen_rows;
      const int right = left + in.byte() % screen_columns, bottom = top + in.byte() % screen_rows;
      for (Side* side : {&lazy, &eager})
        side->con.set_window(left, top, right, bottom);
      window.set(left, top, right, bottom);
    } else if (op == 1) {
      const int x = 1 + in.byte() % screen_columns, y = 1 + in.byte() % screen_rows;
      for (Side* side : {&lazy, &eager})
        side->con.move_cursor(x, y);
    } else if (op == 2 || op == 3 || op == 8) {
      std::string bytes;
      for (int length = in.byte() % (op == 8 ? 250 : 96); length > 0 && !in.empty(); --length)
        bytes.push_back(static_cast<char>(in.byte()));
      if (op == 2) {
        write_and_check(lazy.con, lazy.device, window, bytes, charset);
        write_and_check(eager.con, eager.device, window, bytes, charset);
      } else if (op == 3) {
        for (Side* side : {&lazy, &eager})
          side->con.write_glyphs(bytes);
      } else {
        const std::string lines = whole_lines(bytes);
        for (Side* side : {&lazy, &eager})
          side->con.write_lines(lines);
      }
    } else if (op == 4) {
      for (Side* side : {&lazy, &eager})
        side->con.clear_window();
    } else if (op == 5) {
      for (Side* side : {&lazy, &eager})
        side->con.clear_to_line_end();
    } else if (op == 6) {
      const int rows = in.byte() % 30;
      for (Side* side : {&lazy, &eager})
        side->con.scroll_window(rows);
    } else {
      if (in.byte() % 4 == 0) painter.set_size(1 + in.byte() % 100, 1 + in.byte() % 30);
      check_sent(painter.paint(lazy.con.view()), false);
      check_same_screen(lazy, eager);
    }
    check_same_state(lazy, eager);
    check_wide_halves(eager.con);
  }
  check_same_screen(lazy, eager);
  if (lazy.device.streamed() != eager.device.streamed())
    fail("the lazy console streamed other bytes than the eager one");
  check_sent(grid_dump(lazy.con.grid()), true);
  return 0;
}
