// The key source alone, on a pipe that stands for the terminal (its write end is the user's
// typing): the one loop that every look and wait goes through, for each kind of wait, with keys
// typed before it and during it, a stop signal, and the terminal hanging up; and the key source
// beside an input that waits, as the wait for input watches the terminal for it.

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "console/key_source.h"
#include "console/terminal_clock.h"
#include "platform/dos_text_reader.h"
#include "platform/input_wait.h"
#include "platform/stop_signal.h"
#include "support/test_files.h"
#include "support/waits.h"

namespace quarl {
namespace {

using test_files::TempDir;

// A pipe for a terminal: the key source reads its end, which is non-blocking as the device makes
// the terminal's, and the test types into the other or closes it (a hang-up).
class TypedPipe {
 public:
  TypedPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
    terminal_ = ends[0];
    typing_ = ends[1];
    ::fcntl(terminal_, F_SETFL, ::fcntl(terminal_, F_GETFL) | O_NONBLOCK);
  }
  TypedPipe(const TypedPipe&) = delete;
  TypedPipe& operator=(const TypedPipe&) = delete;
  ~TypedPipe() {
    ::close(terminal_);
    hang_up();
  }

  int terminal() const { return terminal_; }
  void type(const std::string& bytes) const {
    if (bytes.empty()) return;
    EXPECT_EQ(::write(typing_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void hang_up() {
    if (typing_ >= 0) ::close(typing_);
    typing_ = -1;
  }

 private:
  int terminal_ = -1;
  int typing_ = -1;
};

// SIGINT stops a run and SIGHUP is not ignored, whatever the test process was started with; the
// actions and the arrived stop signal are as before afterwards.
class StopSignalsInstalled {
 public:
  StopSignalsInstalled() {
    for (int i = 0; i < count; ++i) {
      sigaction(signals[i], nullptr, &saved[i]);
      signal(signals[i], SIG_DFL);
    }
    install_stop_signal_handlers();
    clear_stop_signal();
  }
  ~StopSignalsInstalled() {
    for (int i = 0; i < count; ++i)
      sigaction(signals[i], &saved[i], nullptr);
    clear_stop_signal();
  }

 private:
  static constexpr int count = 3;
  static constexpr int signals[count] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction saved[count];
};

std::vector<int> keys_taken(KeySource& source) {
  std::vector<int> codes;
  while (source.has_key())
    codes.push_back(source.take_key());
  return codes;
}

// The kinds of wait, each run as the device runs it.
enum class Wait {
  scan_look,         // key_waiting's look: one read
  look,              // show_now's look: one poll, and a read when there is something
  rest_of_sequence,  // key_waiting's look, and the wait for the rest of a sequence it found begun
  key,               // read_key's wait
};

// What the device does before the wait proper: the look in which key_waiting finds a sequence
// begun.
void look_before(Wait wait, KeySource& source) {
  if (wait == Wait::rest_of_sequence) source.read_typed(coarse_clock_ms());
}

void run(Wait wait, KeySource& source) {
  switch (wait) {
    case Wait::scan_look:
      source.read_typed(coarse_clock_ms());
      break;
    case Wait::look:
      source.look(coarse_clock_ms());
      break;
    case Wait::rest_of_sequence:
      if (source.holds_partial()) source.wait(KeyWait::rest_of_sequence());
      break;
    case Wait::key:
      source.wait(KeyWait::key());
      break;
  }
}

// What the user does during the wait, besides typing.
enum class During { nothing, hang_up, interrupt };

// Does it, on a thread of its own, once this thread is seen waiting (in ppoll), so that it comes
// during the wait however busy the machine; or, where the wait ends without waiting (a key
// there already, a stop signal before it), once the wait has ended: every row gives the same
// either way.
class ActDuring {
 public:
  ActDuring(const std::string& typed, During during, TypedPipe& pipe)
      : thread_([this, &typed, during, &pipe, waiter = pthread_self(),
                 id = test_waits::this_thread_id()] {
          test_waits::wait_until(
              [&] { return ended_ || test_waits::waiting_call(id).number == SYS_ppoll; });
          pipe.type(typed);
          if (during == During::hang_up) pipe.hang_up();
          if (during == During::interrupt) pthread_kill(waiter, SIGINT);  // a stop signal
        }) {}
  ~ActDuring() { wait_ended(); }
  ActDuring(const ActDuring&) = delete;
  ActDuring& operator=(const ActDuring&) = delete;

  // The wait is over: what is still to be done is done now.
  void wait_ended() {
    ended_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> ended_ = false;
  std::thread thread_;
};

TEST(KeySourceLoop, EachWaitEndsWithWhatWasTyped) {
  constexpr long longest = KeyDecoder::max_escape_wait_ms;
  struct Case {
    const char* name = "";
    Wait wait = Wait::key;
    std::string typed{};         // before the wait
    std::string typed_during{};  // a moment into it
    During during = During::nothing;
    bool hung_up_before = false;
    bool stop_before = false;   // a stop signal (SIGTERM) arrived before the wait
    bool own_terminal = false;  // the terminal is the program's own: a hang-up stops the run
    long escape_wait_ms = KeyDecoder::default_escape_wait_ms;
    // What the key source holds after the wait.
    std::vector<int> codes{};  // the key codes decoded
    bool partial = false;      // a sequence begun, not yet decided
    bool gone = false;         // the terminal hung up
    int stop = 0;              // the stop signal noted
  };
  const Case cases[] = {
      {.name = "a key", .typed = "q", .codes = {'q'}},
      {.name = "a key typed during the wait", .typed_during = "q", .codes = {'q'}},
      {.name = "a sequence split across reads",
       .typed = "\x1b[",
       .typed_during = "D",
       .escape_wait_ms = longest,
       .codes = {0, 75}},
      {.name = "a lone Esc, once its wait is over", .typed = "\x1b", .codes = {27}},
      {.name = "a stop signal before the wait: nothing is read",
       .typed = "q",
       .stop_before = true,
       .stop = SIGTERM},
      {.name = "a stop signal during the wait ends it",
       .during = During::interrupt,
       .stop = SIGINT},
      {.name = "a hang-up ends it", .during = During::hang_up, .gone = true},
      {.name = "a hang-up stops the run on the program's own terminal",
       .during = During::hang_up,
       .own_terminal = true,
       .gone = true,
       .stop = SIGHUP},
      {.name = "the rest of a sequence split across reads",
       .wait = Wait::rest_of_sequence,
       .typed = "\x1b",
       .typed_during = "[D",
       .escape_wait_ms = longest,
       .codes = {0, 75}},
      {.name = "a lone Esc at its deadline",
       .wait = Wait::rest_of_sequence,
       .typed = "\x1b",
       .codes = {27}},
      {.name = "a stop signal decides what is held at once",
       .wait = Wait::rest_of_sequence,
       .typed = "\x1b",
       .typed_during = "[D",
       .stop_before = true,
       .escape_wait_ms = longest,
       .codes = {27},
       .stop = SIGTERM},
      {.name = "a hang-up decides what is held",
       .wait = Wait::rest_of_sequence,
       .typed = "\x1b",
       .during = During::hang_up,
       .escape_wait_ms = longest,
       .codes = {27},
       .gone = true},
      {.name = "a look takes what is there",
       .wait = Wait::look,
       .typed = "ab",
       .codes = {'a', 'b'}},
      {.name = "a look waits for nothing", .wait = Wait::look},
      {.name = "a look sees a hang-up", .wait = Wait::look, .hung_up_before = true, .gone = true},
      {.name = "a read that gives nothing is a hang-up",
       .wait = Wait::scan_look,
       .hung_up_before = true,
       .gone = true},
      {.name = "a read leaves a sequence begun held",
       .wait = Wait::scan_look,
       .typed = "x\x1b",
       .escape_wait_ms = longest,
       .codes = {'x'},
       .partial = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StopSignalsInstalled signals;
    TypedPipe pipe;
    KeySourceOptions options;
    options.escape_wait_ms = c.escape_wait_ms;
    options.clock_ms = coarse_clock_ms;
    options.hang_up_stops_run = c.own_terminal;
    KeySource source(pipe.terminal(), options);
    pipe.type(c.typed);
    if (c.hung_up_before) pipe.hang_up();
    if (c.stop_before) note_stop_signal(SIGTERM);
    look_before(c.wait, source);
    ActDuring during(c.typed_during, c.during, pipe);
    run(c.wait, source);
    during.wait_ended();
    EXPECT_EQ(keys_taken(source), c.codes);
    EXPECT_EQ(source.holds_partial(), c.partial);
    EXPECT_EQ(source.gone(), c.gone);
    EXPECT_EQ(source.watched_descriptor() < 0, c.gone);
    EXPECT_EQ(stop_signal(), c.stop);
  }
}

// The input's line, once the hook has seen what it waits for: written once, by the hook or,
// should that never come, after the hang timeout, so that a wait that misses its keys ends.
class LineOnce {
 public:
  explicit LineOnce(int input) : input_(input) {
    fallback_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!sent_changed_.wait_for(lock, test_waits::hang_timeout, [this] { return sent_; }))
        write_line();
    });
  }
  LineOnce(const LineOnce&) = delete;
  LineOnce& operator=(const LineOnce&) = delete;
  ~LineOnce() {
    send();
    fallback_.join();
  }
  void send() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!sent_) write_line();
    sent_changed_.notify_all();
  }

