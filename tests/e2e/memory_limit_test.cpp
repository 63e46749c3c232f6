// Too little memory (`ulimit -v`): at every limit a run either ends as a sound run does, or ends
// with its report and exit code 10 having left every file as it was, or never starts (the
// system's loader cannot map the program's libraries). It is never killed by an abort.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"
#include "support/address_sanitizer.h"

namespace quarl::e2e {
namespace {

constexpr int out_of_memory = 10;
constexpr int not_started = 127;  // the loader's code

TEST(MemoryLimit, EveryLimitEndsSoundlyOrLeavesTheFilesAlone) {
#ifdef QUARL_UNDER_ASAN
  GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
#endif
  const std::string old = "\r\nwhat stood here before\r\n";
  struct Row {
    const char* label;
    std::vector<std::string> args;
    const char* file;
    bool existed;
    bool keeps_old;  // a sound run adds to what stood in the file
    int lines = 3000;
  };
  const Row rows[] = {
      {"/O, existing", {"/Scat", "/Iin.txt", "/Oout.txt", "/Q"}, "out.txt", true, false},
      {"/O, display", {"/Scat", "/Iin.txt", "/Oout.txt"}, "out.txt", true, false},
      {"/O, new", {"/Scat", "/Iin.txt", "/Oout.txt", "/Q"}, "out.txt", false, false},
      {"/A, existing", {"/Scat", "/Iin.txt", "/Aout.txt", "/Q"}, "out.txt", true, true},
      {"/K, existing", {"/Scat", "/Iin.txt", "/K", "/Q"}, "quarl.cap", true, true},
      {"/K, new", {"/Scat", "/Iin.txt", "/K", "/Q"}, "quarl.cap", false, false},
      {"/K, existing, read ahead",
       {"/Scat", "/Iin.txt", "/K", "/Q"},
       "quarl.cap",
       true,
       true,
       60000},
      {"/O, existing, read ahead",
       {"/Scat", "/Iin.txt", "/Oout.txt", "/Q"},
       "out.txt",
       true,
       false,
       60000},
  };
  constexpr std::uint64_t step = 16 * 1024;
  constexpr std::uint64_t lowest_limit = 2 * 1024 * 1024;
  constexpr std::uint64_t highest_limit = 256 * 1024 * 1024;  // far above what any build needs
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A small input is read by the scan alone, a big one ahead by threads into a ring of
    // blocks of its own.
    const std::string input = cat_lines(1, row.lines, "\n");
    const std::string totals =
        " S=" + std::to_string(row.lines) + " M=" + std::to_string(row.lines) + " ";
    int sound = 0;
    int reported = 0;
    // Up from a limit where nothing can start, to 1 MiB past the first sound run.
    std::uint64_t stop = highest_limit;
    for (std::uint64_t limit = lowest_limit; limit <= stop; limit += step) {
      SCOPED_TRACE("ulimit -v " + std::to_string(limit / 1024));
      TempDir dir;
      dir.write("in.txt", input);
      if (row.existed) dir.write(row.file, old);
      StartOptions options;
      options.address_space_limit = limit;
      const RunResult r = StartedProgram(row.args, dir.path(), options).wait();
      ASSERT_EQ(r.signal, 0) << "killed by a signal: " << r.err;
      if (r.exit_code == 0) {
        const std::string bytes = dir.read(row.file);
        if (row.keeps_old) {
          EXPECT_EQ(bytes.substr(0, old.size()), old);
        }
        EXPECT_NE(bytes.find(totals), std::string::npos) << "no footer";
        if (sound++ == 0) stop = limit + 1024 * 1024;
        continue;
      }
      if (r.exit_code != not_started) {  // the loader says why on standard error
        ASSERT_EQ(r.exit_code, out_of_memory) << r.out << r.err;
        EXPECT_NE(r.out.find(" Error: Not enough memory"), std::string::npos) << r.out;
        ++reported;
      }
      if (row.existed) {
        EXPECT_EQ(dir.read(row.file), old) << "the file changed";
      } else {
        EXPECT_FALSE(dir.exists(row.file)) << "a file was made";
      }
    }
    EXPECT_GT(sound, 0) << "no limit let the run through";
    EXPECT_GT(reported, 0) << "no limit was just too small: the sweep missed the edge";
  }
}

}  // namespace
}  // namespace quarl::e2e
