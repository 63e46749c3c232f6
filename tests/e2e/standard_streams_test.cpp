// "-" for the standard streams, without a terminal: /I- reads standard input, /O- and /A- write
// the records to standard output, the same bytes a file would get, and nothing else goes there
// (the console's final screen and messages go to standard error). A closed standard stream is
// a file of its own (/dev/null) from the start: standard input reads as empty, standard output
// takes no records.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "run_program.h"

namespace quarl::e2e {
namespace {

using Args = std::vector<std::string>;

const std::string input_text = "a cat\r\ndog\r\ncat b\r\n";
const std::string records = "a cat\r\ncat b\r\n";

RunResult run_with(const Args& args, const TempDir& dir, const StartOptions& options,
                   int timeout_seconds = default_run_timeout_seconds) {
  return StartedProgram(args, dir.path(), options).wait(timeout_seconds);
}

StartOptions producing(const std::string& bytes) {
  StartOptions options;
  options.input = bytes;
  return options;
}

// The status area of the final screen of a run over input_text: three lines, two matches.
const std::string status_row1 = "line:3" + std::string(25, ' ') + "First=1           Last=3";
const std::string status_row2 = "Quarl : 2 matches                 <elapsed>";

// A producer's lines through the program to a consumer, quiet or with the display: standard
// output holds exactly what an output file would, the footer names the input "-" as typed, and
// the final screen (with "-" in the command row) goes to standard error.
TEST(StandardStreams, PipeInAndPipeOut) {
  for (const bool quiet : {true, false}) {
    SCOPED_TRACE(quiet ? "quiet" : "display");
    TempDir dir;
    const RunResult r =
        run_with(maybe_quiet({"/Scat", "/I-", "/O-"}, quiet), dir, producing(input_text));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(mask_run_texts(r.out),
              file_banner() + records + footer({"CAT"}, {"-", 3, 2, 1, 3, quiet ? 1 : 0}));
    const std::string screen =
        final_screen_dump("/I- /S1\"CAT\" /O-", status_row1, status_row2, {"a cat", "cat b"});
    EXPECT_EQ(mask_elapsed(r.err), quiet ? "" : screen);
    EXPECT_TRUE(dir.names().empty());
  }
}

// Many lines through both pipes: every record arrives, in order.
TEST(StandardStreams, ManyLinesThroughBothPipes) {
  TempDir dir;
  const std::string lines = cat_lines(1, 200000, "\r\n");
  const RunResult r = run_with({"/Scat", "/I-", "/O-", "/Q"}, dir, producing(lines), 60);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(mask_run_texts(r.out),
            file_banner() + lines + footer({"CAT"}, {"-", 200000, 200000, 1, 200000, 1}));
}

// /A- writes what an append file gets: the appending header instead of the banner; with /O as
// well, both, as /O and /A naming one file give (the later name counts for both).
TEST(StandardStreams, AppendToStandardOutput) {
  struct Row {
    Args args;
    std::string head;
  };
  for (const Row& row :
       {Row{{"/Scat", "/Iin.txt", "/A-", "/Q"}, appending_header()},
        Row{{"/Scat", "/Iin.txt", "/O-", "/A-", "/Q"}, file_banner() + appending_header()},
        Row{{"/Scat", "/Iin.txt", "/Oout.txt", "/A-", "/Q"}, file_banner() + appending_header()}}) {
    SCOPED_TRACE(describe(row.args));
    TempDir dir;
    dir.write("in.txt", input_text);
    const RunResult r = run_program(row.args, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(mask_run_texts(r.out),
              row.head + records + footer({"CAT"}, {"in.txt", 3, 2, 1, 3, 1}));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.txt"});
  }
}

// With the records on standard output, a message goes to standard error with the console's
// screen: standard output stays empty for the next program of the pipe.
TEST(StandardStreams, MessagesGoToStandardError) {
  struct Row {
    Args args;
    int code;
    std::string err;
  };
  for (const Row& row :
       {Row{{"/Scat", "/Imissing.txt", "/O-"}, 5, input_not_found_dump("missing.txt")},
        Row{{"/Scat", "/Imissing.txt", "/A-", "/Q"}, 5, input_not_found_dump("missing.txt")}}) {
    SCOPED_TRACE(describe(row.args));
    TempDir dir;
    const RunResult r = run_program(row.args, dir.path());
    EXPECT_EQ(r.exit_code, row.code);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, row.err);
  }
}

// Standard input closed when the program starts reads as empty, by "-" and by /dev/stdin alike,
// as a pipe whose writer has closed does: the terminal or a file the program opens later never
// stands in for it. Standard input from /dev/null is the same.
TEST(StandardStreams, ClosedStandardInputReadsAsEmpty) {
  for (const std::string input : {"-", "/dev/stdin"}) {
    for (const bool closed : {true, false}) {
      SCOPED_TRACE(input + (closed ? ", closed" : ", /dev/null"));
      TempDir dir;
      StartOptions options;
      options.close_standard_input = closed;
      const RunResult r = run_with({"/Scat", "/I" + input, "/Oout.txt", "/Q"}, dir, options);
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(mask_run_texts(dir.read("out.txt")),
                file_banner() + footer({"CAT"}, {input, 0, 0, 0, 0, 1}));
    }
  }
}

// Standard output that cannot take the records: closed when the program starts, it is refused
// as an output file that cannot be created is (the message on standard error); a full one (a
// failed write) is reported at the end.
TEST(StandardStreams, StandardOutputThatCannotTakeTheRecords) {
  for (const bool append : {false, true}) {
    SCOPED_TRACE(append ? "/A-" : "/O-");
    TempDir dir;
    dir.write("in.txt", input_text);
    StartOptions options;
    options.close_standard_output = true;
    const RunResult r = run_with({"/Scat", "/Iin.txt", append ? "/A-" : "/O-", "/Q"}, dir, options);
    EXPECT_EQ(r.exit_code, append ? 7 : 6);
    EXPECT_EQ(r.err, cant_create_dump("-"));
  }
  TempDir dir;
  dir.write("in.txt", input_text);
  StartOptions full;
  full.standard_output = "/dev/full";
  const RunResult r = run_with({"/Scat", "/Iin.txt", "/O-", "/Q"}, dir, full);
  EXPECT_EQ(r.exit_code, 8);
  EXPECT_NE(r.err.find("Error: Can't write Output file (-)"), std::string::npos) << r.err;
}

// Standard input and standard output on one FIFO: /O- would feed the run its own records and
// never let its input end, and is refused before anything is written; /A- reads only what the
// FIFO held when the run began writing, nothing, and ends at once.
TEST(StandardStreams, InputAndOutputOnOneFifo) {
  for (const bool append : {false, true}) {
    SCOPED_TRACE(append ? "/A-" : "/O-");
    TempDir dir;
    const std::string fifo = dir.file("both.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open here, so that what the run leaves in the FIFO can be read after it.
    const int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::write(held, input_text.data(), input_text.size()),
              static_cast<ssize_t>(input_text.size()));
    StartOptions options;
    options.standard_input = fifo;
    options.standard_output = fifo;
    const RunResult r = run_with({"/Scat", "/I-", append ? "/A-" : "/O-", "/Q"}, dir, options);
    ASSERT_FALSE(r.timed_out) << "the run reads its own records without end";
    std::string left;
    char buffer[4096];
    for (ssize_t got; (got = ::read(held, buffer, sizeof buffer)) > 0;)
      left.append(buffer, static_cast<std::size_t>(got));
    ::close(held);
    if (append) {
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(mask_run_texts(left),
                input_text + appending_header() + footer({"CAT"}, {"-", 0, 0, 0, 0, 1}));
    } else {
      EXPECT_EQ(r.exit_code, 6);
      EXPECT_EQ(r.err, cant_create_dump("-"));
      EXPECT_EQ(left, input_text) << "nothing written, nothing read";
    }
  }
}

// Standard output that is a file the input is: refused for /O- as /O naming the input is.
TEST(StandardStreams, StandardOutputThatIsTheInputFile) {
  TempDir dir;
  dir.write("in.txt", input_text);
  StartOptions options;
  options.standard_output = dir.file("in.txt");
  const RunResult r = run_with({"/Scat", "/Iin.txt", "/O-", "/Q"}, dir, options);
  EXPECT_EQ(r.exit_code, 6);
  EXPECT_EQ(r.err, cant_create_dump("-"));
  EXPECT_EQ(dir.read("in.txt"), input_text);
}

}  // namespace
}  // namespace quarl::e2e
