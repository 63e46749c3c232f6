// Append files (/A), /O and /A together, and the capture file quarl.cap (/K): which file gets
// what, and that old bytes are never touched. Every case runs quiet and with the display on.

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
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

class FileKindTest : public ::testing::TestWithParam<bool> {
 protected:
  bool quiet() const { return GetParam(); }
  int q() const { return quiet() ? 1 : 0; }
  RunResult run(const TempDir& dir, const Args& args) const {
    return run_program(maybe_quiet(args, quiet()), dir.path());
  }
  Totals totals(int k = 0, int l = 0) const { return {"in.txt", 3, 2, 1, 3, q(), 0, l, 0, 0, k}; }
};

TEST_P(FileKindTest, AppendKeepsOldBytesAndAddsHeader) {
  TempDir dir;
  dir.write("in.txt", input_text);
  // Old bytes with lone LFs, a CR LF and no line end at the end stay exactly as they are.
  const std::string old = "old one\nold two\r\n\xC4\xCD\x1A no end";
  dir.write("app.txt", old);
  const long long before = std::time(nullptr);
  const RunResult r = run(dir, {"/Scat", "/Iin.txt", "/Aapp.txt"});
  const long long after = std::time(nullptr);
  ASSERT_EQ(r.exit_code, 0);
  const std::string bytes = dir.read("app.txt");
  RunTexts found;
  EXPECT_EQ(mask_run_texts(bytes, &found),
            old + appending_header() + records + footer({"CAT"}, totals()));
  ASSERT_EQ(found.stamps.size(), 1u);
  EXPECT_TRUE(stamp_within(found.stamps[0], before, after))
      << "the date stamp " << found.stamps[0] << " is not the local time of the run";
  EXPECT_TRUE(every_lf_after_cr(bytes.substr(old.size())));
}

TEST_P(FileKindTest, MissingAppendFileIsCreatedWithoutBanner) {
  TempDir dir;
  dir.write("in.txt", input_text);
  const RunResult r = run(dir, {"/Scat", "/Iin.txt", "/Aapp.txt"});
  ASSERT_EQ(r.exit_code, 0);
  const std::string bytes = dir.read("app.txt");
  EXPECT_EQ(mask_run_texts(bytes), appending_header() + records + footer({"CAT"}, totals()));
  EXPECT_TRUE(bytes.starts_with("\r\n** [Appending] ** QUARL "));
}

TEST_P(FileKindTest, TwoAppendRunsFollowEachOther) {
  TempDir dir;
  dir.write("in.txt", input_text);
  ASSERT_EQ(run(dir, {"/Scat", "/Iin.txt", "/Aapp.txt"}).exit_code, 0);
  ASSERT_EQ(run(dir, {"/Sdog", "/L", "/Iin.txt", "/Aapp.txt"}).exit_code, 0);
  EXPECT_EQ(mask_run_texts(dir.read("app.txt")),
            appending_header() + records + footer({"CAT"}, totals()) + appending_header() +
                "@line: 2\r\ndog\r\n" + footer({"DOG"}, {"in.txt", 3, 1, 2, 2, q(), 0, 1}));
}

// With /O and /A the later name wins; that one file is emptied and gets the banner, then the
// appending header. The other name is not touched.
struct BothRow {
  Args args;
  const char* winner;
  const char* other;
};

class BothTest : public ::testing::TestWithParam<std::tuple<BothRow, bool>> {};

