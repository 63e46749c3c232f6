// Runs of the built program over several files: what each kind of /I value lists (wildcards,
// `**`, folders with hidden names, links, binaries, empty folders), in which order, and what
// a file or folder that cannot be read does to the run (named, counted, the run goes on, exit
// code 5 or 9), on the final screen and on standard error.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "run_program.h"
#include "tmux_session.h"

namespace quarl::e2e {
namespace {

#ifndef QUARL_FAILING_READ
#error "QUARL_FAILING_READ must name the read-failing shim"
#endif

using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

// The input names of the footers of a written file, in their order.
Names footer_names(const std::string& file) {
  static const std::regex totals("I=(\\S*) S=");
  Names names;
  for (auto it = std::sregex_iterator(file.begin(), file.end(), totals);
       it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1].str());
  return names;
}

// The files field at the end of the final screen's fourth row (a run without a terminal writes
// the screen to standard output).
std::string files_field(const std::string& dump) {
  const std::vector<std::string> rows = screen_rows(dump);
  if (rows.size() < 4 || rows[3].size() <= 60) return "<none>";
  return rows[3].substr(60);
}

void make(const TempDir& dir, const std::string& path, const std::string& bytes = "cat\r\n") {
  std::filesystem::create_directories(std::filesystem::path(dir.file(path)).parent_path());
  dir.write(path, bytes);
}

void link(const TempDir& dir, const std::string& target, const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(dir.file(path)).parent_path());
  std::filesystem::create_symlink(target, dir.file(path));
}

// A tree of files that every row lists from: each file holds a line with "cat", so each one
// read writes its part.
void common_tree(const TempDir& dir) {
  for (const char* path : {"logs/a.log", "logs/b.log", "logs/ab.log", "logs/c.txt", "logs/.h.log",
                           "logs/B.log", "logs/old/x.log", "logs/old/deep/y.log", "logs/.git/z.log",
                           "src/main.c", "src/lib/util.c", "src/lib/util.h", "top.c"})
    make(dir, path);
}

struct Listing {
  const char* name;
  std::function<void(const TempDir&)> more;  // besides the common tree
  std::string value;
  int code;
  Names names;  // the files read, from their footers
  std::string files;
};

const Listing listings[] = {
    {"Star",
     {},
     "logs/*.log",
     0,
     {"logs/B.log", "logs/a.log", "logs/ab.log", "logs/b.log"},
     "Files=4"},
    {"Question", {}, "logs/?.log", 0, {"logs/B.log", "logs/a.log", "logs/b.log"}, "Files=3"},
    {"Set", {}, "logs/[ab]*", 0, {"logs/a.log", "logs/ab.log", "logs/b.log"}, "Files=3"},
    {"NegatedSet", {}, "logs/[!ab].*", 0, {"logs/B.log", "logs/c.txt"}, "Files=2"},
    {"StarInAFolder", {}, "*/lib/*.c", 0, {"src/lib/util.c"}, "Files=1"},
    // `**` matches any depth of folders, none among them; hidden folders are passed over.
    {"AnyDepth", {}, "**/*.c", 0, {"src/lib/util.c", "src/main.c", "top.c"}, "Files=3"},
    {"AnyDepthBelow",
     {},
     "logs/**/*.log",
     0,
     {"logs/B.log", "logs/a.log", "logs/ab.log", "logs/b.log", "logs/old/deep/y.log",
      "logs/old/x.log"},
     "Files=6"},
    // A folder stands for every file below it, names beginning with '.' passed over.
    {"Folder",
     {},
     "logs",
     0,
     {"logs/B.log", "logs/a.log", "logs/ab.log", "logs/b.log", "logs/c.txt", "logs/old/deep/y.log",
      "logs/old/x.log"},
     "Files=7"},
    {"FolderWithSlash",
     {},
     "src/",
     0,
     {"src/lib/util.c", "src/lib/util.h", "src/main.c"},
     "Files=3"},
    // A hidden name typed is read.
    {"HiddenNamed", {}, "logs/.git/*", 0, {"logs/.git/z.log"}, "Files=1"},
    {"HiddenByADot", {}, "logs/.*", 0, {"logs/.h.log"}, "Files=1"},
    // A link to a folder is not followed below a folder, so a loop of links reads nothing twice;
    // a link to a file is read by its own name.
    {"LinkLoop",
     [](const TempDir& dir) {
       link(dir, "..", "src/lib/up");
       link(dir, "util.c", "src/lib/same.c");
     },
     "src",
     0,
     {"src/lib/same.c", "src/lib/util.c", "src/lib/util.h", "src/main.c"},
     "Files=4"},
    // A binary file (a NUL in its first block) is passed over and counted.
    {"Binary",
     [](const TempDir& dir) {
       make(dir, "src/prog.o",
            std::string("cat\0\x7f"
                        "ELF",
                        7));
     },
     "src",
     0,
     {"src/lib/util.c", "src/lib/util.h", "src/main.c"},
     "Files=3 Skip=1"},
    // An empty folder below changes nothing; one named stands for no file.
    {"EmptyFolderBelow",
     [](const TempDir& dir) { std::filesystem::create_directories(dir.file("src/empty")); },
     "src/**/*.c",
     0,
     {"src/lib/util.c", "src/main.c"},
     "Files=2"},
    {"EmptyFolder",
     [](const TempDir& dir) { std::filesystem::create_directories(dir.file("empty")); },
     "empty",
     5,
     {},
     "<none>"},
    {"NoMatch", {}, "logs/*.zip", 5, {}, "<none>"},
    // A value that names a file is that file, wildcard characters and all.
    {"NamedWithAStar",
     [](const TempDir& dir) { make(dir, "logs/*.log", "cat\r\n"); },
     "logs/*.log",
     0,
     {"logs/*.log"},
     "<none>"},
};

