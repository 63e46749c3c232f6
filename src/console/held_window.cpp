/*
 * Keeps a window's writes as bytes in one flat buffer plus records in a ring, so that text which
 * scrolls off is dropped without being drawn. After start, each hold either lengthens the newest
 * record or adds one, then drops the oldest records whose last row has left the window. Both
 * stores are fixed in size, and hold returns false when either is full. What is left is read back
 * through write, oldest first.
 */
#include "console/held_window.h"

#include <cstring>

#include "platform/assertion.h"

namespace quarl {

void HeldWindow::start(const Window& window, Charset charset) {
  QUARL_ASSERT(window.on_screen() && window.full_width(),
               "HeldWindow::start: only a window as wide as the screen holds its writes");
  holding_ = true;
  window_ = window;
  charset_ = charset;
  scrolled_ = 0;
  drop_all();
}

void HeldWindow::drop_all() {
  first_ = 0;
  count_ = 0;
  bytes_used_ = 0;
}

bool HeldWindow::joins_last(std::string_view bytes, unsigned char colour, ControlBytes controls,
                            WindowPosition from) const {
  if (count_ == 0) return false;
  const Record& last = record(count_ - 1);
  return last.stays_on_row && last.to == from && last.colour == colour &&
         last.controls == controls &&
         (charset_ == Charset::cp437 || static_cast<unsigned char>(bytes[0]) < 0x80);
}

// The bytes of writes dropped go; those still held move to the front.
bool HeldWindow::make_room(std::size_t size) {
  if (bytes_used_ + size <= bytes_capacity) return true;
  // Dropped records leave their bytes at the front until the tail runs short. With 16000 bytes
  // used and the oldest record at 6000, a write of 1000 moves 10000 bytes down and then fits. With
  // no records, all the bytes go.
  const std::size_t from = count_ > 0 ? record(0).offset : bytes_used_;
  std::memmove(bytes_.data(), bytes_.data() + from, bytes_used_ - from);
  bytes_used_ -= from;
  for (std::size_t i = 0; i < count_; ++i)
    record(i).offset -= static_cast<std::uint32_t>(from);
  return bytes_used_ + size <= bytes_capacity;
}

bool HeldWindow::hold(std::string_view bytes, unsigned char colour, ControlBytes controls,
                      WindowPosition from, WindowPosition to, int scrolled) {
  QUARL_ASSERT(holding_ && !bytes.empty(), "HeldWindow::hold: a write, while holding");
  QUARL_ASSERT(scrolled >= 0 && to.y >= 1 && to.y <= window_.height(),
               "HeldWindow::hold: a write ends inside the window, which only scrolls up");
  const bool joins = joins_last(bytes, colour, controls, from);
  // A joining write needs no record of its own, so a full ring refuses only the others.
  if (!joins && count_ == writes_capacity) return false;
  if (!make_room(bytes.size())) return false;
  std::memcpy(bytes_.data() + bytes_used_, bytes.data(), bytes.size());
  scrolled_ += scrolled;
  const bool stays_on_row = scrolled == 0 && to.y == from.y;
  if (joins) {
    // The new bytes follow the last record's directly in bytes_, so a greater length takes them
    // in.
    Record& last = record(count_ - 1);
    last.length += static_cast<std::uint32_t>(bytes.size());
    last.to = to;
    last.scrolled_after = scrolled_;
    last.stays_on_row = stays_on_row;
  } else {
    record(count_++) = Record{static_cast<std::uint32_t>(bytes_used_),
                              static_cast<std::uint32_t>(bytes.size()),
                              from,
                              to,
                              scrolled_,
                              colour,
                              controls,
                              stays_on_row};
  }
  bytes_used_ += bytes.size();
  drop_scrolled_off();
  return true;
}

// Counted in lines of the window's text since the hold began (a window row plus the scrolls
// so far), the rows a write touched run from where it began to where it ended; the window
// shows the lines after scrolled_.
void HeldWindow::drop_scrolled_off() {
  while (count_ > 0) {
    const Record& oldest = record(0);
    if (oldest.scrolled_after + oldest.to.y > scrolled_) return;
    first_ = (first_ + 1) % writes_capacity;
    --count_;
  }
}

void HeldWindow::scroll_all_away() {
  QUARL_ASSERT(holding_, "HeldWindow::scroll_all_away: while holding");
  // Holding goes on and scrolled_ keeps its count, since later records are only compared with it.
  drop_all();
}

HeldWindow::Write HeldWindow::write(std::size_t index) const {
  QUARL_ASSERT(index < count_, "HeldWindow::write: a write held");
  const Record& held = record(index);
  // The view points into bytes_, so it holds only until the next hold, which may move the bytes.
  return Write{std::string_view(bytes_.data() + held.offset, held.length), held.from, held.colour,
               held.controls};
}

}  // namespace quarl
