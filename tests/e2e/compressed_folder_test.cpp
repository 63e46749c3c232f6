// A folder of compressed files read on all processors, where reader threads decompress and decide
// several files at once ahead of the scan, leaves what the same run on one processor leaves,
// where the scan decompresses each file itself when its turn comes: the same records, footers,
// line numbers, display, reports and exit code, over rare and common units, files bigger than
// what a reader notes of one, damaged streams, long lines, Ctrl-Z, NULs and files that end
// without a line end.

#include <sched.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "run_program.h"
#include "support/compressors.h"
#include "tmux_session.h"

namespace quarl::e2e {
namespace {

using compressors::built_formats;
using compressors::compress;

int usable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Lines "<n> <word> ..." of about 40 bytes, "dog" in one line of 7, "bird" in one of 1,000,
// `lines` of them; a CR LF end in every third line.
std::string log_lines(int lines, int seed) {
  std::string text;
  for (int n = 1; n <= lines; ++n) {
    const int key = n + seed;
    text += std::to_string(key) + (key % 1000 == 0 ? " a bird sings"
                                   : key % 7 == 0  ? " the dog barks"
                                                   : " cat naps");
    text += " at " + std::to_string(key * 7919 % 100003) + " o'clock";
    text += n % 3 == 0 ? "\r\n" : "\n";
  }
  return text;
}

// Where two outcomes part, with some bytes of each from a little before: the files are big.
std::string where_they_part(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at])
    ++at;
  if (at == a.size() && at == b.size()) return "the same";
  const std::size_t from = at > 80 ? at - 80 : 0;
  return "at byte " + std::to_string(at) + " of " + std::to_string(a.size()) + " and " +
         std::to_string(b.size()) + ":\n" + a.substr(from, 240) + "\n---\n" + b.substr(from, 240);
}

struct Outcome {
  int exit_code = -1;
  std::string file, out, err;
};

Outcome run_on(const TempDir& dir, bool all, const std::string& switches) {
  const std::string command = "cd \"$1\" && rm -f out.txt && taskset -c " + processor_list(all) +
                              " \"$2\" /Ilogs /Oout.txt " + switches +
                              " > stdout.txt 2> stderr.txt; echo $? > code.txt";
  run_tool({"sh", "-c", command, "sh", dir.path(), std::string(QUARL_BINARY)});
  Outcome outcome;
  outcome.exit_code = std::stoi(dir.read("code.txt"));
  outcome.file = mask_run_texts(dir.read("out.txt"));
  outcome.out = mask_run_texts(dir.read("stdout.txt"));
  outcome.err = dir.read("stderr.txt");
  return outcome;
}

// The folder: files in listing order, each of the kinds a reader hands on at a different place.
void write_folder(TempDir& dir, CompressedFormat format) {
  std::filesystem::create_directory(dir.file("logs"));
  const std::string big = log_lines(40000, 0);  // about 1.6 MiB: more than a reader notes
  const std::string damaged = compress(format, log_lines(20000, 5));
  std::string corrupt = damaged;
  for (std::size_t at = corrupt.size() / 2; at < corrupt.size() / 2 + 64; ++at)
    corrupt[at] = static_cast<char>(corrupt[at] ^ 0x5a);
  const std::string long_line = "dog " + std::string(20000, 'y') + " bird\n";
  const std::string longer_line = "cat " + std::string(70000, 'z') + " dog\n";
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"a01", compress(format, log_lines(100, 1))},
      {"a02", compress(format, big)},
      {"a03", compress(format, "")},
      {"a04", compress(format, log_lines(3000, 2) + "dog without an end")},
      {"a05", damaged.substr(0, damaged.size() / 2)},
      {"a06", compress(format, log_lines(5000, 3))},
      {"a07", corrupt},
      {"a08", compress(format, log_lines(2000, 4) + long_line + longer_line + log_lines(2000, 8))},
      {"a09", compress(format, log_lines(30000, 6) + "dog\x1a" + "dog after it\n")},
      {"a10", compress(format, log_lines(10, 7) + std::string("dog \0 nul\n", 10))},
      {"a11", compress(format,
                       log_lines(9000, 9) + std::string("dog \0 nul\n", 10) + log_lines(3000, 10))},
      {"a12", compress(format, log_lines(600, 11) + "a dog line with a \r CR inside\n" + "bird " +
                                   std::string(600, 'w') + "\n" + log_lines(600, 12))},
      {"a13", log_lines(50, 13)},
      {"a14", compress(format, log_lines(2000, 14)) + compress(format, log_lines(2000, 15))},
      {"a15", compress(format, big)},
  };
  for (const auto& file : files)
    dir.write("logs/" + std::string(file.name), file.bytes);
}

TEST(CompressedFolder, ReadersAheadLeaveWhatTheScanAloneLeaves) {
  if (usable() < 2) GTEST_SKIP() << "one processor: no readers decompress ahead";
  for (const CompressedFormat format : built_formats()) {
    TempDir dir;
    write_folder(dir, format);
    for (const char* switches : {"/Sbird /Q", "/Sdog /Q", "/Sdog /L /Q", "/Sbird /L",
                                 "/SDog /C /W /Q", "/Ncat /L /Q", "/Sdog /Nbarks /L /Q"}) {
      SCOPED_TRACE(std::string(format_name(format)) + " " + switches);
      const Outcome alone = run_on(dir, false, switches);
      const Outcome ahead = run_on(dir, true, switches);
      EXPECT_EQ(ahead.exit_code, alone.exit_code);
      EXPECT_TRUE(ahead.file == alone.file) << where_they_part(ahead.file, alone.file);
      EXPECT_TRUE(ahead.out == alone.out) << where_they_part(ahead.out, alone.out);
      EXPECT_EQ(ahead.err, alone.err);
    }
  }
}

}  // namespace
}  // namespace quarl::e2e