 private:
  void write_line() {
    sent_ = true;
    EXPECT_EQ(::write(input_, "line\n", 5), 5);
  }

  int input_;
  std::mutex mutex_;
  std::condition_variable sent_changed_;
  bool sent_ = false;
  std::thread fallback_;
};

struct InputWaitHook {
  KeySource& source;
  LineOnce& line;
  bool waits_for_keys;  // the line comes only once a key is there (or the terminal is gone)
};

// The plan of the device's show_now without a screen: a look, the terminal watched, and a
// sequence begun called back for when its escape wait is over.
WaitPlan look_and_watch(void* context) {
  InputWaitHook& hook = *static_cast<InputWaitHook*>(context);
  hook.source.look(coarse_clock_ms());
  WaitPlan plan;
  plan.watched = hook.source.watched_descriptor();
  if (hook.source.holds_partial()) plan.again_ms = hook.source.held_left_ms();
  if (!hook.waits_for_keys || hook.source.has_key() || hook.source.gone()) hook.line.send();
  return plan;
}

// A wait for input watches the terminal as the key source's look asks: keys typed while the
// input waits are taken in as they come, a lone Esc is decided once its escape wait is over while
// the wait goes on, and a terminal that hangs up is watched no more. Input that is there first
// ends the read before any look: the keys wait with the terminal.
TEST(KeySourceBesideAnInputWait, KeysAreTakenInWhileTheInputWaits) {
  struct Case {
    const char* name = "";
    bool input_first = false;  // the line is there before the read
    std::string typed{};       // before the read
    std::string typed_during{};
    During during = During::nothing;
    // What the key source holds after the read.
    std::vector<int> codes{};
    bool gone = false;
  };
  const Case cases[] = {
      {.name = "the input comes first", .input_first = true, .typed = "q"},
      {.name = "nothing typed"},
      {.name = "a key typed before the wait", .typed = "q", .codes = {'q'}},
      {.name = "a key typed during the wait", .typed_during = "q", .codes = {'q'}},
      {.name = "a lone Esc typed during the wait", .typed_during = "\x1b", .codes = {27}},
      {.name = "a hang-up during the wait", .during = During::hang_up, .gone = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string fifo = dir.file("in");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int input = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(input, 0);
    const std::unique_ptr<const int, void (*)(const int*)> input_closed(
        &input, [](const int* fd) { ::close(*fd); });
    DosTextReader reader;
    ASSERT_TRUE(reader.open(fifo.c_str()));
    TypedPipe pipe;
    KeySourceOptions options;
    options.clock_ms = coarse_clock_ms;
    KeySource source(pipe.terminal(), options);
    pipe.type(c.typed);
    LineOnce line(input);
    if (c.input_first) line.send();
    const bool waits_for_keys =
        !c.typed.empty() || !c.typed_during.empty() || c.during != During::nothing;
    InputWaitHook hook{source, line, waits_for_keys};
    reader.set_before_wait({look_and_watch, &hook});
    ActDuring during(c.typed_during, c.during, pipe);
    char text[512];
    const std::size_t length = reader.read_line(text, sizeof text);
    during.wait_ended();
    reader.set_before_wait({});
    EXPECT_EQ(std::string(text, length), "line\n");
    EXPECT_EQ(keys_taken(source), c.codes);
    EXPECT_EQ(source.gone(), c.gone);
  }
}

}  // namespace
}  // namespace quarl
