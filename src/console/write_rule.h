#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "platform/character_width.h"
#include "platform/charset.h"
#include "platform/control_bytes.h"
#include "platform/shown_text.h"

namespace quarl {

// Where a write leaves the cursor, and what it puts on its way: the console's one rule for it,
// followed alike by a write that draws each step and by a trace that only counts them.
//
// From column (from 1) in a window width columns wide, over text in charset, of whose bytes
// those that act as controls do so (see ControlBytes): CR goes to the left edge, LF one row
// down, BS one column left (not past the left edge, nothing erased), BEL rings, TAB (which acts
// in UTF-8 only) moves on to the next multiple of 8 columns, as far as the right edge, and
// writes nothing. Every other byte, or in UTF-8 every character, is put at the cursor: a run of
// glyphs fills the cursor's row as far as the right edge and goes on at the left edge of the
// next row; a wide character takes two cells, moving first to the next row when it does not
// fit in the row's last column (in a window one column wide it is put as a blank); a combining
// mark joins the character put just before it in the same text (with none, it stands on a
// blank of its own); a format character shows nothing. Writing into the last column moves the
// cursor on at once, so a row of exactly window width followed by LF leaves an empty row below
// it.
//
// A surface has glyphs(bytes, count, column), which puts count bytes' glyphs on the cursor's
// row from column, never past the right edge; character(character, cells, column); mark(mark),
// which joins the character put last; next_row(), for a wrap or a LF; and bell(). column is the
// cursor's, moved as the text goes.
template <typename Surface>
void follow_text(std::string_view text, int& column, int width, Charset charset,
                 ControlBytes controls, Surface& surface);

// What a write does to the cursor, found without drawing (see trace_write).
struct WriteTrace {
  int rows = 0;    // rows moved down: line feeds and wraps, the window's scrolls among them
  int column = 1;  // the column the cursor ends in
  int bells = 0;   // the BEL bytes that rang
};

// Where a write of bytes in charset takes the cursor from column (from 1) in a window width
// columns wide, by the very rule a write follows (follow_text); controls as for follow_text.
WriteTrace trace_write(std::string_view bytes, int column, int width, Charset charset,
                       ControlBytes controls = ControlBytes::console);

// The steps of follow_text, one at a time.
namespace write_steps {

template <typename Surface>
void act_on_control(char32_t control, int& column, int width, Surface& surface) {
  switch (control) {
    case control::carriage_return:
      column = 1;
      break;
    case control::line_feed:
      surface.next_row();
      break;
    case control::backspace:
      if (column > 1) --column;
      break;
    case control::tab:
      column = std::min(width, ((column - 1) / 8 + 1) * 8 + 1);
      break;
    default:
      surface.bell();
      break;
  }
}

// Puts a character of cells cells (1 or 2) at the cursor; past the right edge the cursor goes
// on to the next row at once.
template <typename Surface>
void put_character(char32_t character, int cells, int& column, int width, Surface& surface) {
  if (cells > width) {  // a wide character in a window one column wide
    character = U' ';
    cells = 1;
  }
  if (column + cells - 1 > width) {  // a wide character in the last column goes on below
    column = 1;
    surface.next_row();
  }
  surface.character(character, cells, column);
  column += cells;
  if (column > width) {
    column = 1;
    surface.next_row();
  }
}

// A run of glyphs, row by row.
template <typename Surface>
void put_glyphs(const char* bytes, std::size_t run, int& column, int width, Surface& surface) {
  while (run > 0) {
    const std::size_t part = std::min(run, static_cast<std::size_t>(width - column + 1));
    surface.glyphs(bytes, part, column);
    bytes += part;
    run -= part;
    column += static_cast<int>(part);
    if (column > width) {
      column = 1;
      surface.next_row();
    }
  }
}

}  // namespace write_steps

template <typename Surface>
void follow_text(std::string_view text, int& column, int width, Charset charset,
                 ControlBytes controls, Surface& surface) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  bool after_character = false;  // a mark here joins the character put just before it
  std::size_t at = 0;
  while (at < size) {
    // A control or, in UTF-8, a byte above 127 begins no run: no need to look further for one.
    const auto first = static_cast<unsigned char>(data[at]);
    const bool no_run =
        acts_as_control(first, charset, controls) || (charset == Charset::utf8 && first >= 0x80);
    const std::size_t run = no_run ? 0 : glyph_run(data + at, size - at, charset, controls);
    if (run > 0) after_character = true;
    write_steps::put_glyphs(data + at, run, column, width, surface);
    at += run;
    if (at == size) break;
    const ShownStep step = next_shown(data + at, size - at, charset, controls);
    at += step.length;
    if (step.control) {
      write_steps::act_on_control(step.character, column, width, surface);
      after_character = false;
      continue;
    }
    // A byte's glyph takes one cell, whatever the character it shows.
    const CharacterWidth shown_width =
        step.length == 1 ? CharacterWidth::narrow : character_width(step.character);
    switch (shown_width) {
      case CharacterWidth::unseen:
        break;
      case CharacterWidth::mark:
        if (!after_character) write_steps::put_character(U' ', 1, column, width, surface);
        surface.mark(step.character);
        after_character = true;
        break;
      case CharacterWidth::narrow:
      case CharacterWidth::wide:
        write_steps::put_character(step.character, shown_width == CharacterWidth::wide ? 2 : 1,
                                   column, width, surface);
        after_character = true;
        break;
    }
  }
}

}  // namespace quarl
