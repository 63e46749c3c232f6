// The scan's fast path held against the per-line path: over many random inputs and switch
// sets, with keys arriving at given lines, read from a file or from a FIFO in bursts, both must
// leave the same files, the same standard output, the same screen and cursor at every poll,
// every look of the device, every wait for a key or for input and at the end, the same polls
// of the console, and the same totals and toggles.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "display_support.h"
#include "frame/run.h"
#include "platform/stop_signal.h"
#include "run_support.h"

namespace quarl {
namespace {

using platform_test::escaped;
using platform_test::Random;
using run_test::ArgumentVector;
using run_test::InDirectory;
using run_test::InProcessRun;
using run_test::read_file;
using run_test::read_file_if_there;
using run_test::TempDir;
using run_test::write_file;

constexpr std::size_t block = DosTextReader::block_size;

std::string pick(Random& random, const std::vector<std::string>& choices) {
  return choices[random.below(choices.size())];
}

// Words that make the units of random_switches stand, in their forms and cases, with and
// without a word around them.
const std::vector<std::string> words = {
    "hayes", "HAYES", "Hayesville", "hay",       "velk_spar", "velk spar", "VELK_SPAR",
    "a_b",   "a b",   "A_B",        "ab",        "_",         "__",        "x",
    "xyz",   "9600",  ",",          "\xE9t\xE9", "\xC4\xC4",  "b_a",       "Ab9"};

// How the lines of an input mostly end: in CR LF as DOS text does, in LF as today's text does,
// or either, line by line.
enum class LineEnds { dos, lf, mixed };

// The end of a line that ends as most do.
std::string usual_end(Random& random, LineEnds ends) {
  switch (ends) {
    case LineEnds::dos:
      return "\r\n";
    case LineEnds::lf:
      return "\n";
    case LineEnds::mixed:
      break;
  }
  return random.below(2) == 0 ? "\r\n" : "\n";
}

// One line with its end, mostly plain, now and then one that needs the per-line path.
std::string random_line(Random& random, LineEnds ends) {
  std::string text;
  const std::size_t kind = random.below(40);
  const std::size_t count = kind == 0 ? 100 + random.below(200) : random.below(12);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += random.below(3) == 0 ? "," : " ";
    text += pick(random, words);
  }
  switch (kind) {
    case 1:
      text.insert(random.below(text.size() + 1), 1, '\0');
      break;
    case 2:
      text.insert(random.below(text.size() + 1), 1, '\r');
      break;
    case 3:
      return text + (ends == LineEnds::lf ? "\r\n" : "\n");
    case 4:
      return text + "\r\r\n";
    case 5:
      return usual_end(random, ends);
    default:
      break;
  }
  return text + usual_end(random, ends);
}

// Inputs of a few lines, or of more than a block so that lines run across the buffer's end.
std::string random_input(Random& random, bool big, LineEnds ends = LineEnds::dos) {
  std::string input;
  const std::size_t lines = random.below(80);
  while (big ? input.size() < block + random.below(block) : input.size() < 10000) {
    input += random_line(random, ends);
    if (!big && random.below(lines + 1) == 0) break;
  }
  if (random.below(10) == 0) {
    input.insert(random.below(input.size() + 1), random.below(2) == 0 ? "\x1a" : "\r\r\x1a");
  }
  if (random.below(4) == 0) input += pick(random, words);  // no LF at the end
  if (random.below(10) == 0) input += "\r\r";              // nor a line in the CRs at the end
  return input;
}

std::string random_unit(Random& random) {
  std::string unit = pick(random, {"hayes", "Hay", "velk_spar", "a_b", "_", "a__b", "x", "ab",
                                   "9600", "A B", "b_a", "_a_", ""});
  if (random.below(3) == 0) {
    for (char& c : unit)
      if (c >= 'a' && c <= 'z' && random.below(2) == 0) c = static_cast<char>(c - 32);
  }
  return unit;
}

std::vector<std::string> random_switches(Random& random) {
  std::vector<std::string> args = {"/Iin"};
  const std::size_t output = random.below(8);
  args.push_back(output < 5 ? "/Oout" : output < 7 ? "/Aout" : "/K");
  const bool exclusion_only = random.below(5) == 0;
  if (!exclusion_only) {
    args.push_back("/S" + random_unit(random));
    if (random.below(3) == 0) args.push_back("/S" + random_unit(random));
  }
  if (exclusion_only || random.below(4) == 0) args.push_back("/N" + random_unit(random));
  for (const char* flag : {"/C", "/W", "/L", "/Q", "/P"})
    if (random.below(3) == 0) args.push_back(flag);
  return args;
}

// Keys that arrive at given polls, stop keys and toggles among them (or toggles only); then keys
// for the waits of the pager, which it takes whenever they were queued.
void queue_random_keys(Random& random, ScriptedDevice& device, long lines,
                       bool toggles_only = false) {
  const std::size_t count = random.below(2) == 0 ? 0 : 1 + random.below(4);
  long poll = 0;
  for (std::size_t i = 0; i < count; ++i) {
    poll += 1 + static_cast<long>(random.below(static_cast<std::size_t>(lines) + 3));
    if (toggles_only) {
      device.push_key(static_cast<unsigned char>(pick(random, {"c", "W", "l", "k", "p"})[0]), poll);
    } else if (random.below(6) == 0) {
      device.push_extended(static_cast<int>(pick(random, {"H", "P", "K", "M"})[0]), poll);
    } else {
      device.push_key(static_cast<unsigned char>(pick(
                          random, {"c", "W", "l", "k", "p", " ", "a", "\r", "q", "X", "\x1b"})[0]),
                      poll);
    }
  }
  for (long i = 0; i < lines + 40; ++i)
    device.push_key(' ', display_test::at_a_wait);
}

// How a run is fed and watched: the input from a file, or from a FIFO in bursts cut at the
// given offsets (one burst each time the run waits for more); the device looks at the whole
// screen every look_every polls (0: never).
struct Feeding {
  bool fifo = false;
  std::vector<std::size_t> cuts;
  long look_every = 0;
  bool toggle_keys_only = false;  // no key stops the run
  // Keys at given polls, in place of random ones (then the keys for the pager's waits).
  std::vector<std::pair<char, long>> keys_at;
  CharsetChoice charset = CharsetChoice::cp437;  // of the text the console is given
};

// What a run leaves that the two paths must agree on, times and dates masked.
struct RunTrace {
  int code = 0;
  std::string out, capture, standard_output, streamed, final_screen;
  std::vector<std::string> screens_at_reads, screens_at_waits, screens_at_looks;
  std::vector<ScriptedDevice::PolledCursor> cursors_at_polls;
  long polls = 0, reads = 0;
  std::size_t keys_left = 0;
  int bells = 0;
};

std::string masked(const std::string& text) {
  static const std::regex date("QUARL [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9:]{8} [0-9]{4}");
  static const std::regex screen_time("[0-9]+ min\\. [0-9]+ sec\\.");
  return std::regex_replace(
      std::regex_replace(display_test::mask_elapsed(text), date, "QUARL <date>"), screen_time,
      "<time>");
}

// The screen, each cell its glyph and then its colour as a letter. The elapsed time of the
// summary row ("Scan took M min. S sec.", as long as its numbers) stands as "<elapsed>" and its
// colour, for the cells from it to the end of its row (which it ends): the two paths' runs may
// take a different number of seconds, on a slow machine one of them a second or more.
std::string screen_text(const Grid& grid, int cursor_x, int cursor_y) {
  static const std::regex elapsed("Scan took [0-9]+ min\\. [0-9]+ sec\\.");
  std::string text;
  for (const auto& row : grid) {
    std::string glyphs;
    for (const Cell& cell : row)
      glyphs += static_cast<char>(cell.glyph);
    std::smatch found;
    const bool timed =
        glyphs.find("Scan took ") != std::string::npos && std::regex_search(glyphs, found, elapsed);
    const std::size_t shown = timed ? static_cast<std::size_t>(found.position(0)) : row.size();
    for (std::size_t x = 0; x < shown; ++x) {
      text += static_cast<char>(row[x].glyph);
      text += static_cast<char>('A' + row[x].colour);
    }
    if (timed) text += std::string("<elapsed>") + static_cast<char>('A' + row[shown].colour);
  }
  return masked(text) + " cursor " + std::to_string(cursor_x) + "," + std::to_string(cursor_y);
}

std::string screen_text(const ScriptedDevice::Snapshot& shot) {
  return screen_text(shot.grid, shot.cursor_x, shot.cursor_y);
}

// The writing end of a FIFO at path, which hands over the bursts of input one at a time.
class BurstFeeder {
 public:
  BurstFeeder(const std::string& path, const std::string& input, std::vector<std::size_t> cuts)
      : input_(input), cuts_(std::move(cuts)) {
    if (::mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << path;
    // Open for reading too, so that neither this open nor the run's waits for the other.
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    cuts_.push_back(input.size());
    next_burst();
  }
  ~BurstFeeder() { close(); }
  // The next burst that is not empty, or the end of the input after the last.
  void next_burst() {
    while (next_cut_ < cuts_.size() && cuts_[next_cut_] == sent_)
      ++next_cut_;
    if (next_cut_ == cuts_.size()) return close();
    const std::size_t end = cuts_[next_cut_++];
    const std::string_view burst = std::string_view(input_).substr(sent_, end - sent_);
    if (::write(fd_, burst.data(), burst.size()) != static_cast<ssize_t>(burst.size()))
      ADD_FAILURE() << "write to the FIFO";
    sent_ = end;
  }

 private:
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  const std::string& input_;
  std::vector<std::size_t> cuts_;
  std::size_t next_cut_ = 0;
  std::size_t sent_ = 0;
  int fd_ = -1;
};

RunTrace traced_run(const std::string& input, const std::vector<std::string>& args,
                    std::uint64_t key_seed, long lines, ScanPath path,
                    const Feeding& feeding = {}) {
  TempDir dir;
  std::optional<BurstFeeder> feeder;
  if (feeding.fifo) {
    feeder.emplace(dir.file("in"), input, feeding.cuts);
  } else {
    write_file(dir.file("in"), input);
  }
  InProcessRun run(feeding.charset);
  run.path = path;
  run.device.watch_polls(feeding.look_every);
  if (feeder) run.device.on_show_now = [&] { feeder->next_burst(); };
  Random keys(key_seed);
  if (feeding.keys_at.empty()) {
    queue_random_keys(keys, run.device, lines, feeding.toggle_keys_only);
  } else {
    for (const auto& [key, poll] : feeding.keys_at)
      run.device.push_key(static_cast<unsigned char>(key), poll);
    for (long i = 0; i < lines + 40; ++i)
      run.device.push_key(' ', display_test::at_a_wait);
  }
  RunTrace trace;
  trace.code = run.run(args, dir.path());
  trace.out = masked(read_file_if_there(dir.file("out")));
  trace.capture = masked(read_file_if_there(dir.file("quarl.cap")));
  trace.standard_output = masked(run.stdout_text());
  trace.streamed = masked(run.device.streamed());
  const ScreenView view = run.con.view();
  trace.final_screen = screen_text(view.grid(), view.cursor_x, view.cursor_y);
  for (const auto& shot : run.device.screens_at_reads())
    trace.screens_at_reads.push_back(screen_text(shot));
  for (const auto& shot : run.device.screens_shown_now())
    trace.screens_at_waits.push_back(screen_text(shot));
  for (const auto& look : run.device.screens_at_looks())
    trace.screens_at_looks.push_back("poll " + std::to_string(look.poll) + " " +
                                     screen_text(look.screen));
  trace.cursors_at_polls = run.device.cursors_at_polls();
  trace.polls = run.device.polls();
  trace.reads = run.device.reads();
  trace.keys_left = run.device.keys_left();
  trace.bells = run.device.bells();
  return trace;
}

void expect_same_traces(const RunTrace& fast, const RunTrace& per_line, const std::string& label) {
  EXPECT_EQ(fast.code, per_line.code) << label;
  EXPECT_EQ(fast.out, per_line.out) << label;
  EXPECT_EQ(fast.capture, per_line.capture) << label;
  EXPECT_EQ(fast.standard_output, per_line.standard_output) << label;
  EXPECT_EQ(fast.streamed, per_line.streamed) << label;
  EXPECT_EQ(fast.final_screen, per_line.final_screen) << label;
  EXPECT_EQ(fast.screens_at_reads, per_line.screens_at_reads) << label;
  EXPECT_EQ(fast.screens_at_waits, per_line.screens_at_waits) << label;
  EXPECT_EQ(fast.screens_at_looks, per_line.screens_at_looks) << label;
  // The per-line path polls for every line; the fast path skips the polls that find nothing.
  for (const ScriptedDevice::PolledCursor& at : fast.cursors_at_polls) {
    const auto index = static_cast<std::size_t>(at.poll - 1);
    ASSERT_LT(index, per_line.cursors_at_polls.size()) << label;
    ASSERT_EQ(per_line.cursors_at_polls[index].poll, at.poll) << label;
    EXPECT_EQ(at, per_line.cursors_at_polls[index])
        << label << " cursor at poll " << at.poll << ": " << at.cursor_x << "," << at.cursor_y
        << " against " << per_line.cursors_at_polls[index].cursor_x << ","
        << per_line.cursors_at_polls[index].cursor_y;
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_EQ(fast.polls, per_line.polls) << label;
  EXPECT_EQ(fast.reads, per_line.reads) << label;
  EXPECT_EQ(fast.keys_left, per_line.keys_left) << label;
  EXPECT_EQ(fast.bells, per_line.bells) << label;
}

long count_lines(const std::string& input) {
  return static_cast<long>(std::count(input.begin(), input.end(), '\n'));
}

// Now and then a FIFO (for inputs that fit in its buffer) in up to four bursts cut anywhere,
// now and then a device that looks at the screen every few polls.
Feeding random_feeding(Random& random, const std::string& input) {
  Feeding feeding;
  feeding.fifo = input.size() < 16384 && random.below(3) == 0;
  if (feeding.fifo) {
    for (std::size_t i = random.below(5); i > 0; --i)
      feeding.cuts.push_back(random.below(input.size() + 1));
    std::sort(feeding.cuts.begin(), feeding.cuts.end());
  }
  if (random.below(3) == 0) feeding.look_every = 1 + static_cast<long>(random.below(40));
  return feeding;
}

std::string feeding_label(const Feeding& feeding) {
  std::ostringstream label;
  if (feeding.fifo) {
    label << " fifo cut at";
    for (const std::size_t cut : feeding.cuts)
      label << " " << cut;
  }
  if (feeding.look_every > 0) label << " looks every " << feeding.look_every;
  if (feeding.charset == CharsetChoice::utf8) label << " utf-8";
  if (feeding.charset == CharsetChoice::by_text) label << " charset by text";
  return label.str();
}

void hold_paths_together(std::uint64_t seed, int rounds, bool big, LineEnds ends = LineEnds::dos) {
  Random random(seed);
  for (int round = 0; round < rounds; ++round) {
    const std::string input = random_input(random, big, ends);
    const std::vector<std::string> args = random_switches(random);
    const std::uint64_t key_seed = random.next();
    const long lines = count_lines(input);
    const Feeding feeding = random_feeding(random, input);
    const RunTrace fast = traced_run(input, args, key_seed, lines, ScanPath::fast, feeding);
    const RunTrace per_line = traced_run(input, args, key_seed, lines, ScanPath::per_line, feeding);
    const std::string label = "round " + std::to_string(round) + " " +
                              ::testing::PrintToString(args) + feeding_label(feeding) +
                              (big ? "" : " input " + escaped(input));
    expect_same_traces(fast, per_line, label);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(FastScan, SmallInputsGiveWhatThePerLinePathGives) {
  hold_paths_together(20261226, 1500, false);
}

TEST(FastScan, InputsOverSeveralBuffersGiveWhatThePerLinePathGives) {
  hold_paths_together(20261227, 40, true);
}

// Today's text, whose lines end in LF, and text whose lines end either way: its accepted lines
// are taken where they stand and get their CRs in the files.
TEST(FastScan, LfAndMixedInputsGiveWhatThePerLinePathGives) {
  hold_paths_together(20261229, 700, false, LineEnds::lf);
  hold_paths_together(20261230, 700, false, LineEnds::mixed);
  hold_paths_together(20261231, 20, true, LineEnds::lf);
  hold_paths_together(20261232, 20, true, LineEnds::mixed);
}

// A line of text in which most lines hold the unit, so that many accepted lines in a row are
// shown in bulk, most of them scrolling off the pane before they can be seen: as long as the
// pane is wide, or twice, or one byte either side of that, or short; now and then with what moves
// the cursor or rings in the pane (BEL, BS, TAB, wide characters, marks, a cut UTF-8 sequence).
std::string dense_line(Random& random, LineEnds ends) {
  static const std::vector<std::string> odd = {"\a",     "\b",       "\t",   "\xE4\xB8\xAD",
                                               "\u0301", "\xE4\xB8", "\x0e", "\xE9"};
  static const std::size_t lengths[] = {0, 3, 9, 78, 79, 80, 81, 159, 160, 161, 240, 300};
  std::string text = random.below(5) == 0 ? "" : "hayes ";
  const std::size_t length = lengths[random.below(std::size(lengths))];
  while (text.size() < length)
    text += random.below(12) == 0 ? pick(random, odd) : std::string(1, 'a' + random.below(26));
  if (random.below(4) == 0) text.insert(random.below(text.size() + 1), "hayes");
  if (random.below(60) == 0) text += std::string(600, 'x');  // longer than a piece
  return text + usual_end(random, ends);
}

std::string dense_input(Random& random, bool big, LineEnds ends) {
  std::string input;
  const std::size_t lines = big ? 0 : 1 + random.below(400);
  for (std::size_t i = 0; big ? input.size() < block + random.below(block) : i < lines; ++i)
    input += dense_line(random, ends);
  return input;
}

// Runs of accepted lines shown in bulk, the pager off, give the screen, cursor, bells and files
// of the per-line path at every look of the device (every few lines to rarely), at every wait
// and at the end: with line numbers, capture, keys that toggle them (and the pager) during the
// run, in code page 437 and in UTF-8.
TEST(FastScan, AcceptedLinesShownInBulkGiveWhatThePerLinePathGives) {
  Random random(20261233);
  for (int round = 0; round < 300; ++round) {
    const bool big = round % 25 == 0;
    const LineEnds ends = random.below(2) == 0 ? LineEnds::dos : LineEnds::lf;
    const std::string input = dense_input(random, big, ends);
    std::vector<std::string> args = {"/Iin", random.below(4) == 0 ? "/Aout" : "/Oout", "/Shayes"};
    for (const char* flag : {"/L", "/K", "/W", "/C"})
      if (random.below(3) == 0) args.push_back(flag);
    if (random.below(8) == 0) args.push_back("/P");
    const std::uint64_t key_seed = random.next();  // no key at all in half the runs
    const long lines = count_lines(input);
    Feeding feeding;
    // A big input is looked at now and then only, lest the screens recorded grow too many.
    const long looks[] = {300, 2000, 0, 0, 1, 7, 19, 40};
    feeding.look_every = looks[random.below(big ? 4 : std::size(looks))];
    const CharsetChoice charsets[] = {CharsetChoice::cp437, CharsetChoice::utf8,
                                      CharsetChoice::by_text};
    feeding.charset = charsets[random.below(std::size(charsets))];
    const RunTrace fast = traced_run(input, args, key_seed, lines, ScanPath::fast, feeding);
    const RunTrace per_line = traced_run(input, args, key_seed, lines, ScanPath::per_line, feeding);
    const std::string label = "round " + std::to_string(round) + " " +
                              ::testing::PrintToString(args) + feeding_label(feeding) +
                              (big ? "" : " input " + escaped(input));
    expect_same_traces(fast, per_line, label);
    if (::testing::Test::HasFailure()) return;
  }
}

// Accepted lines are taken where they stand whatever their line ends: of a file of short lines,
// one in three holding the unit, only the last line before the buffered lines run out (whose
// poll may find a key typed during the read that follows) goes through the per-line steps, and
// no poll but its own is made. Quiet, where the accepted lines go out as raw runs, with the
// display on, where each is shown, and with only an exclusion unit, whose raw runs are long.
TEST(FastScan, TakesAcceptedLinesWhereTheyStandWhateverTheirEnds) {
  for (const std::string end : {"\r\n", "\n"}) {
    std::string input;
    for (int i = 0; i < 3000; ++i)
      input += (i % 3 == 0 ? "a line with hayes " : "a line without ") + std::to_string(i) + end;
    for (const std::vector<std::string>& switches :
         {std::vector<std::string>{"/Shayes", "/Q"}, {"/Shayes", "/L"}, {"/Nhayes", "/Q"}}) {
      std::vector<std::string> args = {"/Iin", "/Oout"};
      args.insert(args.end(), switches.begin(), switches.end());
      TempDir dir;
      write_file(dir.file("in"), input);
      InProcessRun run;
      run.path = ScanPath::fast;
      run.device.watch_polls(0);
      EXPECT_EQ(run.run(args, dir.path()), 0);
      const std::string label = escaped(end) + " " + ::testing::PrintToString(switches);
      EXPECT_LE(run.device.cursors_at_polls().size(), 2u) << label;
      EXPECT_EQ(run.device.polls(), 3000) << label;
    }
  }
}

// Inputs of many blocks, which the read-ahead's readers sift where they read them (the scan
// counts the lines between those they noted), with keys at any line (the case key has the
// blocks read since sifted anew), polls that end a batch anywhere, and lines that end either way.
TEST(FastScan, InputsReadAheadInManyBlocksGiveWhatThePerLinePathGives) {
  Random random(20261231);
  for (int round = 0; round < 20; ++round) {
    std::string input;
    const std::size_t size = (3 + random.below(5)) * block + random.below(block);
    const LineEnds ends = static_cast<LineEnds>(random.below(3));
    while (input.size() < size)
      input += random_line(random, ends);
    std::vector<std::string> args = random_switches(random);
    if (random.below(2) == 0) args.push_back("/Q");  // the quiet runs that raw runs are for
    const std::uint64_t key_seed = random.next();
    const long lines = count_lines(input);
    Feeding feeding;
    feeding.toggle_keys_only = true;
    if (random.below(3) == 0) feeding.look_every = 1 + static_cast<long>(random.below(3000));
    const RunTrace fast = traced_run(input, args, key_seed, lines, ScanPath::fast, feeding);
    const RunTrace per_line = traced_run(input, args, key_seed, lines, ScanPath::per_line, feeding);
    expect_same_traces(fast, per_line,
                       "round " + std::to_string(round) + " " + ::testing::PrintToString(args) +
                           feeding_label(feeding));
    if (::testing::Test::HasFailure()) return;
  }
}

// A big file whose readers decide its blocks (their notes wrapping round the ring several
// times), with any keys at any line (a stop key, the case key and W, which leave the blocks
// decided before to the scan, K and P), often dense with matches, so that the notes run out of
// room for their records, and now and then with lines that the readers leave to the scan.
TEST(FastScan, BlocksDecidedByTheReadersGiveWhatThePerLinePathGives) {
  Random random(20270103);
  for (int round = 0; round < 30; ++round) {
    std::string input;
    const std::size_t size = (3 + random.below(18)) * block + random.below(block);
    const LineEnds ends = static_cast<LineEnds>(random.below(3));
    const bool dense = random.below(3) == 0;
    while (input.size() < size)
      input += dense ? dense_line(random, ends) : random_line(random, ends);
    std::vector<std::string> args =
        dense ? std::vector<std::string>{"/Iin", "/Oout", "/Shayes"} : random_switches(random);
    if (random.below(2) == 0) args.push_back("/Q");
    if (random.below(4) == 0) args.push_back("/P");
    const std::uint64_t key_seed = random.next();
    const long lines = count_lines(input);
    Feeding feeding;
    feeding.toggle_keys_only = random.below(2) == 0;
    if (random.below(3) == 0) feeding.look_every = 1000 + static_cast<long>(random.below(3000));
    const RunTrace fast = traced_run(input, args, key_seed, lines, ScanPath::fast, feeding);
    const RunTrace per_line = traced_run(input, args, key_seed, lines, ScanPath::per_line, feeding);
    expect_same_traces(fast, per_line,
                       "round " + std::to_string(round) + " " + ::testing::PrintToString(args) +
                           feeding_label(feeding) + (dense ? " dense" : ""));
    if (::testing::Test::HasFailure()) return;
  }
}

// The same with a rare unit, so that keys come mostly among the plain lines between accepted
// ones, which the scan counts from the notes: the line of a key is polled where it stands, and
// a case or W key there has the blocks decided before read by the scan.
TEST(FastScan, KeysAmongTheLinesTheReadersDecidedGiveWhatThePerLinePathGives) {
  Random random(20270104);
  const std::vector<std::string> rare = {"the velk_spar is here", "VELK SPAR", "velkspar",
                                         "Velk_Spar9", "a velk_sparrow"};
  const std::vector<std::string> others = {"hayes", "9600", "a_b", "velk", "spar", "\xE9t\xE9", ""};
  for (int round = 0; round < 24; ++round) {
    std::string input;
    const std::size_t size = (3 + random.below(14)) * block + random.below(block);
    const LineEnds ends = static_cast<LineEnds>(random.below(3));
    while (input.size() < size) {
      std::string line =
          random.below(150) == 0 ? pick(random, rare) : "x,y,z " + pick(random, others);
      if (random.below(400) == 0) line += std::string(600, 'q');  // longer than a piece
      input += line + usual_end(random, ends);
    }
    std::vector<std::string> args = {"/Iin", random.below(3) == 0 ? "/K" : "/Oout", "/Svelk_spar"};
    for (const char* flag : {"/W", "/C", "/L", "/Q", "/P"})
      if (random.below(3) == 0) args.push_back(flag);
    const std::uint64_t key_seed = random.next();
    const long lines = count_lines(input);
    Feeding feeding;
    // Keys past the first block, which the scan reads itself, at lines in order.
    long poll = static_cast<long>(block / 20);
    for (int k = 0; k < 4; ++k) {
      poll += 1 + static_cast<long>(random.below(static_cast<std::size_t>(lines) / 3));
      feeding.keys_at.push_back(
          {pick(random, {"c", "W", "l", "k", "p", "C", "w", "q", "\x1b", " "})[0], poll});
    }
    const RunTrace fast = traced_run(input, args, key_seed, lines, ScanPath::fast, feeding);
    const RunTrace per_line = traced_run(input, args, key_seed, lines, ScanPath::per_line, feeding);
    expect_same_traces(fast, per_line,
                       "round " + std::to_string(round) + " " + ::testing::PrintToString(args) +
                           feeding_label(feeding));
    if (::testing::Test::HasFailure()) return;
  }
}

// The totals and toggles a scan leaves behind, which the footer and the indicators show, are
// the per-line path's.
struct ScanState {
  int code;
  std::int64_t lines_read, matches, first, last;
  bool case_sensitive, whole_words, line_numbers, paging, capturing, output_suspended;
  bool operator==(const ScanState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ScanState& s) {
  return os << "code " << s.code << " lines " << s.lines_read << " matches " << s.matches
            << " first " << s.first << " last " << s.last << " C" << s.case_sensitive << " W"
            << s.whole_words << " L" << s.line_numbers << " P" << s.paging << " capturing "
            << s.capturing << " suspended " << s.output_suspended;
}

ScanState scan_state(const std::string& input, const std::vector<std::string>& args,
                     std::uint64_t key_seed, long lines, ScanPath path) {
  TempDir dir;
  write_file(dir.file("in"), input);
  InDirectory in(dir.path());
  ScriptedDevice device;
  Console con(device);
  StandardOutput out;
  Random keys(key_seed);
  queue_random_keys(keys, device, lines);
  auto run = std::make_unique<Run>();
  ArgumentVector vector(args);
  const int code = run_main_sequence(*run, con, out, vector.argc(), vector.argv(), path);
  const Run& r = *run;
  const Toggles& t = r.toggles;
  return {code,
          r.totals.lines_read,
          r.totals.matches,
          r.totals.first_match,
          r.totals.last_match,
          t.case_sensitive,
          t.whole_words,
          t.line_numbers,
          t.paging,
          t.capturing,
          t.output_suspended};
}

TEST(FastScan, LeavesTheTotalsAndTogglesOfThePerLinePath) {
  Random random(20261228);
  for (int round = 0; round < 600; ++round) {
    const bool big = round % 50 == 0;
    const std::string input = random_input(random, big);
    const std::vector<std::string> args = random_switches(random);
    const std::uint64_t key_seed = random.next();
    const long lines = count_lines(input);
    ASSERT_EQ(scan_state(input, args, key_seed, lines, ScanPath::fast),
              scan_state(input, args, key_seed, lines, ScanPath::per_line))
        << "round " << round << " " << ::testing::PrintToString(args)
        << (big ? "" : " input " + escaped(input));
  }
}

// A stop signal ends a scan as a stop key on the next line's poll, fast path or not.
TEST(FastScan, AStopSignalStopsTheScanAtOnce) {
  std::string input;
  while (input.size() < 3 * block)
    input += "a line without the unit\r\n";
  for (const ScanPath path : {ScanPath::fast, ScanPath::per_line}) {
    for (const char* quiet : {"/Q", "/P"}) {
      TempDir dir;
      write_file(dir.file("in"), input);
      InProcessRun run;
      run.path = path;
      note_stop_signal(2);
      EXPECT_EQ(run.run({"/Shayes", "/Iin", "/Oout", quiet}, dir.path()), 130);
      clear_stop_signal();
      EXPECT_NE(read_file(dir.file("out")).find(" S=1 M=0"), std::string::npos)
          << quiet << (path == ScanPath::fast ? " fast" : " per-line");
    }
  }
}

}  // namespace
}  // namespace quarl
