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
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  con.conwrite(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

}  // namespace

void draw_slot(Console& con, const Slot& slot, bool on) {
  select_status_area(con);
  con.movecursor(slot.column, 1);
  if (!on) {
    con.conwrite("  ");
    return;
  }
  con.setcolour(slot.colour);
  con.conwrite(slot.text);
  con.setcolour(light_grey);
}

void show_line_counter(Console& con, std::int64_t lines_read) {
  con.movecursor(counter_column, 1);
  write_number(con, lines_read);
}

void show_first_field(Console& con, std::int64_t first_match) {
  con.movecursor(first_column, 1);
  con.conwrite("First=");
  write_number(con, first_match);
}

void show_summary(Console& con, std::int64_t matches, std::int64_t last_match,
                  bool stopped_by_key) {
  select_status_area(con);
  con.movecursor(1, 2);
  con.conwrite("\rQuarl :");
  con.setcolour(white);
  con.conwrite(" ");
  write_number(con, matches);
  con.conwrite(" ");
  con.setcolour(light_grey);
  con.conwrite("matches");
  if (stopped_by_key) {
    con.setcolour(white);
    con.conwrite(" Brk");
  }
  con.setcolour(light_grey);
  if (last_match != 0) {
    con.movecursor(last_column, 1);
    con.conwrite("Last=");
    write_number(con, last_match);
  }
}

void show_elapsed(Console& con, const char* time_text) {
  con.movecursor(elapsed_column, 2);
  con.conwrite(time_text);
}

void clear_exit_area(Console& con) {
  select_exit_area(con);
  con.clearwindow();
}

}  // namespace quarl
