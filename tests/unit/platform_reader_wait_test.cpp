// DosTextReader's hook before a read that may wait: which inputs may wait, that the hook runs
// before every read of those (also again after a signal that lets the wait go on), and never
// for a regular file.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos_text_reader.h"
#include "platform/stop_signal.h"
#include "platform_test_util.h"
#include "signal_before_wait.h"
#include "support/waits.h"

namespace quarl::platform_test {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t block = DosTextReader::block_size;

// What the hook saw: how often it ran, and whether the reader said its read may wait each time.
struct HookLog {
  int calls = 0;
  bool always_may_wait = true;
  DosTextReader* reader = nullptr;
  // Run at each call, numbered from 1; what it gives is what the hook gives (by default no
  // further call, nothing watched).
  std::function<WaitPlan(int call)> action;
};

WaitPlan log_call(void* context) {
  auto& log = *static_cast<HookLog*>(context);
  ++log.calls;
  if (!log.reader->read_may_wait()) log.always_may_wait = false;
  return log.action ? log.action(log.calls) : WaitPlan{};
}

// Plans of the hook: called again after a time, or when a descriptor has something.
WaitPlan again_after(long ms) {
  return {ms, -1};
}
WaitPlan watching(int fd) {
  return {-1, fd};
}

void watch(DosTextReader& reader, HookLog& log) {
  log.reader = &reader;
  reader.set_before_wait({log_call, &log});
}

std::vector<std::string> read_all(DosTextReader& reader) {
  std::vector<std::string> lines;
  char buf[512];
  for (;;) {
    const std::size_t n = reader.read_line(buf, sizeof buf);
    if (n == 0) return lines;
    lines.emplace_back(buf, n);
  }
}

// The next line, empty at the end.
std::string next_line(DosTextReader& reader) {
  char buf[512];
  return std::string(buf, reader.read_line(buf, sizeof buf));
}

// SIGALRM breaks off a read (no SA_RESTART). From the alarm numbered stop_from on it stands for
// a stop signal, which ends the input: a read that would wait in vain ends instead of hanging
// the test.
volatile std::sig_atomic_t alarms = 0;
volatile std::sig_atomic_t stop_from = 1;
extern "C" void on_alarm(int) {
  alarms = alarms + 1;
  if (alarms >= stop_from) note_stop_signal(SIGTERM);
}

// The alarm that ends a wait which nothing else would end (a wait that missed what should have
// ended it): long after every event a test waits for, even on a slow, busy machine.
constexpr long hang_guard_ms = 60000;

class Alarms {
 public:
  explicit Alarms(int stop_from_alarm) {
    alarms = 0;
    stop_from = stop_from_alarm;
    struct sigaction action {};
    action.sa_handler = on_alarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &saved_);
  }
  ~Alarms() {
    arm(0, 0);
    sigaction(SIGALRM, &saved_, nullptr);
    clear_stop_signal();
  }
  Alarms(const Alarms&) = delete;
  Alarms& operator=(const Alarms&) = delete;
  // The first alarm after first_ms, then one every interval_ms (none when 0).
  static void arm(long first_ms, long interval_ms) {
    struct itimerval timer {};
    timer.it_value.tv_sec = first_ms / 1000;
    timer.it_value.tv_usec = (first_ms % 1000) * 1000;
    timer.it_interval.tv_sec = interval_ms / 1000;
    timer.it_interval.tv_usec = (interval_ms % 1000) * 1000;
    setitimer(ITIMER_REAL, &timer, nullptr);
  }

 private:
  struct sigaction saved_ {};
};

