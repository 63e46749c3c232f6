// Runs of the built program over compressed input: a file whose first bytes are the magic of
// gzip, bzip2, xz or zstd is read as the text it decompresses to, whatever its name, and leaves
// the records and footer the same text uncompressed leaves (the footer's name as typed); streams
// in a row are one text; a stream cut short, damaged or over a cap ends the input with exit
// code 9 and its report after the summary and the footer of what was read; standard input,
// FIFOs fed in bursts and the files of a folder are read decompressed too.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "input_fifo.h"
#include "run_program.h"
#include "support/address_sanitizer.h"
#include "support/compressors.h"

namespace quarl::e2e {
namespace {

using compressors::built_formats;
using compressors::compress;
using Args = std::vector<std::string>;

std::string name_of(CompressedFormat format) {
  return std::string(format_name(format));
}

// A file name that does not tell the format: the first bytes do.
std::string compressed_name(CompressedFormat format) {
  return "in-" + name_of(format) + ".log";
}

// Lines "cat <n> <hex>" with some other lines between, CR LF and bare LF ends, a CR inside, a
// line longer than a piece and bytes 128-255: a text that compresses to about a third of it.
std::string sample_text(int lines) {
  std::string text;
  std::uint64_t state = 88172645463325252ull;
  for (int n = 1; n <= lines; ++n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    char hex[20];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(state));
    text += (n % 7 == 0 ? "dog " : n % 11 == 0 ? "Cat " : "cat ") + std::to_string(n) + " " + hex;
    if (n % 97 == 0) text += " a bit \x80\xC4\xFF of c\rat " + std::string(600, 'x');
    text += n % 5 == 0 ? "\n" : "\r\n";
  }
  return text;
}

// The written file with the footers' input names (as typed) made the same.
std::string with_name(std::string file, const std::string& from, const std::string& to) {
  const std::string was = "I=" + from + " ", is = "I=" + to + " ";
  for (std::size_t at = file.find(was); at != std::string::npos; at = file.find(was, at))
    file.replace(at, was.size(), is);
  return file;
}

// The part of a written file (masked) between its banner or appending header and its last
// footer: its records.
std::string records_of(const std::string& file) {
  std::size_t footer = file.rfind("I=");
  if (footer == std::string::npos || footer < 2) return "<none>";
  footer = file.compare(footer - 2, 2, "\r\n") == 0 ? footer - 2 : file.rfind("\r\n\"", footer);
  for (const std::string& start : {file_banner(), appending_header()}) {
    if (file.compare(0, start.size(), start) == 0 && footer >= start.size())
      return file.substr(start.size(), footer - start.size());
  }
  return "<none>";
}

struct RunOver {
  RunResult result;
  std::string file;  // the written file, masked (mask_run_texts)
};

// Runs `args` (with /I the input and /O out.txt unless args write elsewhere) in dir.
RunOver run_over(const TempDir& dir, const std::string& input, Args args,
                 const std::string& written = "out.txt") {
  args.push_back("/I" + input);
  RunOver over;
  over.result = run_program(args, dir.path());
  over.file = mask_run_texts(dir.read(written));
  return over;
}

// Each format end to end: the same records and footers as the text uncompressed, for every kind
// of written file and switch that reads the text differently.
TEST(CompressedInput, EachFormatLeavesTheRecordsOfItsText) {
  const std::string text = sample_text(3000) + "\x1a after the Ctrl-Z: never read\r\n";
  struct Row {
    const char* name;
    Args args;
    std::string written;
  };
  const Row rows[] = {
      {"quiet, /O", {"/Scat", "/Oout.txt", "/Q"}, "out.txt"},
      {"quiet, /O, line numbers, whole words", {"/Scat", "/Oout.txt", "/L", "/W", "/Q"}, "out.txt"},
      {"quiet, two units, /A", {"/S1", "/Sa_bit", "/Aout.txt", "/Q"}, "out.txt"},
      {"quiet, the exclusion unit alone", {"/Ncat", "/Oout.txt", "/Q", "/L"}, "out.txt"},
      {"display, /K", {"/Sdog", "/K"}, "quarl.cap"},
      {"display, /O, case", {"/SCat", "/Oout.txt", "/C"}, "out.txt"},
  };
  for (const CompressedFormat format : built_formats()) {
    for (const Row& row : rows) {
      SCOPED_TRACE(name_of(format) + ", " + row.name);
      TempDir plain_dir, compressed_dir;
      plain_dir.write("in.txt", text);
      compressed_dir.write(compressed_name(format), compress(format, text));
      const RunOver plain = run_over(plain_dir, "in.txt", row.args, row.written);
      const RunOver compressed =
          run_over(compressed_dir, compressed_name(format), row.args, row.written);
      EXPECT_EQ(plain.result.exit_code, 0) << plain.result.out;
      EXPECT_EQ(compressed.result.exit_code, 0) << compressed.result.out;
      EXPECT_GT(records_of(plain.file).size(), 1000u) << "the text has matches";
      EXPECT_NE(records_of(plain.file), "<none>");
      EXPECT_TRUE(with_name(plain.file, "in.txt", compressed_name(format)) == compressed.file)
          << totals(plain.file) << "\n"
          << totals(compressed.file);
    }
  }
}

// Streams in a row (logrotate's and `cat a.gz b.gz`'s gzip members, and the same of the other
// formats, an empty stream among them) are one text: a line cut by a stream's end goes on in the
// next.
TEST(CompressedInput, StreamsInARowAreOneText) {
  const std::string first = sample_text(500) + "cat cut by the end of a str",
                    second = "eam goes on\r\n" + sample_text(300);
  for (const CompressedFormat format : built_formats()) {
    SCOPED_TRACE(name_of(format));
    TempDir dir;
    dir.write("in.txt", first + second);
    dir.write("in.z", compress(format, first) + compress(format, "") + compress(format, second));
    const RunOver plain = run_over(dir, "in.txt", {"/Scat", "/Oout.txt", "/Q", "/L"});
    const RunOver compressed = run_over(dir, "in.z", {"/Scat", "/Oout.txt", "/Q", "/L"});
    EXPECT_EQ(compressed.result.exit_code, 0) << compressed.result.out;
    EXPECT_TRUE(with_name(plain.file, "in.txt", "in.z") == compressed.file)
        << totals(compressed.file);
    EXPECT_NE(compressed.file.find("cat cut by the end of a stream goes on\r\n"),
              std::string::npos);
  }
}

// The footer of a quiet /O run over lines that all hold "cat" or not: whole, its fields those of
// the records before it (every line a match but perhaps the last, cut where the text ended).
void expect_whole_footer(const std::string& file, const std::string& name) {
  static const std::regex footer(
      "\r\n\"CAT\" I=([^ ]+) S=([0-9]+) M=([0-9]+) F=([0-9]+) E=([0-9]+) Q=1 C=0 L=0 B=0 W=0 "
      "K=0\r\n<version line>\r\n\xC4{80}\r\n$");
  std::smatch fields;
  ASSERT_TRUE(std::regex_search(file, fields, footer)) << file.substr(file.size() - 200);
  EXPECT_EQ(fields[1], name);
  const long lines = std::stol(fields[2]), matches = std::stol(fields[3]);
  const std::string records = records_of(file);
  EXPECT_EQ(matches, std::count(records.begin(), records.end(), '\n') +
                         (!records.empty() && records.back() != '\n'));
  EXPECT_TRUE(lines == matches || lines == matches + 1) << lines << " lines, " << matches;
  EXPECT_EQ(fields[4], matches > 0 ? "1" : "0");
  EXPECT_EQ(std::stol(fields[5]), matches);
}

// The report of a read that failed, with the decompressor's account, as the console leaves it
// (a long text goes on in the next row of 80 columns).
std::string unwrapped(std::string out) {
  out.erase(std::remove(out.begin(), out.end(), '\n'), out.end());
  return out;
}

// Cut at every 4 KiB boundary: exit code 9 and the report after the footer of what was read,
// whose records are an exact beginning of those of the whole text.
TEST(CompressedInput, AStreamCutShortEndsWithCode9AfterWhatWasRead) {
  std::string text;
  for (int n = 1; n <= 6000; ++n)
    text += "cat " + std::to_string(n * 7919 % 100003) + " " + std::to_string(n) + "\r\n";
  for (const CompressedFormat format : built_formats()) {
    const std::string compressed = compress(format, text);
    TempDir dir;
    dir.write("in.txt", text);
    const RunOver whole = run_over(dir, "in.txt", {"/Scat", "/Oout.txt", "/Q"});
    const std::string whole_records = records_of(whole.file);
    ASSERT_GT(compressed.size(), 3 * 4096u) << name_of(format);
    for (std::size_t cut = 4096; cut < compressed.size(); cut += 4096) {
      SCOPED_TRACE(name_of(format) + " cut at " + std::to_string(cut));
      dir.write("cut.z", compressed.substr(0, cut));
      const RunOver run = run_over(dir, "cut.z", {"/Scat", "/Oout.txt", "/Q"});
      EXPECT_EQ(run.result.exit_code, 9);
      const std::string out = unwrapped(run.result.out);
      EXPECT_NE(out.find(" Error: Can't read Input file (cut.z) " + name_of(format) +
                         ": the input ends inside a stream, after "),
                std::string::npos)
          << out;
      const std::string records = records_of(run.file);
      EXPECT_EQ(whole_records.compare(0, records.size(), records), 0) << "an exact beginning";
      expect_whole_footer(run.file, "cut.z");
    }
  }
}

// On the display (the final screen written out), the report and the decompressor's account
// under it both stay on the screen's last rows, below the pane's last lines, however many rows
// the account takes; the summary above counts the lines read.
TEST(CompressedInput, OnTheDisplayTheReportStaysAboveTheAccount) {
  std::string text;
  for (int n = 1; n <= 6000; ++n)
    text += "cat " + std::to_string(n) + "\r\n";
  struct Row {
    const char* label;
    CompressedFormat format;
    std::string bytes;
    const char* account;  // its start, after the format's name
    const char* ending;   // its end
  };
  std::vector<Row> rows;
  for (const CompressedFormat format : built_formats()) {
    const std::string compressed = compress(format, text);
    rows.push_back({"cut", format, compressed.substr(0, compressed.size() / 2),
                    ": the input ends inside a stream, after ", " bytes of input"});
  }
#ifdef QUARL_READS_XZ
  rows.push_back({"over the cap", CompressedFormat::xz,
                  compressors::with_xz_dictionary(compress(CompressedFormat::xz, text), 29),
                  ": a stream needs 97 MiB of memory to decompress, more than the limit of ",
                  " bytes of input"});
#endif
  for (const Row& row : rows) {
    SCOPED_TRACE(name_of(row.format) + ", " + row.label);
    TempDir dir;
    dir.write("in.z", row.bytes);
    const RunOver run = run_over(dir, "in.z", {"/Scat", "/Oout.txt"});
    EXPECT_EQ(run.result.exit_code, 9);
    const std::string& out = run.result.out;
    const std::size_t report = out.find("\n Error: Can't read Input file (in.z)\n");
    ASSERT_NE(report, std::string::npos) << out;
    const std::string rest = unwrapped(out.substr(report));
    const std::string start =
        " Error: Can't read Input file (in.z) " + name_of(row.format) + row.account;
    EXPECT_EQ(rest.substr(0, start.size()), start);
    EXPECT_EQ(rest.substr(rest.size() - std::strlen(row.ending)), row.ending) << rest;
    const std::size_t matches = out.find("Quarl : ");
    ASSERT_NE(matches, std::string::npos) << out;
    EXPECT_LT(matches, report) << "the summary is in the status area";
  }
}

// Damaged bytes in the header or the data: code 9, the report naming the format and the damage,
// the footer whole.
TEST(CompressedInput, DamagedBytesEndWithCode9) {
  const std::string text = sample_text(4000);
  for (const CompressedFormat format : built_formats()) {
    const std::string compressed = compress(format, text);
    for (const std::size_t at : {std::size_t{4}, compressed.size() / 3, compressed.size() - 3}) {
      SCOPED_TRACE(name_of(format) + " damaged at " + std::to_string(at));
      std::string damaged = compressed;
      damaged[at] = static_cast<char>(damaged[at] ^ 0x24);
      TempDir dir;
      dir.write("bad.z", damaged);
      const RunOver run = run_over(dir, "bad.z", {"/Scat", "/Oout.txt", "/Q"});
      if (run.result.exit_code == 0) {
        // What the library made of the damaged data before it found the damage held a Ctrl-Z,
        // after which nothing is read.
        EXPECT_NE(at, compressed.size() - 3);
        continue;
      }
      EXPECT_EQ(run.result.exit_code, 9);
      EXPECT_NE(unwrapped(run.result.out)
                    .find(" Error: Can't read Input file (bad.z) " + name_of(format) + ": "),
                std::string::npos)
          << run.result.out;
      EXPECT_NE(run.file.find("\r\n\"CAT\" I=bad.z S="), std::string::npos);
      EXPECT_EQ(run.file.substr(run.file.size() - 84), "\r\n" + std::string(80, '\xC4') + "\r\n");
    }
  }
}

// The tools' own empty streams: no line, code 0.
TEST(CompressedInput, AnEmptyStreamIsAnEmptyText) {
  for (const CompressedFormat format : built_formats()) {
    SCOPED_TRACE(name_of(format));
    TempDir dir;
    dir.write("empty.z", compress(format, ""));
    const RunOver run = run_over(dir, "empty.z", {"/Scat", "/Oout.txt", "/Q"});
    EXPECT_EQ(run.result.exit_code, 0) << run.result.out;
    EXPECT_EQ(run.file, file_banner() + footer({"CAT"}, {"empty.z", 0, 0, 0, 0, 1}));
  }
}

// Standard input from a pipe and from a file, compressed: the records of the text.
TEST(CompressedInput, StandardInputIsReadDecompressed) {
  const std::string text = sample_text(2000);
  for (const CompressedFormat format : built_formats()) {
    SCOPED_TRACE(name_of(format));
    TempDir dir;
    dir.write("in.txt", text);
    dir.write("in.z", compress(format, text));
    const std::string want =
        with_name(run_over(dir, "in.txt", {"/Scat", "/Oout.txt", "/Q"}).file, "in.txt", "-");
    StartOptions from_pipe;
    from_pipe.input = compress(format, text);
    StartOptions from_file;
    from_file.standard_input = dir.file("in.z");
    for (const StartOptions& options : {from_pipe, from_file}) {
      const RunResult r =
          StartedProgram({"/Scat", "/I-", "/Oout.txt", "/Q"}, dir.path(), options).wait();
      EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
      EXPECT_TRUE(mask_run_texts(dir.read("out.txt")) == want);
    }
  }
}

// A FIFO that carries compressed bytes in bursts, as a tool flushing into it writes them: when the
// run waits for the next burst, the records of every whole line of the last are in the file;
// the rest follow, and the footer counts every line. (bzip2 flushes a block all but its last
// bits, so that a block comes with the next burst: left out.)
TEST(CompressedInput, AFifoFedInBurstsHasTheRecordsOfEachBurstOutBeforeTheNext) {
  const std::vector<std::string> bursts = {"cat one\r\nfine\r\ncat two\r\nthe start of cat th",
                                           "ree\r\nfine again\r\n"};
  for (const CompressedFormat format : built_formats()) {
    if (format == CompressedFormat::bzip2) continue;
    SCOPED_TRACE(name_of(format));
    const std::vector<std::string> pieces = compressors::compress_in_bursts(format, bursts);
    TempDir dir;
    InputFifo input(dir.file("in.fifo"));
    StartedProgram run({"/Scat", "/Iin.fifo", "/Oout.txt", "/Q"}, dir.path());
    ASSERT_TRUE(input.open_when_read());
    input.write(pieces[0]);
    ASSERT_TRUE(input.wait_until_drained_by(run.pid()));
    EXPECT_EQ(mask_run_texts(dir.read("out.txt")), file_banner() + "cat one\r\ncat two\r\n");
    input.write(pieces[1]);
    input.close();
    const RunResult r = run.wait();
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(mask_run_texts(dir.read("out.txt")),
              file_banner() + "cat one\r\ncat two\r\nthe start of cat three\r\n" +
                  footer({"CAT"}, {"in.fifo", 5, 3, 1, 4, 1}));
  }
}

// A folder of compressed and plain files, each its own file of the run: the records and footers
// of each as a run over it alone leaves them; a compressed file of binary bytes is passed over as
// a plain one is, by its first decompressed block; one cut short is named with its decompressor's
// account, and the run goes on to end with code 9.
TEST(CompressedInput, AFolderOfCompressedAndPlainFiles) {
  const std::string a = sample_text(400), b = sample_text(900), c = sample_text(50);
  std::vector<CompressedFormat> formats = built_formats();
  ASSERT_FALSE(formats.empty());
  for (const bool quiet : {true, false}) {
    SCOPED_TRACE(quiet ? "quiet" : "display");
    TempDir dir;
    std::filesystem::create_directory(dir.file("logs"));
    dir.write("logs/a.log", a);
    std::string want_records = "";
    std::vector<std::string> names = {"logs/a.log"};
    std::string joined = a;
    for (std::size_t i = 0; i < formats.size(); ++i) {
      const std::string name = "logs/b" + std::to_string(i) + "." + name_of(formats[i]);
      dir.write(name, compress(formats[i], b));
      names.push_back(name);
    }
    dir.write("logs/binary.gz.bin", compress(formats[0], std::string("\x7f"
                                                                     "ELF\0\0\0",
                                                                     7) +
                                                             c));
    dir.write("logs/zz-cut", compress(formats.back(), b).substr(0, 2000));
    dir.write("logs/d.txt", c);
    Args args = {"/Scat", "/Ilogs", "/Oout.txt", "/L"};
    if (quiet) args.push_back("/Q");
    const RunResult r = run_program(args, dir.path());
    EXPECT_EQ(r.exit_code, 9) << r.out << r.err;
    const std::string written = mask_run_texts(dir.read("out.txt"));
    // Each file's part as a run over that file alone writes it, the appending header between.
    for (const std::string& name : names) {
      Args alone = {"/Scat", "/I" + name, "/Oalone.txt", "/L"};
      if (quiet) alone.push_back("/Q");
      const RunResult one = run_program(alone, dir.path());
      EXPECT_EQ(one.exit_code, 0) << name;
      const std::string part = records_of(mask_run_texts(dir.read("alone.txt")));
      EXPECT_NE(written.find(part), std::string::npos) << name;
    }
    EXPECT_EQ(written.find("I=logs/binary.gz.bin "), std::string::npos) << "passed over";
    const std::string failure = "logs/zz-cut: " + name_of(formats.back()) +
                                ": the input ends inside a stream, after 2000 bytes of input";
    if (quiet) {
      EXPECT_EQ(r.err, "quarl: " + failure + "\n");
    } else {
      EXPECT_NE(unwrapped(r.out).find(failure), std::string::npos) << r.out;
    }
  }
}

// A file that decompresses to far more than the run may hold (a GiB of lines, in an address space
// of a quarter of that): its text is only streamed, and read whole.
TEST(CompressedInput, ABombIsReadInBlocks) {
#ifdef QUARL_UNDER_ASAN
  GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
#endif
  const std::string line = "a line of the bomb\r\n";
  std::string member_text;
  while (member_text.size() + line.size() <= (16u << 20))
    member_text += line;
  member_text += "the needle\r\n";
  const long member_lines = static_cast<long>(member_text.size() / line.size()) + 1;
  for (const CompressedFormat format : built_formats()) {
    SCOPED_TRACE(name_of(format));
    const std::string member = compress(format, member_text);
    std::string bomb;
    for (int i = 0; i < 64; ++i)
      bomb += member;
    ASSERT_LT(bomb.size(), 16u << 20);
    TempDir dir;
    dir.write("bomb", bomb);
    StartOptions options;
    options.address_space_limit = 256u << 20;
    const RunResult r =
        StartedProgram({"/Sneedle", "/Ibomb", "/Oout.txt", "/Q"}, dir.path(), options).wait(60);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(totals(dir.read("out.txt")), "I=bomb S=" + std::to_string(64 * member_lines) +
                                               " M=64 F=" + std::to_string(member_lines) +
                                               " E=" + std::to_string(64 * member_lines) +
                                               " Q=1 C=0 L=0 B=0 W=0 K=0");
  }
}

// A text that begins as a compressed file does is read as that format only with the whole magic:
// bzip2's four letters and digit alone begin names and codes too.
TEST(CompressedInput, ATextThatBeginsAsACompressedFileDoes) {
  struct Row {
    const char* name;
    std::string bytes;
    int code;
  };
  const Row rows[] = {
      {"BZh9 and a name", "BZh9 is a name, cat\r\n", 0},
      {"gzip's first byte",
       "\x1f"
       "cat\r\n",
       0},
      {"bzip2's block magic, then no block", "BZh91AY&SY cat and no bzip2 block\r\n", 9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    dir.write("in", row.bytes);
    const RunOver run = run_over(dir, "in", {"/Scat", "/Oout.txt", "/Q"});
    EXPECT_EQ(run.result.exit_code, row.code) << run.result.out;
    EXPECT_EQ(records_of(run.file), row.code == 0 ? row.bytes : "");
  }
}

#ifdef QUARL_READS_XZ
// A stream whose dictionary passes the cap is refused before it is had, with the limit named;
// alone, or among the files of a folder, named there and the run going on.
TEST(CompressedInput, AnXzDictionaryAboveTheCapIsRefused) {
  compressors::CompressOptions small;
  small.level = 1;
  const std::string big =
      compressors::with_xz_dictionary(compress(CompressedFormat::xz, sample_text(300), small), 29);
  TempDir dir;
  std::filesystem::create_directory(dir.file("logs"));
  dir.write("logs/big.xz", big);
  dir.write("logs/fine.txt", "cat\r\n");
  const RunOver alone = run_over(dir, "logs/big.xz", {"/Scat", "/Oout.txt", "/Q"});
  EXPECT_EQ(alone.result.exit_code, 9);
  const std::string out = unwrapped(alone.result.out);
  EXPECT_NE(out.find(" Error: Can't read Input file (logs/big.xz) xz: a stream needs 97 MiB of "
                     "memory to decompress, more than the limit of 65 MiB"),
            std::string::npos)
      << out;
  EXPECT_EQ(alone.file, file_banner() + footer({"CAT"}, {"logs/big.xz", 0, 0, 0, 0, 1}));

  const RunResult several = run_program({"/Scat", "/Ilogs", "/Oout.txt", "/Q"}, dir.path());
  EXPECT_EQ(several.exit_code, 9);
  EXPECT_NE(several.err.find("quarl: logs/big.xz: xz: a stream needs 97 MiB"), std::string::npos)
      << several.err;
  EXPECT_NE(dir.read("out.txt").find("I=logs/fine.txt S=1 M=1"), std::string::npos);
}
#endif

}  // namespace
}  // namespace quarl::e2e
