/*
 * Writes the status area's two rows and readies the exit area, placing each piece by fixed columns
 * in the active window. The line counter, the First field, the elapsed time and the files' counts
 * select no window, so the status area must already be active when they are drawn. At the end of a
 * run the summary comes first, as it selects that window, then the elapsed time, whose length
 * limits how far left the files' counts may begin.
 */
#include "display/status_area.h"

#include <algorithm>
#include <charconv>

#include "console/console.h"
#include "display/screen_layout.h"
#include "platform/shown_text.h"

namespace quarl {
namespace {

constexpr int counter_column = 6;
constexpr int first_column = 32;
constexpr int last_column = 50;
constexpr int elapsed_column = 35;
constexpr int files_column = 61;
// The last column of row 2 that may be written: writing into column 80 of the status area's last
// row moves the cursor on, and the area would scroll.
constexpr int last_column_of_row_2 = screen_columns - 1;
// The widths on row 1 of the line counter (columns 6 to 15) and of the First and Last fields
// (columns 32 to 64).
constexpr int counter_width = 10;
constexpr int first_to_last_width = 33;

// A count in decimal, as "%ld" writes it; this runs for every line scanned.
void write_number(Console& con, std::int64_t number) {
  // A 64-bit value takes at most 20 characters with its sign, so the conversion cannot run out of
  // room and its error goes unchecked.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  con.write(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

// A count in decimal into text, returning its length.
std::size_t number_text(char* text, std::size_t size, std::int64_t number) {
  return static_cast<std::size_t>(std::to_chars(text, text + size, number).ptr - text);
}

// "Files=" the files read, then " Skip=" those passed over and " Fail=" those that failed, each
// only when not 0, written into text.
std::string_view files_text(char (&text)[96], std::int64_t read, std::int64_t passed_over,
                            std::int64_t failed) {
  // The labels take 18 characters and the three counts at most 60, so 96 is enough; copying a
  // label checks no bound of the buffer.
  std::size_t length = 0;
  const auto add = [&](std::string_view label, std::int64_t count) {
    label.copy(text + length, label.size());
    length += label.size();
    length += number_text(text + length, sizeof text - length, count);
  };
  add("Files=", read);
  if (passed_over > 0) add(" Skip=", passed_over);
  if (failed > 0) add(" Fail=", failed);
  return {text, length};
}

// The count must not exceed the literal's length, or the view would read past it; the largest
// asked for here is 33.
void write_blanks(Console& con, int count) {
  static constexpr char blanks[] = "                                        ";
  con.write(std::string_view(blanks, static_cast<std::size_t>(count)));
}

}  // namespace

void show_file_line(Console& con, std::int64_t number, std::int64_t listed, std::string_view name) {
  select_status_area(con);
  con.move_cursor(counter_column, 1);
  // The counter erases nothing when it writes, so a file counting from a small number again would
  // leave digits of the last file's count standing.
  write_blanks(con, counter_width);
  con.move_cursor(first_column, 1);
  write_blanks(con, first_to_last_width);
  con.move_cursor(1, 2);
  con.set_colour(red);
  con.write("\rfile:");
  con.set_colour(light_grey);
  con.clear_to_line_end();
  char count[64];
  std::size_t length = number_text(count, sizeof count, number);
  // A total below the file's own number is not shown: file 3 with 0 listed gives "3", with 12
  // listed "3 of 12".
  if (listed >= number) {
    constexpr std::string_view of = " of ";
    of.copy(count + length, of.size());
    length += of.size();
    length += number_text(count + length, sizeof count - length, listed);
  }
  con.write(std::string_view(count, length));
  con.write("  ");
  // After "3 of 12" and the two blanks the cursor is at column 15, which leaves 65 columns, 15 to
  // 79, for the name.
  const int room = last_column_of_row_2 - con.cursor_column() + 1;
  if (room <= 0) return;
  const std::size_t start =
      echoed_start_within(name, static_cast<std::size_t>(room), con.charset());
  con.write_glyphs(name.substr(start));
}

void clear_file_line(Console& con) {
  select_status_area(con);
  con.move_cursor(1, 2);
  con.clear_to_line_end();
}

void show_files_summary(Console& con, const RunTotals& run_totals, std::size_t elapsed_length) {
  const int after_elapsed =
      std::min(files_column, elapsed_column + static_cast<int>(elapsed_length) + 1);
  const auto room = static_cast<std::size_t>(last_column_of_row_2 - after_elapsed + 1);
  const std::int64_t failed = run_totals.not_opened + run_totals.not_read;
  char buffer[96];
  std::string_view text = files_text(buffer, run_totals.files_read, run_totals.passed_over, failed);
  // A time of 23 characters ends at column 57, so the counts may begin at 59 and have 21 columns:
  // "Files=12 Skip=3 Fail=1" needs 22 and loses its Skip part.
  if (text.size() > room) text = files_text(buffer, run_totals.files_read, 0, failed);
  if (text.size() > room) text = files_text(buffer, run_totals.files_read, 0, 0);
  // The 15 characters then left could begin as late as 65, so they stand at 61; a text of 20
  // begins at 60, to end at 79.
  const int fitting = last_column_of_row_2 + 1 - static_cast<int>(text.size());
  const int column = std::max(after_elapsed, std::min(files_column, fitting));
  con.move_cursor(column, 2);
  con.write(text.substr(0, static_cast<std::size_t>(last_column_of_row_2 - column + 1)));
}

void draw_slot(Console& con, const IndicatorSlot& slot, bool on) {
  // This moves the cursor out of any other window, so a caller waiting at the pager's prompt has
  // to go back to it afterwards.
  select_status_area(con);
  con.move_cursor(slot.column, 1);
  if (!on) {
    con.write("  ");
    return;
  }
  con.set_colour(slot.colour);
  con.write(slot.text);
  con.set_colour(light_grey);
}

void show_line_counter(Console& con, std::int64_t lines_read) {
  con.move_cursor(counter_column, 1);
  write_number(con, lines_read);
}

void show_first_field(Console& con, std::int64_t first_match) {
  con.move_cursor(first_column, 1);
  con.write("First=");
  write_number(con, first_match);
}

void show_summary(Console& con, std::int64_t matches, std::int64_t last_match,
                  bool stopped_by_key) {
  select_status_area(con);
  // Row 2 is not cleared here, so in a run over several files clear_file_line must come before, or
  // the end of the file's name would remain.
  con.move_cursor(1, 2);
  con.write("\rQuarl :");
  con.set_colour(white);
  con.write(" ");
  write_number(con, matches);
  con.write(" ");
  con.set_colour(light_grey);
  con.write("matches");
  if (stopped_by_key) {
    con.set_colour(white);
    con.write(" Brk");
  }
  con.set_colour(light_grey);
  if (last_match != 0) {
    con.move_cursor(last_column, 1);
    con.write("Last=");
    write_number(con, last_match);
  }
}

void show_elapsed(Console& con, const char* time_text) {
  con.move_cursor(elapsed_column, 2);
  con.write(time_text);
}

void clear_exit_area(Console& con) {
  select_exit_area(con);
  con.clear_window();
}

void widen_exit_area(Console& con) {
  con.set_window(1, pane_top, screen_columns, exit_bottom);
  // Rows count from the window's top: 24 - 6 + 1 is row 19 of the window, which is screen row 24.
  con.move_cursor(1, exit_top - pane_top + 1);
}

}  // namespace quarl