class ReaderWaitTest : public ::testing::Test {
 protected:
  // A FIFO with its writing end open here (read and write, so that opening it does not wait
  // for a reader), and the reader on it.
  void open_fifo() {
    const std::string path = dir_.file("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    writer_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer_, 0);
    ASSERT_TRUE(reader_.open(path.c_str()));
  }
  void write_and_close(std::string_view bytes) {
    write_only(bytes);
    close_writer();
  }
  void write_only(std::string_view bytes) const {
    ASSERT_EQ(::write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close_writer() {
    if (writer_ >= 0) ::close(writer_);
    writer_ = -1;
  }
  ~ReaderWaitTest() override { close_writer(); }

  TempDir dir_;
  DosTextReader reader_;
  int writer_ = -1;
};

// Inputs whose reads never wait, read to their end: the hook never runs.
TEST_F(ReaderWaitTest, InputsThatNeverWaitNeverRunTheHook) {
  std::string several_blocks;
  while (several_blocks.size() < 2 * block + 999)
    several_blocks += "line of a regular file\r\n";
  write_file(dir_.file("big"), several_blocks);
  write_file(dir_.file("small"), "a\r\nb");
  write_file(dir_.file("empty"), "");
  struct Case {
    const char* path;
    std::uint64_t limit;  // limit_to, or none
    std::size_t lines;    // read at most this many lines
  };
  const Case cases[] = {
      {"big", UINT64_MAX, SIZE_MAX},
      {"small", UINT64_MAX, SIZE_MAX},
      {"empty", UINT64_MAX, SIZE_MAX},
      {"big", block + 7, SIZE_MAX},
      {"/dev/null", UINT64_MAX, SIZE_MAX},
      {"/dev/zero", UINT64_MAX, 3 * block / 511},  // a character device that gives whole reads
  };
  for (const Case& c : cases) {
    const std::string path = c.path[0] == '/' ? c.path : dir_.file(c.path);
    SCOPED_TRACE(path + " limit " + std::to_string(c.limit));
    DosTextReader reader;
    HookLog log;
    watch(reader, log);
    ASSERT_TRUE(reader.open(path.c_str()));
    if (c.limit != UINT64_MAX) reader.limit_to(c.limit);
    EXPECT_FALSE(reader.read_may_wait());
    char buf[512];
    for (std::size_t i = 0; i < c.lines && reader.read_line(buf, sizeof buf) > 0; ++i) {
    }
    EXPECT_FALSE(reader.read_may_wait()) << "after the last read";
    EXPECT_EQ(log.calls, 0);
  }
}

// A regular file cut short while it is read gives a short read, and then its end: its reads
// never wait all the same.
TEST_F(ReaderWaitTest, RegularFileAfterAShortReadNeverRunsTheHook) {
  std::string text;
  while (text.size() < 2 * block)
    text += "line of a regular file\r\n";
  const std::string path = dir_.file("shrinks");
  write_file(path, text);
  DosTextReader reader;
  HookLog log;
  watch(reader, log);
  ASSERT_TRUE(reader.open(path.c_str()));
  ASSERT_EQ(::truncate(path.c_str(), block + 100), 0);
  const std::vector<std::string> lines = read_all(reader);
  EXPECT_GT(lines.size(), block / 24);
  EXPECT_EQ(log.calls, 0);
}

// A FIFO may wait from the start, but what is there already (the lines, the end) is read
// without the hook.
TEST_F(ReaderWaitTest, FifoWithInputThereDoesNotRunTheHook) {
  open_fifo();
  EXPECT_TRUE(reader_.read_may_wait());
  HookLog log;
  watch(reader_, log);
  write_and_close("one\r\ntwo\r\n");
  EXPECT_EQ(read_all(reader_), (std::vector<std::string>{"one\n", "two\n"}));
  EXPECT_EQ(log.calls, 0);
}

// The hook runs before the read would wait: here it is what writes the next line, so a read
// made without it would wait for good (the alarm then ends the input, and lines are missing).
TEST_F(ReaderWaitTest, HookRunsBeforeTheReadThatWaits) {
  Alarms guard(1);
  open_fifo();
  HookLog log;
  log.action = [&](int call) {
    if (call <= 3) {
      write_only("line " + std::to_string(call) + "\r\n");
    } else {
      close_writer();
    }
    return WaitPlan{};
  };
  watch(reader_, log);
  Alarms::arm(hang_guard_ms, 0);
  EXPECT_EQ(read_all(reader_), (std::vector<std::string>{"line 1\n", "line 2\n", "line 3\n"}));
  EXPECT_EQ(log.calls, 4);
  EXPECT_TRUE(log.always_may_wait);
  EXPECT_EQ(stop_signal(), 0);
}

// Runs an action on a thread of its own once the thread waiter (by its id, this_thread_id) is
// blocked in the reader's wait for input (ppoll, or a poll or read where a reader waits so):
// what the action does comes during the wait, however long the reader takes to get there.
class WhenWaiting : public test_waits::WhenBlocked {
 public:
  WhenWaiting(pid_t waiter, std::function<void()> action)
      : WhenBlocked(waiter, waits_for_input, std::move(action)) {}

 private:
  static bool waits_for_input(const test_waits::WaitingCall& call) {
#ifdef SYS_poll  // not on every architecture
    if (call.number == SYS_poll) return true;
#endif
    return call.number == SYS_ppoll || call.number == SYS_read;
  }
};

// A signal sent to this thread once it waits for input.
class SignalDuringTheWait : public WhenWaiting {
 public:
  explicit SignalDuringTheWait(int signal_number)
      : WhenWaiting(test_waits::this_thread_id(), [waiter = pthread_self(), signal_number] {
          pthread_kill(waiter, signal_number);
        }) {}
};

// A hook that asks to be called again after a while is, as long as no input comes; input that
// comes meanwhile ends the wait without a further call.
TEST_F(ReaderWaitTest, HookIsCalledAgainWhenItAsksAndTheWaitLasts) {
  Alarms guard(1);
  Alarms::arm(hang_guard_ms, 0);
  open_fifo();
  HookLog log;
  int lines_read = 0;
  int lines_read_at_the_third_call = -1;
  log.action = [&](int call) {
    if (call == 1) return again_after(5);  // nothing comes: called again in 5 ms
    if (call == 2) {
      write_only("came\r\n");  // comes at once: no call after the half minute asked for
      return again_after(30000);
    }
    lines_read_at_the_third_call = lines_read;
    close_writer();
    return WaitPlan{};
  };
  watch(reader_, log);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> lines;
  for (std::string line = next_line(reader_); !line.empty(); line = next_line(reader_)) {
    lines.push_back(line);
    ++lines_read;
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"came\n"}));
  EXPECT_EQ(log.calls, 3);
  // The third call came before the wait for the end of the input, after the line, not at the
  // end of the time asked for: the input ended the wait.
  EXPECT_EQ(lines_read_at_the_third_call, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30000));
  EXPECT_EQ(stop_signal(), 0);
}

