// Files others write to as well: two runs adding to one capture or append file at once lose and
// splice nothing; a capture file that exists is never emptied, whatever its read permission; a
// link named quarl.cap planted by another user is not followed. The runs as another user run a
// copy of the program that user can reach, wherever the build lies.

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"
#include "tmux_session.h"

namespace quarl::e2e {
namespace {

constexpr int records_text = 200000;
// Line i of run `who` ('A' or 'B'): its letter, its number and a tail of its letter in lower
// case whose length varies, so that no buffer of the writer ends at a record's end by chance.
std::string record_text(char who, int i) {
  char head[32];
  std::snprintf(head, sizeof head, "match %c%07d ", who, i);
  return head + std::string(static_cast<std::size_t>(10 + i % 37), static_cast<char>(who + 32));
}

std::string input_of(char who) {
  std::string text;
  text.reserve(static_cast<std::size_t>(records_text) * 64);
  for (int i = 1; i <= records_text; ++i)
    text += record_text(who, i) + "\n";
  return text;
}

std::vector<std::string> split_dos_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(at));  // a piece without its line end: never a whole record
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// What a file written by runs A and B holds, line by line.
struct Census {
  int banners = 0;                  // the banner's first ornamented line
  int headers = 0;                  // appending headers
  int footers = 0;                  // footer totals lines
  std::map<char, int> records;      // whole records of each run, in their order
  std::vector<std::string> strays;  // lines that are none of these (spliced records, say)
};

Census take_census(const std::string& bytes) {
  Census census;
  std::map<char, int> next = {{'A', 1}, {'B', 1}};
  for (const std::string& line : split_dos_lines(bytes)) {
    if (line.empty() || line.rfind("        `+,.,+`", 0) == 0 || line.rfind("Quarl 0.4 ", 0) == 0 ||
        line == std::string(80, '\xC4')) {
      continue;
    }
    if (line.rfind(" ,+'''+, Quarl 0.4", 0) == 0) {
      ++census.banners;
    } else if (line.rfind("** [Appending] ** QUARL ", 0) == 0) {
      ++census.headers;
    } else if (line.rfind("\"MATCH\" I=", 0) == 0) {
      ++census.footers;
    } else if (line.size() > 14 && line.rfind("match ", 0) == 0 &&
               (line[6] == 'A' || line[6] == 'B') && line == record_text(line[6], next[line[6]])) {
      ++next[line[6]];
      ++census.records[line[6]];
    } else if (census.strays.size() < 5) {
      census.strays.push_back(line);
    } else {
      census.strays.push_back("...");
    }
  }
  return census;
}

// Starts runs A and B at once, each on its own input, and waits for both.
void run_both(const TempDir& dir, const std::string& file_switch) {
  dir.write("a.txt", input_of('A'));
  dir.write("b.txt", input_of('B'));
  std::vector<std::string> a = {"/Smatch", "/Ia.txt", "/Q"};
  std::vector<std::string> b = {"/Smatch", "/Ib.txt", "/Q"};
  a.push_back(file_switch);
  b.push_back(file_switch);
  StartedProgram run_a(a, dir.path());
  StartedProgram run_b(b, dir.path());
  const RunResult result_a = run_a.wait(60);
  const RunResult result_b = run_b.wait(60);
  EXPECT_EQ(result_a.exit_code, 0) << result_a.out;
  EXPECT_EQ(result_b.exit_code, 0) << result_b.out;
}

TEST(ConcurrentRuns, AddWholeRecordsToOneFile) {
  const std::string old = "\r\nwhat stood here before\r\n";
  struct Row {
    const char* label;
    const char* file_switch;
    const char* file;
    bool existed;
    int banners, headers;  // the new file's banner comes from whichever run made it
  };
  const Row rows[] = {
      {"/K, no quarl.cap", "/K", "quarl.cap", false, 1, 1},
      {"/K, quarl.cap exists", "/K", "quarl.cap", true, 0, 2},
      {"/A, the file exists", "/Ashared.txt", "shared.txt", true, 0, 2},
      {"/A, no file", "/Ashared.txt", "shared.txt", false, 0, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TempDir dir;
    if (row.existed) dir.write(row.file, old);
    run_both(dir, row.file_switch);
    const std::string bytes = dir.read(row.file);
    if (row.existed) {
      EXPECT_EQ(bytes.substr(0, old.size()), old);
    }
    Census census = take_census(row.existed ? bytes.substr(old.size()) : bytes);
    EXPECT_EQ(census.records['A'], records_text);
    EXPECT_EQ(census.records['B'], records_text);
    EXPECT_EQ(census.banners, row.banners);
    EXPECT_EQ(census.headers, row.headers);
    EXPECT_EQ(census.footers, 2);
    EXPECT_TRUE(census.strays.empty())
        << census.strays.size() << " stray lines, first " << census.strays.front();
  }
}

// --- The capture file's own permissions ------------------------------------------------------

// A quarl.cap that may be written but not read is added to: its old records stay. Run as an
// unprivileged user, for whom the permission bits count.
TEST(CaptureFile, WriteOnlyIsAddedTo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  const ProgramForUser program(nobody_uid);
  if (!program.unreachable().empty()) GTEST_SKIP() << program.unreachable();
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string old = "\r\nold records\r\n";
  dir.write("quarl.cap", old);
  ASSERT_EQ(::chown(dir.file("quarl.cap").c_str(), nobody_uid, nobody_uid), 0);
  ASSERT_EQ(::chmod(dir.file("quarl.cap").c_str(), 0200), 0);
  dir.write("in.txt", "one match\nnone\n");
  ASSERT_EQ(::chmod(dir.file("in.txt").c_str(), 0644), 0);
  StartOptions options;
  options.uid = nobody_uid;
  options.gid = nobody_uid;
  options.program = program.path();
  const RunResult result =
      StartedProgram({"/Smatch", "/Iin.txt", "/K", "/Q"}, dir.path(), options).wait();
  EXPECT_EQ(result.exit_code, 0) << result.out;
  const std::string bytes = dir.read("quarl.cap");
  ASSERT_EQ(bytes.substr(0, old.size()), old);
  EXPECT_EQ(bytes.substr(old.size(), 25), "\r\n** [Appending] ** QUARL");
  EXPECT_NE(bytes.find("\r\none match\r\n"), std::string::npos);
}

// --- Planted links ---------------------------------------------------------------------------

// The user's own link to a file not made yet: followed, and the file made with its banner.
TEST(CaptureFile, OwnLinkToNoFileYetMakesIt) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("logs").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("logs/capture.txt", dir.file("quarl.cap").c_str()), 0);
  dir.write("in.txt", "one match\n");
  const RunResult result = run_program({"/Smatch", "/Iin.txt", "/K", "/Q"}, dir.path());
  EXPECT_EQ(result.exit_code, 0) << result.out;
  const std::string bytes = read_file(dir.file("logs/capture.txt"));
  EXPECT_EQ(bytes.substr(0, 20), "\r\n ,+'''+, Quarl 0.4") << bytes;
  EXPECT_NE(bytes.find("\r\none match\r\n"), std::string::npos) << bytes;
}

