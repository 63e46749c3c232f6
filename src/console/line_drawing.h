#pragma once

namespace quarl {

// The character that stands for a glyph in a terminal's line-drawing set (the DEC special
// graphics of the VT100, which a terminal takes after ESC ( 0 until ESC ( B, as curses draws
// lines through the alternate character set), or 0 when the set has none for it. Lines,
// corners, tees and crosses are drawn by their shape alone: a double line as the single one.
char line_drawing_character(char32_t glyph);

}  // namespace quarl