// A signal that lets the wait go on (a resize, a continue; here the first alarm) runs the hook
// again before the read waits on, so that the display is drawn anew at once.
TEST_F(ReaderWaitTest, HookRunsAgainAfterASignalThatLetsTheWaitGoOn) {
  Alarms alarms_during_the_wait(2);  // the first interrupts the wait, the second stops it
  open_fifo();
  HookLog log;
  log.action = [&](int call) {
    if (call == 2) write_and_close("after the signal\r\n");
    return WaitPlan{};
  };
  watch(reader_, log);
  Alarms::arm(hang_guard_ms, 0);
  {
    SignalDuringTheWait alarm(SIGALRM);
    EXPECT_EQ(read_all(reader_), (std::vector<std::string>{"after the signal\n"}));
  }
  EXPECT_EQ(log.calls, 2);  // before the read, after the signal
  EXPECT_EQ(stop_signal(), 0);
}

// A stop signal ends the wait: no line, and no further call of the hook.
TEST_F(ReaderWaitTest, StopSignalEndsTheWait) {
  Alarms stop(1);
  open_fifo();
  HookLog log;
  watch(reader_, log);
  Alarms::arm(hang_guard_ms, 0);
  {
    SignalDuringTheWait alarm(SIGALRM);
    EXPECT_EQ(read_all(reader_), std::vector<std::string>{});
  }
  EXPECT_EQ(alarms, 1) << "the wait went on after the signal";
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(stop_signal(), SIGTERM);
}

// A signal that arrives after the wait's last look at the signals, just before it waits (raised
// here by ppoll itself, see signal_before_wait.h), is held back until the wait lets it in: a stop
// signal ends the wait, and one that lets the wait go on runs the hook again. Handled before the
// wait, neither would be seen until input came.
TEST_F(ReaderWaitTest, StopSignalJustBeforeTheWaitEndsIt) {
  Alarms stop(1);
  open_fifo();
  HookLog log;  // nothing comes: only the signal can end the wait
  watch(reader_, log);
  Alarms::arm(hang_guard_ms, 0);  // a wait that missed the signal ends at a second alarm
  wait_test::raise_before_next_ppoll(SIGALRM);
  EXPECT_EQ(read_all(reader_), std::vector<std::string>{});
  EXPECT_TRUE(wait_test::raised_before_ppoll());
  EXPECT_EQ(alarms, 1) << "the wait went on after the signal";
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(stop_signal(), SIGTERM);
}

TEST_F(ReaderWaitTest, SignalJustBeforeTheWaitRunsTheHookAgain) {
  Alarms alarms_during_the_wait(2);  // the first lets the wait go on, the second stops it
  open_fifo();
  HookLog log;
  log.action = [&](int call) {
    if (call == 2) write_and_close("after the signal\r\n");
    return WaitPlan{};
  };
  watch(reader_, log);
  Alarms::arm(hang_guard_ms, 0);
  wait_test::raise_before_next_ppoll(SIGALRM);
  EXPECT_EQ(read_all(reader_), (std::vector<std::string>{"after the signal\n"}));
  EXPECT_TRUE(wait_test::raised_before_ppoll());
  EXPECT_EQ(log.calls, 2);
  EXPECT_EQ(stop_signal(), 0);
}