// A shared folder (world-writable, sticky) where an unprivileged user planted quarl.cap as a
// link to a file of root's. A run by anyone but the link's owner does not write through it: it
// reports the capture file as one that cannot be opened and goes on without capture. The
// link's owner's own run, and a link of root's own making, are followed.
TEST(CaptureFile, PlantedLinkIsFollowedOnlyForItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant a link as another user";
  const ToolResult setpriv = run_tool({"setpriv", "--version"});
  if (setpriv.exit_code != 0) GTEST_SKIP() << "setpriv is not installed";
  const ProgramForUser program(nobody_uid);
  if (!program.unreachable().empty()) GTEST_SKIP() << program.unreachable();
  struct Row {
    const char* label;
    bool planted_by_nobody;
    bool run_as_nobody;
    bool followed;
  };
  const Row rows[] = {
      {"planted by nobody, run by root", true, false, false},
      {"planted by nobody, run by nobody", true, true, true},
      {"made by root, run by root", false, false, true},
  };
  const std::string secret = "root:x:0:0:root:/root:/bin/bash\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::filesystem::path shared = dir.file("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    dir.write("target", secret);
    // The target is one the running user may write: only the link decides.
    ASSERT_EQ(::chmod(dir.file("target").c_str(), 0666), 0);
    const std::string link = (shared / "quarl.cap").string();
    const std::string target = dir.file("target");
    if (row.planted_by_nobody) {
      const ToolResult planted = run_tool({"setpriv", "--reuid=65534", "--regid=65534",
                                           "--clear-groups", "ln", "-s", target, link});
      ASSERT_EQ(planted.exit_code, 0) << planted.out;
    } else {
      ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    }
    struct stat link_info {};
    ASSERT_EQ(::lstat(link.c_str(), &link_info), 0);
    ASSERT_EQ(link_info.st_uid, row.planted_by_nobody ? static_cast<uid_t>(nobody_uid) : 0u);
    write_file(shared / "in.txt", "one match\n");
    ASSERT_EQ(::chmod((shared / "in.txt").c_str(), 0644), 0);

    StartOptions options;
    if (row.run_as_nobody) options.uid = options.gid = nobody_uid;
    options.program = program.path();
    // Quiet and headless: the console's screen comes out on standard output, and the report's
    // "- more -" stays on it where "io error: QUARL.CAP " was written first.
    const RunResult result =
        StartedProgram({"/Smatch", "/Iin.txt", "/K", "/Q"}, shared, options).wait();
    EXPECT_EQ(result.exit_code, 0) << result.out;
    const std::string bytes = read_file(dir.file("target"));
    if (row.followed) {
      EXPECT_EQ(bytes.substr(0, secret.size()), secret);
      EXPECT_NE(bytes.find("\r\none match\r\n"), std::string::npos) << bytes;
      EXPECT_EQ(result.out, "") << "nothing written on the console";
    } else {
      EXPECT_EQ(bytes, secret);
      EXPECT_EQ(result.out, "- more -\n") << "the capture file's report";
    }
    // The link itself is left as it was.
    struct stat after {};
    ASSERT_EQ(::lstat(link.c_str(), &after), 0);
    EXPECT_TRUE(S_ISLNK(after.st_mode));
  }
}

}  // namespace
}  // namespace quarl::e2e
