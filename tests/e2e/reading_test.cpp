// Reading the input to its end: a read that fails part way ends the scan as the end of the input
// does, and is reported with its own exit code; files that report a size of 0 (/proc) are read
// whole.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"

#ifndef QUARL_FAILING_READ
#error "QUARL_FAILING_READ must name the read-failing shim"
#endif

namespace quarl::e2e {
namespace {

using Args = std::vector<std::string>;

// The lines in the first `bytes` bytes of text, a piece without its LF counted as one.
int lines_in(const std::string& text, std::size_t bytes) {
  const std::string part = text.substr(0, bytes);
  int lines = 0;
  for (const char c : part)
    lines += c == '\n';
  return lines + (!part.empty() && part.back() != '\n');
}

RunResult run_with_failing_read(const TempDir& dir, const Args& args, std::size_t after) {
  StartOptions options;
  options.environment = {std::string("LD_PRELOAD=") + QUARL_FAILING_READ,
                         "QUARL_FAIL_READ_NAME=in.txt",
                         "QUARL_FAIL_READ_AFTER=" + std::to_string(after)};
  return StartedProgram(args, dir.path(), options).wait();
}

const char read_error[] = " Error: Can't read Input file (in.txt)";
const char write_error[] = " Error: Can't write Output file (";

// A read that fails with EIO: the summary and the footer count what was read before it, then
// the report; exit code 9. With a failed write as well, both are reported, and the lost records
// decide the code (8).
TEST(ReadError, EndsTheScanWithFooterReportAndCode9) {
  const std::string input = cat_lines(1, 20000, "\n");  // some 190 KiB
  struct Row {
    const char* label;
    Args args;
    std::size_t after;  // bytes read before the reads fail
    const char* file;   // the file written, or null
    int code;
  };
  const Row rows[] = {
      {"at once, /O, quiet", {"/Scat", "/Iin.txt", "/Oout.txt", "/Q"}, 0, "out.txt", 9},
      {"half way, /O, quiet", {"/Scat", "/Iin.txt", "/Oout.txt", "/Q"}, 100001, "out.txt", 9},
      {"half way, /A, quiet", {"/Scat", "/Iin.txt", "/Aout.txt", "/Q"}, 100001, "out.txt", 9},
      {"half way, /K, display", {"/Scat", "/Iin.txt", "/K"}, 100001, "quarl.cap", 9},
      {"half way, display, no file", {"/Scat", "/Iin.txt"}, 100001, nullptr, 9},
      {"half way, /O to a full disk",
       {"/Scat", "/Iin.txt", "/O/dev/full", "/Q"},
       100001,
       nullptr,
       8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TempDir dir;
    dir.write("in.txt", input);
    const RunResult result = run_with_failing_read(dir, row.args, row.after);
    EXPECT_EQ(result.exit_code, row.code) << result.out << result.err;
    const std::size_t report = result.out.find(read_error);
    EXPECT_NE(report, std::string::npos) << result.out;
    if (row.code == 8) {
      EXPECT_GT(result.out.find(write_error), report) << "the read error comes first";
    } else {
      EXPECT_EQ(result.out.find(write_error), std::string::npos) << result.out;
    }
    const std::string totals = "S=" + std::to_string(lines_in(input, row.after)) +
                               " M=" + std::to_string(lines_in(input, row.after)) + " ";
    if (row.file != nullptr) {
      const std::string bytes = dir.read(row.file);
      EXPECT_NE(bytes.find("\"CAT\" I=in.txt " + totals), std::string::npos)
          << bytes.substr(bytes.size() > 300 ? bytes.size() - 300 : 0);
      EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    }
  }
}

// Without the shim the same runs end with code 0: the test does not pass by its setup alone.
TEST(ReadError, NoneWhenReadsDoNotFail) {
  TempDir dir;
  dir.write("in.txt", cat_lines(1, 20000, "\n"));
  const RunResult result =
      run_with_failing_read(dir, {"/Scat", "/Iin.txt", "/Oout.txt", "/Q"}, 1u << 30);
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_NE(dir.read("out.txt").find(" S=20000 M=20000 "), std::string::npos);
}

// Files that report a size of 0 hold text all the same: read to their end.
TEST(ProcFiles, AreReadWhole) {
  for (const char* path : {"/proc/self/status", "/proc/cpuinfo"}) {
    SCOPED_TRACE(path);
    TempDir dir;
    const RunResult result =
        run_program({"/S:", std::string("/I") + path, "/Oout.txt", "/Q"}, dir.path());
    EXPECT_EQ(result.exit_code, 0) << result.out;
    const std::string bytes = dir.read("out.txt");
    const std::size_t totals = bytes.find(" S=");
    ASSERT_NE(totals, std::string::npos) << bytes;
    EXPECT_NE(bytes.substr(totals, 4), " S=0") << bytes;
    EXPECT_EQ(bytes.find(" M=0 "), std::string::npos) << bytes;
  }
}

}  // namespace
}  // namespace quarl::e2e