// A pipe that stands for the terminal a wait watches: what is typed is written to it.
class WatchedPipe {
 public:
  // Non-blocking: a hook that takes what was typed when nothing was never waits.
  WatchedPipe() { EXPECT_EQ(::pipe2(ends_, O_CLOEXEC | O_NONBLOCK), 0); }
  ~WatchedPipe() {
    for (const int fd : ends_)
      if (fd >= 0) ::close(fd);
  }
  WatchedPipe(const WatchedPipe&) = delete;
  WatchedPipe& operator=(const WatchedPipe&) = delete;

  int read_end() const { return ends_[0]; }
  void type(std::string_view bytes) const {
    ASSERT_EQ(::write(ends_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What was typed and is not taken yet, taken now.
  std::string take() const {
    char bytes[64];
    const ssize_t got = ::read(ends_[0], bytes, sizeof bytes);
    return got > 0 ? std::string(bytes, static_cast<std::size_t>(got)) : std::string();
  }
  // The typing end goes away: the watched end shows hung up.
  void hang_up() {
    ::close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  int ends_[2] = {-1, -1};
};

// Bytes on the watched descriptor run the hook again at once, while the wait for input goes
// on: the hook takes them in the moment they come. Input that comes while a descriptor is
// watched ends the wait as it does without one. The key is typed once the reader waits, the
// input written once the key is taken, and the input's end is there before the reader looks for
// more: each call of the hook is one that the test made happen.
TEST_F(ReaderWaitTest, WatchedDescriptorRunsTheHookWhenItHasBytes) {
  Alarms guard(1);
  Alarms::arm(hang_guard_ms, 0);
  open_fifo();
  WatchedPipe keys;
  std::vector<std::string> taken;
  std::thread input;
  HookLog log;
  log.action = [&](int call) {
    if (call > 1) taken.push_back(keys.take());
    if (call == 2) input = std::thread([&] { write_and_close("line\r\n"); });
    return watching(keys.read_end());
  };
  watch(reader_, log);
  {
    WhenWaiting typed(test_waits::this_thread_id(), [&] { keys.type("q"); });
    EXPECT_EQ(next_line(reader_), "line\n");
  }
  if (input.joinable()) input.join();
  EXPECT_EQ(next_line(reader_), "") << "the end of the input";
  EXPECT_EQ(taken, (std::vector<std::string>{"q"}));
  EXPECT_EQ(log.calls, 2) << "before the wait, and when the key came";
  EXPECT_EQ(stop_signal(), 0);
}

// A watched descriptor that hangs up runs the hook too, which then watches it no more; the
// wait goes on for the input.
TEST_F(ReaderWaitTest, WatchedDescriptorThatHangsUpRunsTheHookOnce) {
  Alarms guard(1);
  Alarms::arm(hang_guard_ms, 0);
  open_fifo();
  WatchedPipe keys;
  std::thread input;
  HookLog log;
  log.action = [&](int call) {
    if (call == 2) input = std::thread([&] { write_and_close("line\r\n"); });
    return call == 1 ? watching(keys.read_end()) : WaitPlan{};
  };
  watch(reader_, log);
  {
    WhenWaiting gone(test_waits::this_thread_id(), [&] { keys.hang_up(); });
    EXPECT_EQ(next_line(reader_), "line\n");
  }
  if (input.joinable()) input.join();
  EXPECT_EQ(next_line(reader_), "") << "the end of the input";
  EXPECT_EQ(log.calls, 2);
  EXPECT_EQ(stop_signal(), 0);
}

// A stop signal that arrives while the hook runs (the terminal it watches hung up, say) ends
// the wait at once.
TEST_F(ReaderWaitTest, StopSignalDuringTheHookEndsTheWait) {
  open_fifo();
  HookLog log;
  log.action = [&](int) {
    note_stop_signal(SIGHUP);
    return WaitPlan{};
  };
  watch(reader_, log);
  EXPECT_EQ(read_all(reader_), std::vector<std::string>{});
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(stop_signal(), SIGHUP);
  clear_stop_signal();
}

// A terminal may wait from the start.
TEST_F(ReaderWaitTest, TerminalMayWait) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const char* name = ::ptsname(master);
  ASSERT_NE(name, nullptr);
  DosTextReader reader;
  ASSERT_TRUE(reader.open(name));
  EXPECT_TRUE(reader.read_may_wait());
  reader.close();
  EXPECT_FALSE(reader.read_may_wait()) << "closed";
  ::close(master);
}

}  // namespace
}  // namespace quarl::platform_test
