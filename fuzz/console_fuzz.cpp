// libFuzzer target: the console model over any bytes, in code page 437 or UTF-8. The first byte
// of an input chooses the character set; the rest is a stream of operations (a window, a move,
// a write, an echoed write, a clear, a scroll, a paint) with their bytes. After every write the
// cursor must stand where trace_write said it would, with as many bells rung; after every
// operation no half of a wide character may stand without its other half; what the painter
// sends and the grid's text must be valid UTF-8 with no control byte but the ESC of the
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
struct Window {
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

void write_and_check(Console& con, ScriptedDevice& device, const Window& window,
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

}  // namespace
}  // namespace quarl

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarl;
  Input in(data, size);
  const bool utf8 = in.byte() % 2 == 1;
  const Charset charset = utf8 ? Charset::utf8 : Charset::cp437;
  ScriptedDevice device;
  Console con(device, utf8 ? CharsetChoice::utf8 : CharsetChoice::cp437);
  ScreenPainter painter;
  Window window;
  while (!in.empty()) {
    const std::uint8_t op = in.byte() % 8;
    if (op == 0) {
      const int left = 1 + in.byte() % screen_columns, top = 1 + in.byte() % screen_rows;
      const int right = left + in.byte() % screen_columns, bottom = top + in.byte() % screen_rows;
      con.set_window(left, top, right, bottom);
      window.set(left, top, right, bottom);
    } else if (op == 1) {
      con.move_cursor(1 + in.byte() % screen_columns, 1 + in.byte() % screen_rows);
    } else if (op == 2 || op == 3) {
      std::string bytes;
      for (int length = in.byte() % 96; length > 0 && !in.empty(); --length)
        bytes.push_back(static_cast<char>(in.byte()));
      if (op == 2) {
        write_and_check(con, device, window, bytes, charset);
      } else {
        con.write_glyphs(bytes);
      }
    } else if (op == 4) {
      con.clear_window();
    } else if (op == 5) {
      con.clear_to_line_end();
    } else if (op == 6) {
      con.scroll_window(in.byte() % 30);
    } else {
      if (in.byte() % 4 == 0) painter.set_size(1 + in.byte() % 100, 1 + in.byte() % 30);
      check_sent(painter.paint(con.view()), false);
    }
    check_wide_halves(con);
  }
  check_sent(grid_dump(con.grid()), true);
  return 0;
}
