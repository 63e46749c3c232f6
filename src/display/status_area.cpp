/*
 * Writes the status area's fields over what stands at fixed columns. Drawing a slot or the summary
 * selects the window first, while the counter, the First field and the elapsed time need it active
 * already. Clearing the exit area leaves another window active, so it comes after them.
 */
#include "display/status_area.h"

#include <charconv>

#include "console/console.h"
#include "display/screen_layout.h"

namespace quarl {
namespace {

constexpr int counter_column = 6;
constexpr int first_column = 32;
constexpr int last_column = 50;
constexpr int elapsed_column = 35;

// A count in decimal, as "%ld" writes it; this runs for every line scanned.
void write_number(Console& con, std::int64_t number) {
  // The longest 64-bit value takes 20 characters with its sign, so the conversion always fits and
  // its error code needs no check.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  con.write(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

}  // namespace

void draw_slot(Console& con, const IndicatorSlot& slot, bool on) {
  select_status_area(con);
  con.move_cursor(slot.column, 1);
  if (!on) {
    // As wide as the two-character slot texts, so nothing of them stays.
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
  // " Brk" leaves white in effect; the Last field and the elapsed time are written in light grey.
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

}  // namespace quarl
