// A run whose input waits for more (a FIFO, the pipe from a program that writes now and then)
// hands the records of the lines it has read to their file before it waits: the next program
// of a pipe, or someone watching the output file, has every one of them at once, not when the
// file's buffer fills or the run ends.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "input_fifo.h"
#include "run_program.h"

namespace quarl::e2e {
namespace {

using Args = std::vector<std::string>;

// The reading end of a FIFO that is the program's standard output, opened before the program
// so that neither side waits for the other.
class OutputFifo {
 public:
  explicit OutputFifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << path;
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~OutputFifo() {
    if (fd_ >= 0) ::close(fd_);
  }
  OutputFifo(const OutputFifo&) = delete;
  OutputFifo& operator=(const OutputFifo&) = delete;

  // Every byte written to it so far, without waiting for more.
  std::string take() {
    std::string bytes;
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got > 0) {
        bytes.append(buffer, static_cast<std::size_t>(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        return bytes;
      }
    }
  }

 private:
  int fd_ = -1;
};

// Lines in two bursts, the second written only once the run waits for more after the first,
// which ends with the start of a line: when it waits, the records of the first burst's whole
// lines are in the file, the start of the line is not, and at the end everything is.
TEST(RecordsWhileInputWaits, TheRecordsOfABurstAreOutBeforeTheNext) {
  const std::string first_burst = "ERROR one\nfine\r\nERROR two\r\nthe start of ERROR th";
  const std::string second_burst = "ree\nfine again\n";
  struct Row {
    Args args;
    std::string records_of_first_burst, all_records;
  };
  const std::string plain_records = "ERROR one\r\nERROR two\r\n";
  const std::string numbered_records = "@line: 1\r\nERROR one\r\n@line: 3\r\nERROR two\r\n";
  const std::vector<Row> rows = {
      {{"/SERROR", "/Iin.fifo", "/O-", "/Q"},
       plain_records,
       plain_records + "the start of ERROR three\r\n"},
      {{"/SERROR", "/Iin.fifo", "/O-"},
       plain_records,
       plain_records + "the start of ERROR three\r\n"},
      {{"/SERROR", "/Iin.fifo", "/Oout.txt", "/Q"},
       plain_records,
       plain_records + "the start of ERROR three\r\n"},
      {{"/SERROR", "/Iin.fifo", "/Oout.txt", "/L", "/Q"},
       numbered_records,
       numbered_records + "@line: 4\r\nthe start of ERROR three\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(describe(row.args));
    const bool to_pipe = row.args[2] == "/O-";
    const bool quiet = row.args.back() == "/Q";
    TempDir dir;
    InputFifo input(dir.file("in.fifo"));
    OutputFifo piped(dir.file("out.fifo"));
    StartOptions options;
    if (to_pipe) options.standard_output = dir.file("out.fifo");
    StartedProgram run(row.args, dir.path(), options);
    const auto output_so_far = [&] { return to_pipe ? piped.take() : dir.read("out.txt"); };
    ASSERT_TRUE(input.open_when_read());
    input.write(first_burst);
    ASSERT_TRUE(input.wait_until_drained_by(run.pid()));
    std::string output = output_so_far();
    EXPECT_EQ(mask_run_texts(output), file_banner() + row.records_of_first_burst);

    input.write(second_burst);
    input.close();
    const RunResult r = run.wait();
    EXPECT_EQ(r.exit_code, 0);
    output = to_pipe ? output + piped.take() : output_so_far();
    const int numbered = std::count(row.args.begin(), row.args.end(), "/L") > 0 ? 1 : 0;
    EXPECT_EQ(mask_run_texts(output),
              file_banner() + row.all_records +
                  footer({"ERROR"}, {"in.fifo", 5, 3, 1, 4, quiet ? 1 : 0, 0, numbered}));
  }
}

// A line longer than 511 bytes arrives in pieces, only the last with its LF; the record of a
// piece before the last has no line end, so that it waits in the buffer for the rest of its
// line: the file gets whole lines only, as a file written by others at the same time must.
TEST(RecordsWhileInputWaits, ARecordWithoutItsLineEndWaitsForTheRest) {
  const std::string long_line = "ERROR " + std::string(594, 'x') + "\n";
  TempDir dir;
  InputFifo input(dir.file("in.fifo"));
  StartedProgram run({"/SERROR", "/Iin.fifo", "/Oout.txt", "/Q"}, dir.path());
  ASSERT_TRUE(input.open_when_read());
  input.write("ERROR one\n" + long_line.substr(0, 520));
  ASSERT_TRUE(input.wait_until_drained_by(run.pid()));
  EXPECT_EQ(mask_run_texts(dir.read("out.txt")), file_banner() + "ERROR one\r\n");

  input.write(long_line.substr(520));
  input.close();
  const RunResult r = run.wait();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(mask_run_texts(dir.read("out.txt")), file_banner() + "ERROR one\r\n" +
                                                     long_line.substr(0, 511) +
                                                     footer({"ERROR"}, {"in.fifo", 3, 2, 1, 2, 1}));
}

}  // namespace
}  // namespace quarl::e2e
