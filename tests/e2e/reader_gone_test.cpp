// Standard output whose reader has gone (the next program of the pipe has ended, as `head -1`
// does): the program ends at once and says nothing, with 141 (128 + SIGPIPE), as the programs
// of a pipe end; every file it wrote is whole and closed. (A named file whose reader has gone is
// a failed file, with its message and code 8: write_errors_test.cpp.)

#include <signal.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "input_fifo.h"
#include "run_program.h"

namespace quarl::e2e {
namespace {

constexpr int reader_gone = 128 + SIGPIPE;

RunResult run_with_reader_gone(const TempDir& dir, const std::vector<std::string>& args) {
  StartOptions options;
  options.standard_output_reader_gone = true;
  return StartedProgram(args, dir.path(), options).wait();
}

// Every road to standard output: the full usage, the short one, a message and the final screen
// of a run without a terminal, and the records of /O- and /A-, quiet or not (the final screen
// then goes to standard error, and says nothing of the records lost).
TEST(ReaderGone, EveryRoadToStandardOutputEndsQuietlyWith141) {
  struct Case {
    std::vector<std::string> args;
    const char* written;  // a file the run wrote, which is whole; empty for none
  };
  const Case cases[] = {
      {{"--help"}, ""},
      {{"--version"}, ""},
      {{"/Scat"}, ""},
      {{"/Scat", "/Imissing"}, ""},
      {{"/Scat", "/Iin.txt", "/O-", "/Q"}, ""},
      {{"/Scat", "/Iin.txt", "/A-", "/Q"}, ""},
      {{"/Scat", "/Iin.txt", "/O-"}, ""},
      {{"/Scat", "/Iin.txt", "/Oout.txt"}, "out.txt"},
      {{"/Scat", "/Iin.txt", "/K"}, "quarl.cap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.args));
    TempDir dir;
    dir.write("in.txt", cat_lines(1, 3000, "\r\n"));
    const RunResult r = run_with_reader_gone(dir, c.args);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, reader_gone);
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("standard output"), std::string::npos) << r.err;
    if (*c.written != '\0') {
      EXPECT_EQ(totals(dir.read(c.written)),
                "I=in.txt S=3000 M=3000 F=1 E=3000 Q=0 C=0 L=0 B=0 W=0 K=" +
                    std::string(c.args.back() == "/K" ? "1" : "0"));
    }
  }
}

// A run whose records find no reader stops at once, as it would if SIGPIPE killed it: fed by a
// FIFO that never ends, it ends by itself at the first wait that hands its records on.
TEST(ReaderGone, RunEndsAtOnceThoughItsInputGoesOn) {
  for (const char* quiet : {"/Q", ""}) {
    SCOPED_TRACE(*quiet ? "quiet" : "display");
    TempDir dir;
    InputFifo input(dir.file("in.fifo"));
    StartOptions options;
    options.standard_output_reader_gone = true;
    std::vector<std::string> args = {"/Shit", "/Iin.fifo", "/O-"};
    if (*quiet) args.push_back(quiet);
    StartedProgram program(args, dir.path(), options);
    ASSERT_TRUE(input.open_when_read());
    EXPECT_TRUE(input.feed_lines_until([&] { return process_ended(program.pid()); }));
    const RunResult r = program.wait();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, reader_gone);
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace quarl::e2e
