/*
 * Checks what a run writes at its end, byte for byte: the elapsed time, the date stamp, the footer
 * and the records before it. The footer tests fill in a Finished, open its output in a temporary
 * directory where they need one, then call finish(), which ends the run through finish_run and
 * returns the file's bytes. The clock is frozen, so the time in the footer is the same on every
 * machine.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "console/console.h"
#include "finish/elapsed.h"
#include "finish/finish_run.h"
#include "output/records.h"
#include "platform/dos_text_reader.h"
#include "platform/tick_clock.h"
#include "run_support.h"
#include "support/scripted_device.h"

namespace quarl {
namespace {

using run_test::read_file;
using run_test::read_file_if_there;
using run_test::TempDir;

TEST(Elapsed, TicksBecomeWholeSecondsAndMinutes) {
  struct Case {
    std::int32_t ticks;
    std::uint32_t minutes, seconds;
  };
  // The values fit 18.2 ticks a second, rounded down: 1091 ticks are 59.9 s and give 59, 1092 are
  // exactly 60 s. The largest count is about 117993606.98 s, so rounding to nearest would give 7
  // seconds instead of 6.
  const Case cases[] = {
      {0, 0, 0},
      {18, 0, 0},
      {19, 0, 1},
      {1091, 0, 59},
      {1092, 1, 0},
      {80000, 73, 15},
      {2147483647, 1966560, 6},
  };
  for (const Case& c : cases) {
    const ElapsedTime elapsed = elapsed_from_ticks(c.ticks);
    EXPECT_EQ(elapsed.minutes, c.minutes) << c.ticks;
    EXPECT_EQ(elapsed.seconds, c.seconds) << c.ticks;
  }
  EXPECT_EQ(TimeText({73, 15}).view(), "Scan took 73 min. 15 sec.");
  EXPECT_EQ(TimeText({4294967295u, 59}).view(), "Scan took 4294967295 min. 59 sec.");
}

// std::tm counts years from 1900 and months from 0. The weekday is stored as given, not worked
// out, so the caller must pass the one that belongs to the date (0 is Sunday).
std::tm moment(int year, int month, int day, int wday, int hour, int minute, int second) {
  std::tm when{};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_wday = wday;
  when.tm_hour = hour;
  when.tm_min = minute;
  when.tm_sec = second;
  return when;
}

TEST(DateStamp, HasZeroPaddedFields) {
  EXPECT_EQ(DateStamp(moment(2005, 3, 4, 5, 9, 7, 5)).text(), "Fri Mar 04 09:07:05 2005\n");
  EXPECT_EQ(DateStamp(moment(2026, 12, 14, 1, 23, 59, 58)).text(), "Mon Dec 14 23:59:58 2026\n");
  EXPECT_EQ(DateStamp(moment(1999, 1, 31, 0, 0, 0, 0)).text(), "Sun Jan 31 00:00:00 1999\n");
}

// The end of a run whose file is written to a temp file, ended by finish_run.
struct Finished {
  // The units are prepared here from the settings and toggles, so a test must set those before
  // this call. Without an output file the result is an empty string.
  std::string finish() {
    const SearchUnits units(settings, toggles.case_sensitive);
    const RunResult result{settings, toggles, units, totals, stopped_by_key};
    code = finish_run(result, file, input, clock, con);
    return read_file_if_there(path);
  }
  // A failed ASSERT leaves only this helper; the calling test goes on.
  void open_output(DosTextWriter::Mode mode = DosTextWriter::Mode::create) {
    ASSERT_TRUE(file.writer.open(path.c_str(), mode));
  }
  // Declaration order matters: path is built from dir, and con from device.
  TempDir dir;
  std::string path = dir.file("out");
  Settings settings;
  Toggles toggles;
  Totals totals;
  bool stopped_by_key = false;
  WrittenFile file;
  DosTextReader input;
  TickClock clock = TickClock::frozen(19);
  ScriptedDevice device;
  Console con{device};
  // No exit code yet, so a 0 seen later was set by finish().
  int code = -1;
};

const std::string rule = std::string(80, '\xC4');

TEST(Footer, BytesOfTheFooter) {
  Finished run;
  run.settings.create_output = true;
  run.settings.first_unit = "a_b";
  run.settings.second_unit = ",96";
  run.settings.input_name = "in.txt";
  run.settings.quiet = true;
  // Scanned, matches, files and E, in the footer's order; two of them are too large for 32 signed
  // bits.
  run.totals = {4000000000LL, 3, 2, 3999999999LL};
  run.toggles.line_numbers = true;
  run.toggles.whole_words = true;
  run.open_output();
  // Case sensitivity is off, so the unit a_b appears folded as "A_B".
  EXPECT_EQ(run.finish(),
            "\r\n\"A_B\" \",96\" I=in.txt S=4000000000 M=3 F=2 E=3999999999 Q=1 C=0 L=1 B=0 W=1 "
            "K=0\r\nQuarl 0.4 (c) 2026 The Quarl developers ... Scan took 0 min. 1 sec.\r\n" +
                rule + "\r\n");
  EXPECT_EQ(run.code, 0);
  EXPECT_FALSE(run.file.writer.is_open());
}

TEST(Footer, WithoutAClockHasNoVersionLine) {
  Finished run;
  // A negative tick count stands for no clock: the version line and the rule both drop out,
  // leaving an empty line.
  run.clock = TickClock::frozen(-1);
  run.toggles.capture_requested = true;
  run.toggles.case_sensitive = true;
  run.stopped_by_key = true;
  run.settings.input_name = "x";
  run.open_output();
  EXPECT_EQ(run.finish(), "\r\nI=x S=0 M=0 F=0 E=0 Q=0 C=1 L=0 B=1 W=0 K=1\r\n\r\n");
}

TEST(Footer, AnEmptyUnitIsQuotedAndAnAbsentOneIsNot) {
  Finished run;
  run.settings.append_output = true;
  run.settings.first_unit = "";
  run.settings.input_name = "";
  run.open_output();
  const std::string file = run.finish();
  // The first 23 bytes reach just past E=0. The second unit was never set, so no second pair of
  // quotes appears.
  EXPECT_EQ(file.substr(0, 23), "\r\n\"\" I= S=0 M=0 F=0 E=0");
}

TEST(Footer, NotDueWithoutAFileToWrite) {
  Finished run;
  run.toggles.capture_requested = true;  // but its opening failed: nothing is open
  EXPECT_EQ(run.finish(), "");
  EXPECT_EQ(run.code, 0);
}

TEST(Records, BannerHeaderAndRecords) {
  Finished run;
  run.open_output();
  DosTextWriter& out = run.file.writer;
  write_file_banner(out);
  write_appending_header_at(out, moment(2005, 3, 4, 5, 9, 7, 5));
  write_line_number_record(out, 12);
  // The literal is split because a hex escape would take the following b as another digit.
  write_match_record(out,
                     "a\xff"
                     "b\n");
  // finish() is not called here, so the test closes the file itself before reading it.
  out.close();
  EXPECT_EQ(read_file(run.path),
            "\r\n ,+'''+, Quarl 0.4 * (c) 2026 The Quarl developers\r\n"
            "        `+,.,+`  *  Free to use, copy and share\r\n\r\n"
            "\r\n** [Appending] ** QUARL Fri Mar 04 09:07:05 2005\r\n\r\n"
            "@line: 12\r\na\xff"
            "b\r\n");
}

}  // namespace
}  // namespace quarl