class ListingTest : public ::testing::TestWithParam<Listing> {};

TEST_P(ListingTest, ReadsTheFilesInTheOrderOfTheirPaths) {
  const Listing& row = GetParam();
  TempDir dir;
  common_tree(dir);
  if (row.more) row.more(dir);
  const RunResult r = run_program({"/Scat", "/I" + row.value, "/Oout.lst", "/L"}, dir.path());
  EXPECT_EQ(r.exit_code, row.code) << r.out;
  if (row.code == 5) {
    EXPECT_EQ(r.out, input_not_found_dump(row.value));
    EXPECT_FALSE(dir.exists("out.lst"));
    return;
  }
  EXPECT_EQ(footer_names(dir.read("out.lst")), row.names);
  EXPECT_EQ(files_field(r.out), row.files) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Values, ListingTest, ::testing::ValuesIn(listings),
                         [](const auto& info) { return std::string(info.param.name); });

// A file and a folder that cannot be read (the run as an unprivileged user, for whom the
// permission bits count): each is named where it comes in the order, the other files are read
// whole, and the run ends with exit code 5. A quiet run names them on standard error.
TEST(SeveralFilesFailures, UnreadableFilesAndFoldersAreNamed) {
  const ProgramForUser program(nobody_uid);
  if (::geteuid() == 0 && !program.unreachable().empty()) GTEST_SKIP() << program.unreachable();
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "display");
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    make(dir, "tree/a", "cat a\r\n");
    make(dir, "tree/b-locked", "cat b\r\n");
    make(dir, "tree/c-closed/inside", "cat c\r\n");
    make(dir, "tree/d", "cat d\r\n");
    ::chmod(dir.file("tree/b-locked").c_str(), 0);
    ::chmod(dir.file("tree/c-closed").c_str(), 0);
    StartOptions options;
    if (::geteuid() == 0) {
      options.uid = nobody_uid;
      options.gid = nobody_uid;
      options.program = program.path();
    }
    Args args = {"/Scat", "/Itree", "/Oout.lst"};
    if (quiet) args.push_back("/Q");
    StartedProgram started(args, dir.path(), options);
    const RunResult r = started.wait();
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(footer_names(dir.read("out.lst")), (Names{"tree/a", "tree/d"}));
    if (quiet) {
      EXPECT_EQ(r.err,
                "quarl: tree/b-locked: Permission denied\n"
                "quarl: tree/c-closed: Permission denied\n");
    } else {
      EXPECT_EQ(r.err, "");
      const std::vector<std::string> rows = screen_rows(r.out);
      ASSERT_GE(rows.size(), 11u) << r.out;
      EXPECT_EQ(rows[5], "tree/a");
      EXPECT_EQ(rows[6], "cat a");
      EXPECT_EQ(rows[7], "tree/b-locked: Permission denied");
      EXPECT_EQ(rows[8], "tree/c-closed: Permission denied");
      EXPECT_EQ(rows[9], "tree/d");
      EXPECT_EQ(files_field(r.out), "Files=2 Fail=2");
    }
    ::chmod(dir.file("tree/c-closed").c_str(), 0755);  // for the folder to be removed
  }
}

// A read that fails part way (EIO from a failing disk): the file's records and footer count what
// was read, it is named, the next file is read whole, and the run ends with exit code 9.
TEST(SeveralFilesFailures, AReadThatFailsPartWay) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "display");
    TempDir dir;
    make(dir, "tree/a", "cat a\r\n");
    make(dir, "tree/in.txt", "cat 1\r\ncat 2\r\ncat 3\r\n");
    make(dir, "tree/z", "cat z\r\n");
    StartOptions options;
    options.environment = {std::string("LD_PRELOAD=") + QUARL_FAILING_READ,
                           "QUARL_FAIL_READ_NAME=in.txt", "QUARL_FAIL_READ_AFTER=14"};
    Args args = {"/Scat", "/Itree", "/Oout.lst"};
    if (quiet) args.push_back("/Q");
    StartedProgram started(args, dir.path(), options);
    const RunResult r = started.wait();
    EXPECT_EQ(r.exit_code, 9);
    const std::string out = dir.read("out.lst");
    EXPECT_EQ(footer_names(out), (Names{"tree/a", "tree/in.txt", "tree/z"}));
    EXPECT_NE(out.find("I=tree/in.txt S=2 M=2 F=1 E=2"), std::string::npos) << out;
    if (quiet) {
      EXPECT_EQ(r.err, "quarl: tree/in.txt: Input/output error\n");
    } else {
      EXPECT_NE(r.out.find("\ntree/in.txt: Input/output error\ntree/z\n"), std::string::npos)
          << r.out;
      EXPECT_EQ(files_field(r.out), "Files=3 Fail=1");
    }
  }
}

}  // namespace
}  // namespace quarl::e2e
