// A stop key typed while the run waits for input (a FIFO that brings no line yet) ends the run
// at once, as a stop signal does there: the line that never came is not counted, the keys
// typed before it in the same wait never act, and a line half come is neither counted nor
// written. Every other key acts at the next line, and the two codes of a function or cursor
// key take their two lines. The fast path and the per-line path end alike, and so do inputs that
// come compressed, each burst flushed by its compressor.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "display_support.h"
#include "platform/stop_signal.h"
#include "run_support.h"
#include "support/compressors.h"

namespace quarl {
namespace {

using display_test::totals;
using run_test::InProcessRun;
using run_test::read_file;
using run_test::TempDir;

// What the user does at a wait for input: the keys typed (each byte a key; 0 then a code for
// an extended key), or a stop signal.
struct AtTheWait {
  std::string_view keys;
  int signal = 0;
};

struct Ended {
  int code = -1;
  std::string written;  // the output file
  std::size_t waits = 0;
};

// A run reading a FIFO that brings the bursts one by one: the first before the run, each next
// one at a wait, and then its end; at the first wait the user does what `first_wait` says.
Ended run_with_fifo(const std::vector<std::string>& bursts, const AtTheWait& first_wait,
                    const std::vector<std::string>& switches, ScanPath path) {
  TempDir dir;
  const std::string fifo = dir.file("in");
  if (::mkfifo(fifo.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo";
  int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  std::size_t sent = 0;
  const auto send_next = [&] {
    if (sent == bursts.size()) {
      if (writer >= 0) ::close(writer);
      writer = -1;
      return;
    }
    const std::string& burst = bursts[sent++];
    if (::write(writer, burst.data(), burst.size()) != static_cast<ssize_t>(burst.size()))
      ADD_FAILURE() << "write";
  };
  send_next();
  InProcessRun run;
  run.path = path;
  std::size_t waits = 0;
  run.device.on_show_now = [&] {
    if (waits++ == 0) {
      for (std::size_t i = 0; i < first_wait.keys.size(); ++i) {
        const int code = static_cast<unsigned char>(first_wait.keys[i]);
        if (code == 0 && i + 1 < first_wait.keys.size()) {
          run.device.push_extended(static_cast<unsigned char>(first_wait.keys[++i]));
        } else {
          run.device.push_key(code);
        }
      }
      if (first_wait.signal != 0) note_stop_signal(first_wait.signal);
    }
    send_next();
  };
  std::vector<std::string> args = {"/S9600", "/Iin", "/Oout"};
  args.insert(args.end(), switches.begin(), switches.end());
  Ended ended;
  ended.code = run.run(args, dir.path());
  clear_stop_signal();
  if (writer >= 0) ::close(writer);
  ended.written = read_file(dir.file("out"));
  ended.waits = waits;
  return ended;
}

const std::vector<std::string> whole_lines = {"one 9600\r\ntwo 9600\r\nthree\r\n",
                                              "four 9600\r\nfive 9600\r\nsix 9600\r\n"};
// The third line, a match, is half come at the wait.
const std::vector<std::string> half_line = {"one 9600\r\ntwo 9600\r\nthree 9600 and",
                                            " more\r\nfour 9600\r\n"};

TEST(StopDuringAWait, EndsTheRunAtOnceOrAtTheNextLines) {
  struct Case {
    const char* name;
    std::vector<std::string> bursts;
    AtTheWait wait;
    std::vector<std::string> switches;
    int code;
    const char* totals;
    std::vector<std::string> not_written;
  };
  using namespace std::string_view_literals;
  constexpr std::string_view page_down = "\0Q"sv;
  constexpr std::string_view alt_x = "\0x"sv;
  const Case cases[] = {
      {"Q", whole_lines, {"q"}, {}, 0, "I=in S=3 M=2 F=1 E=2 Q=0 C=0 L=0 B=1 W=0 K=0", {"four"}},
      {"X", whole_lines, {"X"}, {}, 0, "I=in S=3 M=2 F=1 E=2 Q=0 C=0 L=0 B=1 W=0 K=0", {"four"}},
      {"Esc", whole_lines, {"\x1b"}, {}, 0, "I=in S=3 M=2 F=1 E=2 Q=0 C=0 L=0 B=1 W=0 K=0", {}},
      {"keys before the stop key never act",
       whole_lines,
       {"lwq"},
       {},
       0,
       "I=in S=3 M=2 F=1 E=2 Q=0 C=0 L=0 B=1 W=0 K=0",
       {"@line"}},
      {"a quiet run",
       whole_lines,
       {"x"},
       {"/Q"},
       0,
       "I=in S=3 M=2 F=1 E=2 Q=1 C=0 L=0 B=0 W=0 K=0",
       {"four"}},
      {"another key acts at the next line",
       whole_lines,
       {"l"},
       {},
       0,
       "I=in S=6 M=5 F=1 E=6 Q=0 C=0 L=1 B=0 W=0 K=0",
       {"@line: 2"}},
      {"another key in a quiet run does nothing",
       whole_lines,
       {"l"},
       {"/Q"},
       0,
       "I=in S=6 M=5 F=1 E=6 Q=1 C=0 L=0 B=0 W=0 K=0",
       {}},
      // Page Down is 0 and Q: the 0 on line 4, the Q on line 5, which is counted, not tested.
      {"a function key's scan code takes its two lines",
       whole_lines,
       {page_down},
       {},
       0,
       "I=in S=5 M=3 F=1 E=4 Q=0 C=0 L=0 B=1 W=0 K=0",
       {"five"}},
      {"in a quiet run too",
       whole_lines,
       {alt_x},
       {"/Q"},
       0,
       "I=in S=5 M=3 F=1 E=4 Q=1 C=0 L=0 B=0 W=0 K=0",
       {"five"}},
      {"a line half come is dropped at a stop key",
       half_line,
       {"q"},
       {},
       0,
       "I=in S=2 M=2 F=1 E=2 Q=0 C=0 L=0 B=1 W=0 K=0",
       {"three"}},
      {"and in a quiet run",
       half_line,
       {"q"},
       {"/Q"},
       0,
       "I=in S=2 M=2 F=1 E=2 Q=1 C=0 L=0 B=0 W=0 K=0",
       {"three"}},
      {"and at a stop signal",
       half_line,
       {"", SIGTERM},
       {},
       128 + SIGTERM,
       "I=in S=2 M=2 F=1 E=2 Q=0 C=0 L=0 B=1 W=0 K=0",
       {"three"}},
      {"and at a stop signal in a quiet run",
       half_line,
       {"", SIGINT},
       {"/Q"},
       128 + SIGINT,
       "I=in S=2 M=2 F=1 E=2 Q=1 C=0 L=0 B=0 W=0 K=0",
       {"three"}},
      {"a line half come is whole when nothing stops the wait",
       half_line,
       {""},
       {},
       0,
       "I=in S=4 M=4 F=1 E=4 Q=0 C=0 L=0 B=0 W=0 K=0",
       {}},
  };
  // bzip2's flush keeps a block's last bits for the next burst: its bursts end elsewhere.
  std::vector<CompressedFormat> formats = {CompressedFormat::plain};
  for (const CompressedFormat format : compressors::built_formats())
    if (format != CompressedFormat::bzip2) formats.push_back(format);
  for (const Case& c : cases) {
    for (const CompressedFormat format : formats) {
      for (const ScanPath path : {ScanPath::fast, ScanPath::per_line}) {
        SCOPED_TRACE(std::string(c.name) + (path == ScanPath::fast ? ", fast" : ", per line") +
                     ", " + std::string(format_name(format)));
        const std::vector<std::string> bursts =
            format == CompressedFormat::plain ? c.bursts
                                              : compressors::compress_in_bursts(format, c.bursts);
        const Ended ended = run_with_fifo(bursts, c.wait, c.switches, path);
        EXPECT_EQ(ended.code, c.code);
        EXPECT_EQ(totals(ended.written), c.totals);
        for (const std::string& text : c.not_written)
          EXPECT_EQ(ended.written.find(text), std::string::npos) << text << " in\n"
                                                                 << ended.written;
      }
    }
  }
}

}  // namespace
}  // namespace quarl
