#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/cell_grid.h"
#include "platform/charset.h"
#include "platform/shown_text.h"

namespace quarl {

// A cursor position inside a window, from 1, column first.
struct WindowPosition {
  int x;
  int y;
  bool operator==(const WindowPosition&) const = default;
};

// The writes that a window as wide as the screen holds back instead of drawing them: most text
// written into a scrolling window (the result pane's lines) scrolls away before anyone can see
// it. The console traces each write as it comes (where it leaves the cursor, how far it scrolls
// the window) and gives it here with its bytes; here it is kept, in a ring of fixed size, until
// the window has scrolled past the last row it touched, and then dropped. Drawing the window
// (Console::draw_writes_held) is drawing the writes still held, each from where it began, in
// its colour, over the window's cells as they were drawn.
//
// A write moves the cursor only down or along its row, and scrolls only its own window; every
// other change of the window's cells (a clear, a scroll, a write from another window that meets
// it) has the console draw what is held first. So a write dropped can never be seen again: the
// rows it drew on are gone, and so is each blank row its scrolls brought in, on which the
// cursor stood. Nor can the window's cells as they were before it, where it scrolled: the row
// its last scroll brought in has gone too, so the writes after it scroll the window by its
// height at least. Where no write dropped scrolled, the cells are still as drawn; either way the
// writes held, drawn over them, leave what every write drawn would.
class HeldWindow {
 public:
  // A write held: its bytes as the console got them, where the cursor stood when it began, its
  // colour, and which of its bytes act as controls.
  struct Write {
    std::string_view bytes;
    WindowPosition from;
    unsigned char colour;
    ControlBytes controls;
  };

  static constexpr std::size_t writes_capacity = 128;
  static constexpr std::size_t bytes_capacity = 16 * 1024;

  bool holding() const { return holding_; }
  // The window held (while holding).
  const Window& window() const { return window_; }
  // Starts holding the writes of window, a window as wide as the screen, whose text is in
  // charset, with nothing held and its cells as drawn.
  void start(const Window& window, Charset charset);
  // Holds nothing any more: what was held is drawn, or was never to be.
  void stop() { holding_ = false; }

  // Holds a write of bytes in colour that began at from, scrolled the window by scrolled rows
  // and left the cursor at to; false, holding nothing of it, when the ring has no room for it.
  // A write joins the last one held when that one left the cursor on the row it began on (as a
  // CR alone does) and this one goes on from there, in the same colour and with the same
  // controls, where the two drawn as one text draw what they draw one after the other (in
  // UTF-8: it begins with a byte below 128, which neither carries a mark nor ends a character
  // of the other). So the writes held stay as short as a line each, and drop out one by one.
  bool hold(std::string_view bytes, unsigned char colour, ControlBytes controls,
            WindowPosition from, WindowPosition to, int scrolled);
  // Everything the window shows now, and every write held, is to scroll away under the writes
  // that come next, before the screen is read: nothing is held.
  void scroll_all_away();

  // The writes held, oldest first.
  std::size_t count() const { return count_; }
  Write write(std::size_t index) const;

 private:
  struct Record {
    std::uint32_t offset;  // of its bytes in bytes_
    std::uint32_t length;
    WindowPosition from;
    WindowPosition to;
    // The window's scrolls since the hold began, when the write ended.
    std::int64_t scrolled_after;
    unsigned char colour;
    ControlBytes controls;
    bool stays_on_row;  // the cursor ended on the row it began on, and nothing scrolled
  };

  Record& record(std::size_t index) { return records_[(first_ + index) % writes_capacity]; }
  const Record& record(std::size_t index) const {
    return records_[(first_ + index) % writes_capacity];
  }
  bool joins_last(std::string_view bytes, unsigned char colour, ControlBytes controls,
                  WindowPosition from) const;
  bool make_room(std::size_t size);
  void drop_scrolled_off();
  void drop_all();

  bool holding_ = false;
  Window window_;
  Charset charset_ = Charset::cp437;
  // The window's scrolls since the hold began.
  std::int64_t scrolled_ = 0;
  // The records in a ring, oldest first; their bytes one after the other in bytes_, from the
  // oldest's offset to bytes_used_.
  std::array<Record, writes_capacity> records_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  std::array<char, bytes_capacity> bytes_{};
  std::size_t bytes_used_ = 0;
};

}  // namespace quarl