TEST_P(BothTest, LaterNameGetsBannerThenHeader) {
  const auto& [row, quiet] = GetParam();
  for (const bool prefilled : {false, true}) {
    SCOPED_TRACE(prefilled ? "both files exist" : "neither file exists");
    TempDir dir;
    dir.write("in.txt", input_text);
    if (prefilled) {
      dir.write(row.winner, "winner's old bytes\n");
      dir.write(row.other, "other's old bytes\n");
    }
    Args args = row.args;
    args.insert(args.begin(), {"/Scat", "/Iin.txt"});
    const RunResult r = run_program(maybe_quiet(args, quiet), dir.path());
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(mask_run_texts(dir.read(row.winner)),
              file_banner() + appending_header() + records +
                  footer({"CAT"}, {"in.txt", 3, 2, 1, 3, quiet ? 1 : 0}));
    if (prefilled) {
      EXPECT_EQ(dir.read(row.other), "other's old bytes\n");
    } else {
      EXPECT_FALSE(dir.exists(row.other));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    OutputAndAppend, BothTest,
    ::testing::Combine(::testing::Values(BothRow{{"/Oa.txt", "/Ab.txt"}, "b.txt", "a.txt"},
                                         BothRow{{"/Ab.txt", "/Oa.txt"}, "a.txt", "b.txt"},
                                         BothRow{{"/Aa.txt", "/Ob.txt", "/K"}, "b.txt", "a.txt"},
                                         BothRow{{"-ob.txt", "-aa.txt"}, "a.txt", "b.txt"}),
                       ::testing::Bool()));

// A later /O or /A replaces the name of an earlier one of its kind.
TEST_P(FileKindTest, LaterNameOfTheSameKindWins) {
  TempDir dir;
  dir.write("in.txt", input_text);
  ASSERT_EQ(run(dir, {"/Scat", "/Iin.txt", "/Oa.txt", "/Ob.txt"}).exit_code, 0);
  EXPECT_FALSE(dir.exists("a.txt"));
  EXPECT_EQ(mask_run_texts(dir.read("b.txt")), file_banner() + records + footer({"CAT"}, totals()));
  ASSERT_EQ(run(dir, {"/Scat", "/Iin.txt", "/Ac.txt", "/Ad.txt"}).exit_code, 0);
  EXPECT_FALSE(dir.exists("c.txt"));
  EXPECT_EQ(mask_run_texts(dir.read("d.txt")),
            appending_header() + records + footer({"CAT"}, totals()));
}

TEST_P(FileKindTest, CaptureFileCreatedWithBanner) {
  TempDir dir;
  dir.write("in.txt", input_text);
  const RunResult r = run(dir, {"/Scat", "/Iin.txt", "/K"});
  ASSERT_EQ(r.exit_code, 0);
  if (quiet()) {
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(mask_run_texts(dir.read("quarl.cap")),
            file_banner() + records + footer({"CAT"}, totals(1)));
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.txt", "quarl.cap"}));
}

TEST_P(FileKindTest, SecondCaptureRunAppendsHeader) {
  TempDir dir;
  dir.write("in.txt", input_text);
  ASSERT_EQ(run(dir, {"/Scat", "/Iin.txt", "/K"}).exit_code, 0);
  ASSERT_EQ(run(dir, {"-k", "/Sdog", "/l", "/Iin.txt"}).exit_code, 0);
  const std::string bytes = dir.read("quarl.cap");
  RunTexts found;
  EXPECT_EQ(mask_run_texts(bytes, &found),
            file_banner() + records + footer({"CAT"}, totals(1)) + appending_header() +
                "@line: 2\r\ndog\r\n" +
                footer({"DOG"}, {"in.txt", 3, 1, 2, 2, q(), 0, 1, 0, 0, 1}));
  EXPECT_EQ(found.version_lines.size(), 2u);
  EXPECT_TRUE(every_lf_after_cr(bytes));
}

TEST_P(FileKindTest, CaptureAppendsToForeignBytesUntouched) {
  TempDir dir;
  dir.write("in.txt", input_text);
  dir.write("quarl.cap", "lone\nlf\n");
  ASSERT_EQ(run(dir, {"/Scat", "/Iin.txt", "/K"}).exit_code, 0);
  EXPECT_EQ(mask_run_texts(dir.read("quarl.cap")),
            "lone\nlf\n" + appending_header() + records + footer({"CAT"}, totals(1)));
}

// /K is void when /O or /A stands anywhere on the line: no capture file, K=0.
TEST_P(FileKindTest, CaptureVoidWithOutputOrAppend) {
  for (const Args& files : {Args{"/K", "/Oout.txt"}, Args{"/Oout.txt", "/K"},
                            Args{"/K", "/Aout.txt"}, Args{"/Aout.txt", "-k"}}) {
    for (const bool old_cap : {false, true}) {
      SCOPED_TRACE(files[0] + " " + files[1] + (old_cap ? " with old quarl.cap" : ""));
      TempDir dir;
      dir.write("in.txt", input_text);
      if (old_cap) dir.write("quarl.cap", "old cap\n");
      Args args = {"/Scat", "/Iin.txt"};
      args.insert(args.end(), files.begin(), files.end());
      ASSERT_EQ(run(dir, args).exit_code, 0);
      const bool append = files[0] == "/Aout.txt" || files[1] == "/Aout.txt";
      EXPECT_EQ(mask_run_texts(dir.read("out.txt")), (append ? appending_header() : file_banner()) +
                                                         records + footer({"CAT"}, totals(0)));
      if (old_cap) {
        EXPECT_EQ(dir.read("quarl.cap"), "old cap\n");
      } else {
        EXPECT_FALSE(dir.exists("quarl.cap"));
      }
    }
  }
}

// A read-only quarl.cap can be neither appended to nor emptied: the io error report (its last
// text "- more -" on row 1), then the run goes on with nothing captured. This must hold for a
// user who could write the file anyway (the suite runs as root in CI).
TEST_P(FileKindTest, ReadOnlyCaptureFileIsLeftAlone) {
  TempDir dir;
  dir.write("in.txt", input_text);
  dir.write("quarl.cap", "old cap\n");
  ::chmod(dir.file("quarl.cap").c_str(), 0444);
  const RunResult r = run(dir, {"/Scat", "/Iin.txt", "/K"});
  EXPECT_EQ(r.exit_code, 0);
  const std::string display = final_screen_dump(
      "/Iin.txt /S1\"CAT\"", "line:3         /K              First=1           Last=3",
      "Quarl : 2 matches                 <elapsed>", {"a cat", "cat b"});
  EXPECT_EQ(mask_elapsed(r.out), quiet() ? "- more -\n" : display);
  EXPECT_EQ(dir.read("quarl.cap"), "old cap\n");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.txt", "quarl.cap"}));
}

// The input error message follows the io error report on the console.
TEST_P(FileKindTest, ReadOnlyCaptureFileThenMissingInput) {
  TempDir dir;
  dir.write("quarl.cap", "old cap\n");
  ::chmod(dir.file("quarl.cap").c_str(), 0444);
  const RunResult r = run(dir, {"/Scat", "/Imissing.txt", "/K"});
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.out, "- more -\n Error: Input filename not found! (missing.txt)\n");
  EXPECT_EQ(dir.read("quarl.cap"), "old cap\n");
}

INSTANTIATE_TEST_SUITE_P(Modes, FileKindTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Quiet" : "Display"; });

}  // namespace
}  // namespace quarl::e2e
