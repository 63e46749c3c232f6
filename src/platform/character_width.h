#pragma once

namespace quarl {

// How a Unicode character takes cells on a terminal's screen, as a UTF-8 terminal shows it.
enum class CharacterWidth : unsigned char {
  unseen,  // no cell and nothing shown: a format character (a zero width space, a joiner, a
           // direction mark or override), which is never sent to a terminal either
  mark,    // no cell of its own: a combining mark, shown with the character before it
  narrow,  // one cell
  wide,    // two cells: East Asian wide and fullwidth characters, most emoji
};

// The width of a character (a Unicode code point that is no control): from the Unicode
// Character Database, East Asian wide and fullwidth characters two cells, nonspacing and
// enclosing marks and the Hangul vowel and final consonant jamo none (they join the character
// before them), format characters but the soft hyphen nothing, every other character one cell.
CharacterWidth character_width(char32_t character);

}  // namespace quarl
