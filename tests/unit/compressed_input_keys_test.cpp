// Keys, the pager and the capture file over compressed input: a run over a compressed file, or a
// FIFO that carries one, with keys during the scan (C, W, L, P, K) and at the pager's prompt,
// leaves the files, the screens at every prompt and the polls the same run over the text leaves;
// the capture file as its own compressed input, opened by K at the prompt, is read as far as it
// reached then, its compressed bytes whole.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "display_support.h"
#include "run_support.h"
#include "support/compressors.h"

namespace quarl {
namespace {

using display_test::at_a_wait;
using display_test::totals;
using run_test::InProcessRun;
using run_test::read_file_if_there;
using run_test::TempDir;
using run_test::write_file;

// Lines with and without the units, in both cases, some long, some with underscores.
std::string keyed_text() {
  std::string text;
  for (int n = 1; n <= 4000; ++n) {
    text += n % 3 == 0 ? "a Cat " : n % 5 == 0 ? "the cat_dog " : "nothing ";
    text += std::to_string(n);
    if (n % 250 == 0) text += " cat" + std::string(700, 'y');
    text += "\r\n";
  }
  return text;
}

struct Keys {
  const char* name;
  std::vector<std::string> switches;
  std::vector<std::pair<int, long>> scan_keys;  // a key and the poll it arrives at
  std::string prompt_keys;                      // at the pager's prompts, in turn
};

const Keys key_scripts[] = {
    {"keys during the scan",
     {"/Scat", "/Oout"},
     {{'C', 500}, {'W', 900}, {'L', 1500}, {'K', 2000}, {'C', 2600}, {'K', 3100}},
     ""},
    {"the pager, keys at its prompts", {"/Scat", "/P"}, {{'L', 100}}, "  K C W L  P"},
    {"a stop key at the prompt", {"/Sdog", "/P", "/K"}, {}, "  Q"},
    {"two units, line numbers, capture", {"/Scat", "/S1", "/L", "/K"}, {{'W', 50}}, ""},
};

struct Left {
  int code = -1;
  std::string out, capture;
  std::vector<std::string> prompts;  // the screen's rows at each wait for a key
  long polls = 0;
};

std::string masked(std::string file) {
  static const std::regex time("Scan took [0-9]+ min\\. [0-9]+ sec\\.");
  static const std::regex stamp("\\*\\* QUARL [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9 :]+\r\n");
  file = std::regex_replace(file, time, "<time>");
  return std::regex_replace(file, stamp, "** QUARL <stamp>\r\n");
}

// Runs the script over the input "in" that `prepare` makes in the run's directory (and feeds,
// for a FIFO, from a thread of its own).
Left run_script(const Keys& keys, const std::function<std::thread(const std::string&)>& prepare) {
  TempDir dir;
  std::thread feeder = prepare(dir.file("in"));
  InProcessRun run;
  for (const auto& [code, poll] : keys.scan_keys)
    run.device.push_key(code, poll);
  for (const char code : keys.prompt_keys)
    run.device.push_key(code, at_a_wait);
  for (int i = 0; i < 400; ++i)
    run.device.push_key(' ', at_a_wait);  // the rest of the prompts go on
  std::vector<std::string> args = keys.switches;
  args.push_back("/Iin");
  Left left;
  left.code = run.run(args, dir.path());
  if (feeder.joinable()) feeder.join();
  left.out = masked(read_file_if_there(dir.file("out")));
  left.capture = masked(read_file_if_there(dir.file("quarl.cap")));
  for (const ScriptedDevice::Snapshot& screen : run.device.screens_at_reads()) {
    std::string rows;
    for (int y = 1; y <= 23; ++y)
      rows += display_test::row(screen.grid, y) + "\n";
    left.prompts.push_back(rows);
  }
  left.polls = run.device.polls();
  return left;
}

std::thread as_file(const std::string& path, const std::string& bytes) {
  write_file(path, bytes);
  return {};
}

// A FIFO whose writer hands the bytes over in pieces, and ends them; a run that a key stopped
// before the end closes the FIFO, and the writer's next write fails (its thread takes no
// SIGPIPE, which would end the test's process).
std::thread as_fifo(const std::string& path, const std::string& bytes) {
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
  return std::thread([path, bytes] {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t n =
          ::write(fd, bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 7000));
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
}

void expect_same(const Left& got, const Left& want) {
  EXPECT_EQ(got.code, want.code);
  EXPECT_TRUE(got.out == want.out) << totals(got.out) << "\n" << totals(want.out);
  EXPECT_TRUE(got.capture == want.capture) << totals(got.capture) << "\n" << totals(want.capture);
  ASSERT_EQ(got.prompts.size(), want.prompts.size());
  for (std::size_t i = 0; i < got.prompts.size(); ++i)
    EXPECT_EQ(got.prompts[i], want.prompts[i]) << "at prompt " << i;
  EXPECT_EQ(got.polls, want.polls);
}

TEST(CompressedInputKeys, AsTheTextLeavesThem) {
  const std::string text = keyed_text();
  for (const Keys& keys : key_scripts) {
    SCOPED_TRACE(keys.name);
    const Left plain =
        run_script(keys, [&](const std::string& path) { return as_file(path, text); });
    EXPECT_EQ(plain.code, 0);
    EXPECT_NE(plain.out + plain.capture, "") << "a file was written";
    EXPECT_GE(plain.polls, keys.prompt_keys.find('Q') == std::string::npos ? 4000 : 100);
    if (!keys.prompt_keys.empty()) {
      EXPECT_GT(plain.prompts.size(), keys.prompt_keys.size() / 2);
    }
    for (const CompressedFormat format : compressors::built_formats()) {
      const std::string compressed = compressors::compress(format, text);
      SCOPED_TRACE(std::string(format_name(format)) + ", a file");
      expect_same(
          run_script(keys, [&](const std::string& path) { return as_file(path, compressed); }),
          plain);
      SCOPED_TRACE(std::string(format_name(format)) + ", a FIFO");
      const Left fifo =
          run_script(keys, [&](const std::string& path) { return as_fifo(path, compressed); });
      // A FIFO's waits draw the screen and hand records over; what is left is the same.
      EXPECT_EQ(fifo.code, plain.code);
      EXPECT_TRUE(fifo.out == plain.out) << totals(fifo.out);
      EXPECT_TRUE(fifo.capture == plain.capture) << totals(fifo.capture);
      EXPECT_EQ(fifo.prompts.size(), plain.prompts.size());
    }
  }
}

// A folder of compressed files, which readers decompress and decide ahead of the scan, with
// keys that swap the search at a file's first line, at its last and within one (the files
// decided with the search before are read again from their start): the files, prompts and polls
// of the same folder of text.
TEST(CompressedInputKeys, AFolderAsItsTextLeavesIt) {
  const std::string text = keyed_text();
  const Keys keys = {"keys at and between the files",
                     {"/Scat", "/Oout", "/L"},
                     {{'C', 4000}, {'W', 4001}, {'C', 6500}, {'W', 8000}, {'C', 12001}},
                     ""};
  const auto folder = [&](bool compressed, CompressedFormat format) {
    return [&, compressed, format](const std::string& path) {
      EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
      for (int i = 1; i <= 4; ++i) {
        const std::string name = path + "/part" + std::to_string(i);
        write_file(name, compressed ? compressors::compress(format, text) : text);
      }
      return std::thread();
    };
  };
  const Left plain = run_script(keys, folder(false, CompressedFormat::plain));
  EXPECT_EQ(plain.code, 0);
  EXPECT_GE(plain.polls, 16000);
  for (const CompressedFormat format : compressors::built_formats()) {
    SCOPED_TRACE(format_name(format));
    expect_same(run_script(keys, folder(true, format)), plain);
  }
}

// The capture file as the run's input, compressed: K at the first prompt opens it for adding, and
// the input is read no further than its compressed bytes reached then, so that the records added
// after them are never read as bytes that trail the stream.
TEST(CompressedInputKeys, TheCaptureFileAsItsOwnCompressedInput) {
  std::string text;
  for (int i = 1; i <= 3000; ++i)
    text += (i > 2000 ? "hit " : "x ") + std::to_string(i) + "\r\n";
  for (const CompressedFormat format : compressors::built_formats()) {
    for (const ScanPath path : {ScanPath::fast, ScanPath::per_line}) {
      SCOPED_TRACE(std::string(format_name(format)) +
                   (path == ScanPath::fast ? ", fast" : ", per line"));
      TempDir dir;
      const std::string compressed = compressors::compress(format, text);
      write_file(dir.file("quarl.cap"), compressed);
      InProcessRun run;
      run.path = path;
      run.device.push_key('K', at_a_wait);
      for (int i = 0; i < 100; ++i)
        run.device.push_key(' ', at_a_wait);
      EXPECT_EQ(run.run({"/Shit", "/Iquarl.cap", "/P"}, dir.path()), 0) << run.stdout_text();
      const std::string bytes = read_file_if_there(dir.file("quarl.cap"));
      EXPECT_EQ(bytes.substr(0, compressed.size()), compressed);
      EXPECT_EQ(bytes.substr(compressed.size(), 20), "\r\n** [Appending] ** ");
      EXPECT_EQ(totals(bytes), "I=quarl.cap S=3000 M=1000 F=2001 E=3000 Q=0 C=0 L=0 B=0 W=0 K=1");
      EXPECT_NE(bytes.find("hit 2017\r\n", compressed.size()), std::string::npos);
      EXPECT_EQ(bytes.find("hit 2016\r\n", compressed.size()), std::string::npos)
          << "the line at the prompt came before the capture";
    }
  }
}

}  // namespace
}  // namespace quarl
