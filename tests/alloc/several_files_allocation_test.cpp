// The scan of each file of a run over several files allocates nothing and reads a buffer at a
// time, like the scan of a single input: the listing and the opening take their memory between
// files. Watched here is a later file's scan, from its first read (past its first block, which
// the readers that open the files ahead read) to the read that finds its end, with keys during
// it (the K press that opens the capture file among them) and the appending header its first
// match writes.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "frame/run.h"
#include "key_script_device.h"
#include "platform/standard_output.h"
#include "run_support.h"
#include "scan_watch.h"

namespace quarl::alloc_test {
namespace {

using run_test::ArgumentVector;
using run_test::InDirectory;
using run_test::TempDir;
using run_test::write_file;

// A file of several blocks (about 640 KiB), read with read(2) after its first block, not ahead by
// the threads that read a big file's blocks.
constexpr long lines_per_file = 60000;

std::string file_of(char name) {
  std::string text;
  static const char* const kinds[] = {"the cat sat", "a dog ran", "CAT and dog", "bird", "",
                                      "catalog",     "dog_cat"};
  for (long i = 0; i < lines_per_file; ++i)
    text += std::string(1, name) + " " + kinds[i % 7] + (i % 3 == 0 ? "\n" : "\r\n");
  return text;
}

struct Row {
  const char* name;
  std::vector<std::string> args;  // besides /I
  std::vector<ScanKey> keys;      // polls count the lines of every file: tree/b's come second
  const char* watched;            // the file whose scan is watched
};

const Row rows[] = {
    {"QuietOutput", {"/q", "/scat", "/oout.txt"}, {}, "tree/b"},
    {"QuietCaptureThirdFile", {"/q", "/k", "/scat", "/l"}, {}, "tree/c"},
    // K on tree/b's line 40000 (past its first block) opens the capture file; tree/c's part gets
    // its appending header.
    {"DisplayCaptureKey", {"/scat"}, {{'K', 100000}, {'L', 101000}}, "tree/b"},
    {"DisplayCaptureKeyThirdFile", {"/scat"}, {{'K', 100000}, {'C', 160000}}, "tree/c"},
    {"DisplayAppend", {"/scat", "/sdog", "/aout.txt"}, {{'W', 155000}, {'K', 160000}}, "tree/c"},
};

class SeveralFilesAllocationTest : public ::testing::TestWithParam<Row> {};

TEST_P(SeveralFilesAllocationTest, EachFilesScanAllocatesNothing) {
  const Row& row = GetParam();
  TempDir dir;
  std::filesystem::create_directory(dir.file("tree"));
  for (const char name : {'a', 'b', 'c'})
    write_file(dir.file(std::string("tree/") + name), file_of(name));
  KeyScriptDevice device(row.keys, "");
  Console con(device);
  std::vector<std::string> args = row.args;
  args.push_back("/Itree");
  ArgumentVector vector(args);
  StandardOutput out;
  int code = -1;
  ScanCounts counts;
  {
    InDirectory in(dir.path());
    watch_scan_of(dir.file(row.watched).c_str());
    code = run_quarl(vector.argc(), vector.argv(), con, out);
    counts = stop_watching();
  }
  ASSERT_EQ(code, 0);
  ASSERT_TRUE(counts.began && counts.ended) << "the scan was not seen";
  EXPECT_EQ(counts.allocations, 0);
  EXPECT_EQ(counts.frees, 0);
  EXPECT_LT(counts.reads + counts.writes, lines_per_file / 20)
      << "reads " << counts.reads << ", writes " << counts.writes;
  EXPECT_EQ(device.scan_keys_left(), 0u);
  EXPECT_GE(device.polls(), row.args[0] == "/q" ? 3 * lines_per_file : 0);
}

INSTANTIATE_TEST_SUITE_P(Runs, SeveralFilesAllocationTest, ::testing::ValuesIn(rows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarl::alloc_test
