// Runs over several files with the display and keys: the keys keep their state from one file to
// the next and the stop keys end the whole run, the pager counts the rows of every file, each
// file's first line comes under its name, the status rows show the file being read and the
// summary all of them, failures are named and the run goes on.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "display/status_area.h"
#include "display_support.h"
#include "platform/stop_signal.h"
#include "support/scripted_device.h"

namespace quarl {
namespace {

using display_test::at_a_wait;
using display_test::at_columns;
using display_test::colours;
using display_test::row;
using run_test::InProcessRun;
using run_test::read_file;
using run_test::ScriptedRun;
using run_test::TempDir;
using run_test::write_file;

// The same five lines in each file: "CAT 2" differs in case, "cats 3" is no whole word.
const char five_lines[] = "cat 1\r\nCAT 2\r\ncats 3\r\ncat 4\r\ncat 5\r\n";

using Files = std::vector<std::pair<std::string, std::string>>;  // names below tree/, bytes

// A run in a folder of its own that holds tree/a, tree/b and tree/c, or the files given.
struct TreeRun : ScriptedRun {
  explicit TreeRun(const Files& files = {{"a", five_lines}, {"b", five_lines}, {"c", five_lines}})
      : ScriptedRun("") {
    std::filesystem::create_directory(dir.file("tree"));
    for (const auto& [name, bytes] : files) {
      std::filesystem::create_directories(
          std::filesystem::path(dir.file("tree/" + name)).parent_path());
      write_file(dir.file("tree/" + name), bytes);
    }
  }
};

// The lines of a written file that tell what each file gave: records and totals lines; the
// banner, the headers, the version lines, rules and empty lines left out.
std::vector<std::string> parts(const std::string& file) {
  std::vector<std::string> kept;
  std::size_t at = 0;
  while (at < file.size()) {
    std::size_t end = file.find("\r\n", at);
    if (end == std::string::npos) end = file.size();
    std::string line = file.substr(at, end - at);
    at = end + 2;
    if (line.empty() || line.find("Quarl 0.4") != std::string::npos ||
        line.find("[Appending]") != std::string::npos ||
        line.find("`+,.,+`") != std::string::npos || static_cast<unsigned char>(line[0]) == 0xC4)
      continue;
    const std::size_t totals = line.find("I=");
    kept.push_back(totals == std::string::npos ? line : line.substr(totals));
  }
  return kept;
}

std::string footer(const std::string& name, const std::string& rest) {
  return "I=tree/" + name + " " + rest;
}

// A key that arrives on a line of a file acts there and on every later file; the polls count
// the lines of all of them (tree/a's lines are polls 1 to 5, tree/b's 6 to 10, tree/c's 11 to
// 15).
TEST(SeveralFilesKeys, KeepTheirStateFromFileToFile) {
  struct Row {
    const char* name;
    std::vector<std::string> switches;
    std::vector<std::pair<int, long>> keys;  // code, poll
    std::string written;                     // the file the records go to
    std::vector<std::string> parts;
  };
  const std::vector<std::string> all = {"cat 1", "CAT 2", "cats 3", "cat 4", "cat 5"};
  const auto with = [](std::vector<std::string> lines, std::vector<std::string> more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  };
  const Row rows[] = {
      {"NoKey",
       {"/Oout"},
       {},
       "out",
       with(with(with(all, {footer("a", "S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=0")}),
                 with(all, {footer("b", "S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=0")})),
            with(all, {footer("c", "S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=0")}))},
      // Case-sensitive from tree/a's fourth line on: "CAT 2" is no match in the later files (nor
      // is "cat 4", whose compare copy was made folded before the key was taken).
      {"CaseKey",
       {"/Oout"},
       {{'c', 4}},
       "out",
       {"cat 1", "CAT 2", "cats 3", "cat 5", footer("a", "S=5 M=4 F=1 E=5 Q=0 C=1 L=0 B=0 W=0 K=0"),
        "cat 1", "cats 3", "cat 4", "cat 5", footer("b", "S=5 M=4 F=1 E=5 Q=0 C=1 L=0 B=0 W=0 K=0"),
        "cat 1", "cats 3", "cat 4", "cat 5",
        footer("c", "S=5 M=4 F=1 E=5 Q=0 C=1 L=0 B=0 W=0 K=0")}},
      // Whole words from tree/b's first line on.
      {"WholeWordsKey",
       {"/Oout"},
       {{'W', 6}},
       "out",
       with(with(all, {footer("a", "S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=0")}),
            {"cat 1", "CAT 2", "cat 4", "cat 5",
             footer("b", "S=5 M=4 F=1 E=5 Q=0 C=0 L=0 B=0 W=1 K=0"), "cat 1", "CAT 2", "cat 4",
             "cat 5", footer("c", "S=5 M=4 F=1 E=5 Q=0 C=0 L=0 B=0 W=1 K=0")})},
      // Line numbers from tree/b's second line on: each file counts its own lines.
      {"LineNumbersKey",
       {"/Oout"},
       {{'L', 7}},
       "out",
       with(with(all, {footer("a", "S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=0")}),
            {"cat 1",
             "@line: 2",
             "CAT 2",
             "@line: 3",
             "cats 3",
             "@line: 4",
             "cat 4",
             "@line: 5",
             "cat 5",
             footer("b", "S=5 M=5 F=1 E=5 Q=0 C=0 L=1 B=0 W=0 K=0"),
             "@line: 1",
             "cat 1",
             "@line: 2",
             "CAT 2",
             "@line: 3",
             "cats 3",
             "@line: 4",
             "cat 4",
             "@line: 5",
             "cat 5",
             footer("c", "S=5 M=5 F=1 E=5 Q=0 C=0 L=1 B=0 W=0 K=0")})},
      // The stop key on tree/b's second line: tree/b's footer says so, tree/c is not read.
      {"StopKey",
       {"/Oout"},
       {{'Q', 7}},
       "out",
       with(all, {footer("a", "S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=0"), "cat 1",
                  footer("b", "S=2 M=1 F=1 E=1 Q=0 C=0 L=0 B=1 W=0 K=0")})},
      {"QuietStopKey",
       {"/Oout", "/Q"},
       {{'x', 7}},
       "out",
       with(all, {footer("a", "S=5 M=5 F=1 E=5 Q=1 C=0 L=0 B=0 W=0 K=0"), "cat 1",
                  footer("b", "S=2 M=1 F=1 E=1 Q=1 C=0 L=0 B=0 W=0 K=0")})},
      // K opens the capture file on tree/b's second line, once for the run: tree/a had nothing
      // to write it into, and tree/c's part follows under an appending header.
      {"CaptureKey",
       {},
       {{'K', 7}},
       "quarl.cap",
       {"CAT 2", "cats 3", "cat 4", "cat 5", footer("b", "S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=1"),
        "cat 1", "CAT 2", "cats 3", "cat 4", "cat 5",
        footer("c", "S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=1")}},
      // Capture off again on tree/c's second line: tree/c still ends with its footer.
      {"CaptureKeyTwice",
       {},
       {{'K', 7}, {'K', 12}},
       "quarl.cap",
       {"CAT 2", "cats 3", "cat 4", "cat 5", footer("b", "S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=1"),
        "cat 1", footer("c", "S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=1")}},
      // In output mode K holds back the records from tree/b's second line on, in tree/c too.
      {"SuspendKey",
       {"/Oout"},
       {{'K', 7}},
       "out",
       with(all, {footer("a", "S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=0"), "cat 1",
                  footer("b", "S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=0"),
                  footer("c", "S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=0")})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TreeRun run;
    for (const auto& [code, poll] : r.keys)
      run.run.device.push_key(code, poll);
    std::vector<std::string> args = {"/Scat", "/Itree"};
    args.insert(args.end(), r.switches.begin(), r.switches.end());
    EXPECT_EQ(run.go(args), 0);
    EXPECT_EQ(parts(run.file(r.written)), r.parts);
    EXPECT_EQ(run.run.device.keys_left(), 0u);
  }
}

// The capture file is opened once a run: one banner, and an appending header before each later
// file's part.
TEST(SeveralFilesKeys, TheCaptureFileOpensOnce) {
  TreeRun run;
  run.run.device.push_key('K', 2);
  EXPECT_EQ(run.go({"/Scat", "/Itree"}), 0);
  const std::string cap = run.file("quarl.cap");
  EXPECT_EQ(cap.find(" ,+'''+, Quarl"), 2u);
  EXPECT_EQ(cap.rfind(" ,+'''+, Quarl"), 2u);
  std::size_t headers = 0;
  for (std::size_t at = cap.find("[Appending]"); at != std::string::npos;
       at = cap.find("[Appending]", at + 1))
    ++headers;
  EXPECT_EQ(headers, 2u);
}

// The pager counts the rows of every file: headings among them. Ten lines a file: tree/a's
// heading and ten lines take rows 1 to 11, tree/b's heading row 12, and its fourth line leaves
// the output below row 16. The next page begins with tree/b's heading and that line.
TEST(SeveralFilesPager, CountsTheRowsOfEveryFile) {
  std::string ten;
  for (int i = 1; i <= 10; ++i)
    ten += "cat " + std::to_string(i) + "\r\n";
  TreeRun run({{"a", ten}, {"b", ten}});
  run.run.device.push_key(' ', at_a_wait);
  EXPECT_EQ(run.go({"/Scat", "/Itree", "/P"}), 0);
  ASSERT_EQ(run.run.device.screens_at_reads().size(), 1u);
  const Grid& first = run.wait(0).grid;
  EXPECT_EQ(row(first, 6), "tree/a");
  EXPECT_EQ(colours(first, 6, 1, 6), "555555");
  for (int i = 1; i <= 10; ++i)
    EXPECT_EQ(row(first, 6 + i), "cat " + std::to_string(i));
  EXPECT_EQ(row(first, 17), "tree/b");
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(row(first, 17 + i), "cat " + std::to_string(i));
  EXPECT_EQ(row(first, 22), "");
  EXPECT_EQ(row(first, 23), "- more -");
  EXPECT_EQ(row(first, 4), "file:2 of 2  tree/b");

  const Grid& second = run.grid();
  EXPECT_EQ(row(second, 6), "tree/b");
  for (int i = 4; i <= 10; ++i)
    EXPECT_EQ(row(second, 7 + i - 4), "cat " + std::to_string(i));
}

// Each file starts its own line counter and First field, and the file line shows which file is
// read; the summary counts the matches of all of them and their files, and the Last field is the
// last file's (tree/c's: none). tree/a's heading and 14 lines leave the output on the pane's row
// 16: tree/b's first match brings the prompt, while tree/b is read.
TEST(SeveralFilesScreen, StatusRowsAndSummary) {
  std::string many;
  for (int i = 1; i <= 320; ++i)
    many += (i % 20 == 0 && i <= 280 ? "cat " + std::to_string(i) : std::string("dog")) + "\r\n";
  TreeRun run({{"a", many},
               {"b", "dog\r\ncat 2\r\ncat 3\r\n"},
               {"binary", std::string("cat\0", 4)},
               {"c", "dog\r\n"}});
  run.run.device.push_key(' ', at_a_wait);
  EXPECT_EQ(run.go({"/Scat", "/Itree", "/P"}), 0);
  ASSERT_EQ(run.run.device.screens_at_reads().size(), 1u);
  const Grid& at_prompt = run.wait(0).grid;
  EXPECT_EQ(row(at_prompt, 3), at_columns({{1, "line:2"}, {19, "/P"}, {32, "First=2"}}));
  EXPECT_EQ(row(at_prompt, 4), "file:2 of 4  tree/b");
  EXPECT_EQ(colours(at_prompt, 4, 1, 6), "444447");
  EXPECT_EQ(row(at_prompt, 6), "tree/a");
  EXPECT_EQ(row(at_prompt, 7), "cat 20");
  EXPECT_EQ(row(at_prompt, 20), "cat 280");
  EXPECT_EQ(row(at_prompt, 21), "tree/b");
  EXPECT_EQ(row(at_prompt, 22), "cat 2");
  EXPECT_EQ(row(at_prompt, 24), "- more -");

  const Grid& end = run.grid();
  EXPECT_EQ(row(end, 3), at_columns({{1, "line:1"}, {19, "/P"}}));
  EXPECT_EQ(row(end, 4).substr(0, 18), "Quarl : 16 matches");
  EXPECT_EQ(row(end, 4).substr(60), "Files=3 Skip=1");
}

// A file removed between the listing of its folder and its turn is named in the pane, in red;
// the run goes on, every other file whole, and ends with exit code 5.
TEST(SeveralFilesFailures, AFileRemovedBeforeItsTurn) {
  std::string twenty;
  for (int i = 1; i <= 20; ++i)
    twenty += "cat " + std::to_string(i) + "\r\n";
  TreeRun run({{"a", twenty}, {"b", "cat b\r\n"}, {"c", "cat c\r\n"}});
  const std::string b = run.dir.file("tree/b");
  run.run.device.on_read_key = [&b](int) { std::filesystem::remove(b); };
  run.run.device.push_key(' ', at_a_wait);
  EXPECT_EQ(run.go({"/Scat", "/Itree", "/Oout", "/P"}), 5);
  const std::vector<std::string> got = parts(run.file("out"));
  ASSERT_EQ(got.size(), 23u);
  EXPECT_EQ(got[20], footer("a", "S=20 M=20 F=1 E=20 Q=0 C=0 L=0 B=0 W=0 K=0"));
  EXPECT_EQ(got[21], "cat c");
  EXPECT_EQ(got[22], footer("c", "S=1 M=1 F=1 E=1 Q=0 C=0 L=0 B=0 W=0 K=0"));
  const Grid& end = run.grid();
  int failure_row = 0;
  for (int y = 6; y <= 23; ++y)
    if (row(end, y) == "tree/b: No such file or directory") failure_row = y;
  ASSERT_NE(failure_row, 0) << grid_dump(end);
  EXPECT_EQ(colours(end, failure_row, 1, 6), "444444");
  EXPECT_EQ(row(end, failure_row + 1), "tree/c");
  EXPECT_EQ(row(end, 4).substr(60), "Files=2 Fail=1");
}

// A FIFO made in the place of a listed file before its turn is no file the value stands for: it
// is passed over at once, without waiting for a writer (here one comes after a while and would
// give it a line), and the run goes on to the next file.
TEST(SeveralFilesFailures, AFifoInTheListedFilesPlace) {
  std::string twenty;
  for (int i = 1; i <= 20; ++i)
    twenty += "cat " + std::to_string(i) + "\r\n";
  TreeRun run({{"a", twenty}, {"b", "cat b\r\n"}, {"c", "cat c\r\n"}});
  const std::string b = run.dir.file("tree/b");
  run.run.device.on_read_key = [&b](int) {
    std::filesystem::remove(b);
    ASSERT_EQ(::mkfifo(b.c_str(), 0600), 0);
  };
  // Opens the FIFO's other end once someone waits at it, until the run has ended: a run that
  // waited at it gets its line, however late it came to the FIFO on a busy machine.
  std::atomic<bool> ended = false;
  std::thread writer([&b, &ended] {
    while (!ended) {
      const int fd = ::open(b.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        const char line[] = "cat fifo\r\n";
        EXPECT_EQ(::write(fd, line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
        ::close(fd);
        return;
      }
      ::usleep(10000);
    }
  });
  run.run.device.push_key(' ', at_a_wait);
  EXPECT_EQ(run.go({"/Scat", "/Itree", "/Oout", "/P"}), 0);
  ended = true;
  writer.join();
  const std::vector<std::string> got = parts(run.file("out"));
  ASSERT_EQ(got.size(), 23u);
  EXPECT_EQ(got[20], footer("a", "S=20 M=20 F=1 E=20 Q=0 C=0 L=0 B=0 W=0 K=0"));
  EXPECT_EQ(got[21], "cat c");
  EXPECT_EQ(got[22], footer("c", "S=1 M=1 F=1 E=1 Q=0 C=0 L=0 B=0 W=0 K=0"));
  EXPECT_EQ(row(run.grid(), 4).substr(60), "Files=2 Skip=1");
}

// The file the run writes is never one it reads, wherever it lies in the tree: it is passed
// over, as the capture file is.
TEST(SeveralFilesFailures, TheWrittenFileIsPassedOver) {
  TreeRun run({{"a", "cat a\r\n"}, {"out", "cat from before\r\n"}});
  EXPECT_EQ(run.go({"/Scat", "/Itree", "/Otree/out"}), 0);
  EXPECT_EQ(
      parts(run.file("tree/out")),
      (std::vector<std::string>{"cat a", footer("a", "S=1 M=1 F=1 E=1 Q=0 C=0 L=0 B=0 W=0 K=0")}));
  EXPECT_EQ(row(run.grid(), 4).substr(60), "Files=1 Skip=1");

  TreeRun capture(Files{{"a", "cat a\r\n"}});
  write_file(capture.dir.file("quarl.cap"), "cat from before\r\n");
  EXPECT_EQ(capture.go({"/Scat", "/I.", "/K", "/Q"}), 0);
  EXPECT_EQ(parts(capture.file("quarl.cap")),
            (std::vector<std::string>{"cat from before", "cat a",
                                      "I=./tree/a S=1 M=1 F=1 E=1 Q=1 C=0 L=0 B=0 W=0 K=1"}));
}

// A run whose every file is passed over reads none, and still leaves a footer: the value's, with
// nothing read.
TEST(SeveralFilesFailures, OnlyBinaryFiles) {
  TreeRun run({{"a", std::string("cat\0", 4)}, {"b/c", std::string("\0cat\r\n", 6)}});
  EXPECT_EQ(run.go({"/Scat", "/Itree", "/Oout"}), 0);
  EXPECT_EQ(parts(run.file("out")),
            std::vector<std::string>{"I=tree S=0 M=0 F=0 E=0 Q=0 C=0 L=0 B=0 W=0 K=0"});
  EXPECT_EQ(row(run.grid(), 4).substr(60), "Files=0 Skip=2");
}

// Paths that give no line (binaries passed over, empty files) are polled for keys once each, as
// a line is, so that a stop key or a stop signal while a stretch of them goes by (a folder of
// pictures on a slow disk) ends the run there, before the next file is read: here tree/d is never
// read. An empty file polled is the file being read; a binary is read by nobody, and the last
// file read before it writes what a run over it alone would. The files passed over before the
// first file read go by before the screen is drawn, where no key is taken: a stop signal among
// them ends the run before the next is opened, with the value's footer.
TEST(SeveralFilesKeys, AStopAmongFilesThatGiveNoLine) {
  enum class Stop { key, signal_at_key, signal_at_start };
  struct Row {
    const char* name;
    Files files;
    std::vector<std::string> switches;
    int key;
    long poll;
    Stop stop;
    int code;
    std::vector<std::string> parts;
    std::string files_summary;  // none in a quiet run
  };
  const std::string binary("\0cat\r\n", 6);
  const std::string cat = "cat 1\r\ncat 2\r\n";
  const Row rows[] = {
      {"StopKeyAmongBinaries",
       {{"a", "dog\r\n"}, {"b", binary}, {"c", binary}, {"d", cat}},
       {"/Oout"},
       'q',
       2,
       Stop::key,
       0,
       {footer("a", "S=1 M=0 F=0 E=0 Q=0 C=0 L=0 B=0 W=0 K=0")},
       "Files=1 Skip=1"},
      {"StopKeyInAnEmptyFile",
       {{"a", ""}, {"b", ""}, {"d", cat}},
       {"/Oout"},
       'q',
       1,
       Stop::key,
       0,
       {footer("a", "S=0 M=0 F=0 E=0 Q=0 C=0 L=0 B=1 W=0 K=0")},
       "Files=1"},
      {"QuietStopKeyInAnEmptyFile",
       {{"a", ""}, {"b", ""}, {"d", cat}},
       {"/Oout", "/Q"},
       'x',
       1,
       Stop::key,
       0,
       {footer("a", "S=0 M=0 F=0 E=0 Q=1 C=0 L=0 B=0 W=0 K=0")},
       ""},
      {"StopSignalAmongBinaries",
       {{"a", "dog\r\n"}, {"b", binary}, {"c", binary}, {"d", cat}},
       {"/Oout"},
       ' ',
       2,
       Stop::signal_at_key,
       130,
       {footer("a", "S=1 M=0 F=0 E=0 Q=0 C=0 L=0 B=0 W=0 K=0")},
       "Files=1 Skip=1"},
      {"StopSignalAmongBinariesFirst",
       {{"a", binary}, {"b", binary}, {"d", cat}},
       {"/Oout"},
       0,
       0,
       Stop::signal_at_start,
       130,
       {"I=tree S=0 M=0 F=0 E=0 Q=0 C=0 L=0 B=1 W=0 K=0"},
       "Files=0 Skip=1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clear_stop_signal();
    TreeRun run(r.files);
    if (r.stop == Stop::signal_at_key)
      run.run.device.on_read_key = [](int) { note_stop_signal(SIGINT); };
    if (r.stop == Stop::signal_at_start) note_stop_signal(SIGINT);
    if (r.key != 0) run.run.device.push_key(r.key, r.poll);
    std::vector<std::string> switches = {"/Scat", "/Itree"};
    switches.insert(switches.end(), r.switches.begin(), r.switches.end());
    EXPECT_EQ(run.go(switches), r.code);
    clear_stop_signal();
    EXPECT_EQ(parts(run.file("out")), r.parts);
    if (!r.files_summary.empty()) {
      EXPECT_EQ(row(run.grid(), 4).substr(60), r.files_summary);
    }
  }
}

// A file whose last line has no line feed: the next file's heading comes on a row of its own.
TEST(SeveralFilesScreen, AHeadingBelowALineWithoutItsLineFeed) {
  TreeRun run({{"a", "cat one\r\ncat two"}, {"b", "cat three\r\n"}});
  EXPECT_EQ(run.go({"/Scat", "/Itree"}), 0);
  const Grid& end = run.grid();
  EXPECT_EQ(row(end, 6), "tree/a");
  EXPECT_EQ(row(end, 7), "cat one");
  EXPECT_EQ(row(end, 8), "cat two");
  EXPECT_EQ(row(end, 9), "tree/b");
  EXPECT_EQ(row(end, 10), "cat three");
}

// A name is shown byte for byte as glyphs in the heading, whatever controls it holds.
TEST(SeveralFilesScreen, NamesAreShownAsGlyphs) {
  const std::string long_name(90, 'n');  // too long for a row
  TreeRun run({{"bell\a\x1b[2J", "cat\r\n"}, {long_name, "dog\r\n"}});
  EXPECT_EQ(run.go({"/Scat", "/Itree"}), 0);
  const Grid& end = run.grid();
  EXPECT_EQ(end[5][0].glyph, U't');
  EXPECT_EQ(end[5][9].glyph, U'\u2022');   // BEL's glyph
  EXPECT_EQ(end[5][10].glyph, U'\u2190');  // ESC's
  EXPECT_EQ(row(end, 7), "cat");
  EXPECT_EQ(run.run.device.bells(), 0);
}

// The file line shows as much of the end of a name as fits before column 80 (writing there
// would scroll the status area): a name's last characters tell the most. In UTF-8 a wide
// character takes two cells.
TEST(SeveralFilesScreen, TheFileLineShowsTheEndOfALongName) {
  struct Row {
    CharsetChoice charset;
    std::int64_t number, count;
    std::string name;
    std::string shown;  // row 4 as UTF-8
  };
  std::string long_name;
  for (int i = 0; i < 20; ++i)
    long_name += "dir" + std::to_string(i) + "/";
  long_name += "file.txt";
  std::string wide;
  for (int i = 0; i < 40; ++i)
    wide += "\u65e5";  // East Asian, two cells
  const Row rows[] = {
      {CharsetChoice::cp437, 3, 0, "tree/a", "file:3  tree/a"},
      {CharsetChoice::cp437, 3, 120, "tree/a", "file:3 of 120  tree/a"},
      {CharsetChoice::cp437, 3, 120, long_name,
       "file:3 of 120  " + long_name.substr(long_name.size() - 64)},
      {CharsetChoice::utf8, 1, 1, wide, "file:1 of 1  " + wide.substr(wide.size() - 33 * 3)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.shown);
    ScriptedDevice device;
    Console con(device, r.charset);
    show_file_line(con, r.number, r.count, r.name);
    std::string shown(con.row_text(4));
    EXPECT_EQ(shown.erase(shown.find_last_not_of(' ') + 1), r.shown);
    EXPECT_EQ(con.row_text(3).substr(0, 10), "          ");
  }
}

// Left to the text, the character set is chosen once, by the first file read (a binary passed
// over, whose 0xFF is no UTF-8, does not count): UTF-8 from there on, or code page 437 for the
// whole run when that file's bytes are no UTF-8.
TEST(SeveralFilesScreen, TheFirstFileReadChoosesTheCharacterSet) {
  struct Row {
    const char* name;
    Files files;
    Charset charset;
  };
  const Row rows[] = {
      {"Utf8First",
       {{"a.bin", std::string("\0\xff", 2)}, {"b", "caf\u00e9 cat\r\n"}, {"c", "cat\r\n"}},
       Charset::utf8},
      {"Cp437First", {{"a", "caf\x82 cat\r\n"}, {"b", "caf\u00e9 cat\r\n"}}, Charset::cp437},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    for (const auto& [name, bytes] : r.files) {
      std::filesystem::create_directories(dir.file("tree"));
      write_file(dir.file("tree/" + name), bytes);
    }
    InProcessRun run(CharsetChoice::by_text);
    EXPECT_EQ(run.run({"/Scat", "/Itree"}, dir.path()), 0);
    EXPECT_EQ(run.con.charset(), r.charset);
  }
}

// A failure counts among the rows the pager counts: the prompt after it, and the next page begins
// with it. tree/a's 28 lines end on the pane's row 15 of their second page; tree/b, removed at the
// first prompt, is named on row 16.
TEST(SeveralFilesPager, AFailureBringsThePromptAsALineDoes) {
  std::string lines;
  for (int i = 1; i <= 28; ++i)
    lines += "cat " + std::to_string(i) + "\r\n";
  TreeRun run({{"a", lines}, {"b", "cat b\r\n"}, {"c", "cat c\r\n"}});
  const std::string b = run.dir.file("tree/b");
  run.run.device.on_read_key = [&b](int) { std::filesystem::remove(b); };
  run.run.device.push_key(' ', at_a_wait);
  run.run.device.push_key(' ', at_a_wait);
  EXPECT_EQ(run.go({"/Scat", "/Itree", "/P"}), 5);
  ASSERT_EQ(run.run.device.screens_at_reads().size(), 2u);
  const Grid& at_failure = run.wait(1).grid;
  EXPECT_EQ(row(at_failure, 6), "tree/a");
  EXPECT_EQ(row(at_failure, 7), "cat 15");
  EXPECT_EQ(row(at_failure, 20), "cat 28");
  EXPECT_EQ(row(at_failure, 21), "tree/b: No such file or directory");
  EXPECT_EQ(row(at_failure, 22), "");
  EXPECT_EQ(row(at_failure, 23), "- more -");
  const Grid& end = run.grid();
  EXPECT_EQ(row(end, 6), "tree/b: No such file or directory");
  EXPECT_EQ(row(end, 7), "tree/c");
  EXPECT_EQ(row(end, 8), "cat c");
}

// A stop signal (Ctrl-C) at the prompt after tree/a's last line (its heading and 15 lines take
// the pane's rows 1 to 16) ends the whole run as a stop key there does: the line at the prompt is
// not counted, tree/a's footer says B=1, tree/b is not read, and the exit code tells the signal.
TEST(SeveralFilesKeys, AStopSignalEndsTheWholeRun) {
  clear_stop_signal();
  std::string fifteen;
  for (int i = 1; i <= 15; ++i)
    fifteen += "cat " + std::to_string(i) + "\r\n";
  TreeRun run({{"a", fifteen}, {"b", "cat b\r\n"}});
  run.run.device.on_read_key = [](int) { note_stop_signal(SIGINT); };
  run.run.device.push_key(' ', at_a_wait);
  EXPECT_EQ(run.go({"/Scat", "/Itree", "/Oout", "/P"}), 130);
  clear_stop_signal();
  const std::vector<std::string> got = parts(run.file("out"));
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), footer("a", "S=15 M=14 F=1 E=14 Q=0 C=0 L=0 B=1 W=0 K=0"));
  EXPECT_EQ(run.file("out").find("tree/b"), std::string::npos);
}

}  // namespace
}  // namespace quarl
