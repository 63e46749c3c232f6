// libFuzzer target: random key streams through the key handler and the pager. Each input runs
// the whole program once, with /P, over one of two small generated files (short lines, or
// lines that wrap in the pane), with the keys arriving through the scripted console at the
// polls the input chooses, or at the pager's waits; extended keys are a 0 followed by any code.
// The run must end with code 0 and leave a footer and a final screen that agree with the keys
// it read: a stop key is the last key read and sets B=1 unless quiet, the toggles' parities
// give C, L, W and the indicators, M counts the match records, F <= E, and the cursor never
// leaves the 80x25 screen. Any disagreement aborts.
//
// Built with clang only, by -DQUARL_FUZZ=ON (see fuzz/CMakeLists.txt).

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "frame/run.h"
#include "fuzz_support.h"
#include "output/capture_file.h"
#include "platform/standard_output.h"
#include "support/argument_vector.h"
#include "support/scripted_device.h"

namespace quarl {
namespace {

using fuzz::fail;

// A generated input file: its bytes, and the line number of each of its lines' texts.
struct InputFile {
  const char* name;
  std::string bytes;
  std::map<std::string, long> line_numbers;
  long lines = 0;
};

void add_line(InputFile& file, const std::string& text) {
  file.bytes += text + "\r\n";
  file.line_numbers[text] = ++file.lines;
}

// 64 short lines that /Scat finds or not as case and whole words are toggled.
InputFile short_lines() {
  InputFile file{"short", {}, {}, 0};
  const char* const kinds[] = {"cat %02d", "CAT %02d", "concat%02d", "dog %02d"};
  for (int i = 1; i <= 64; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, kinds[i % 4], i);
    add_line(file, text);
  }
  return file;
}

// Lines around the pane's width and up to the longest single read, 510 bytes and a line feed.
InputFile wide_lines() {
  InputFile file{"wide", {}, {}, 0};
  const int lengths[] = {10, 79, 80, 81, 159, 160, 300, 510};
  for (int round = 0; round < 3; ++round) {
    for (const int length : lengths) {
      std::string text = (round == 1 ? "dog " : "cat ") + std::to_string(file.lines + 1) + " ";
      text.resize(static_cast<std::size_t>(length), 'x');
      add_line(file, text);
    }
  }
  return file;
}

const InputFile& input_file(bool wide) {
  static const InputFile short_file = short_lines();
  static const InputFile wide_file = wide_lines();
  return wide ? wide_file : short_file;
}

enum class Target { output, append, capture_switch, none };

// The run an input asks for: its switches and its keys.
struct Script {
  Target target = Target::output;
  bool lnum = false, Case = false, whole = false, quiet = false, plain = false, wide = false;
  std::vector<int> keys;  // in the order queued
};

constexpr long only_at_a_wait = 1L << 40;  // no scan line polls this far

// The first byte chooses the switches; then each pair of bytes is one key: how many polls
// after the one before it arrives (255: only a wait takes it) and its code.
Script script(fuzz::Input& in, ScriptedDevice& device) {
  Script s;
  const std::uint8_t flags = in.byte();
  s.target = static_cast<Target>(flags & 3);
  s.lnum = flags & 4;
  s.Case = flags & 8;
  s.whole = flags & 16;
  s.quiet = flags & 32;
  s.plain = flags & 64;
  s.wide = flags & 128;
  long poll = 0;
  while (!in.empty()) {
    const std::uint8_t gap = in.byte();
    const int code = in.byte();
    if (gap != 255) poll += gap % 32;
    device.push_key(code, gap == 255 ? only_at_a_wait : poll);
    s.keys.push_back(code);
  }
  for (int i = 0; i < 400; ++i) {  // for the pager's waits once the input's keys are gone
    device.push_key(' ', only_at_a_wait);
    s.keys.push_back(' ');
  }
  return s;
}

std::vector<std::string> arguments(const Script& s) {
  std::vector<std::string> args = {std::string("/I") + input_file(s.wide).name, "/Scat", "/P"};
  const char* const targets[] = {"/Oout", "/Aout", "/K", nullptr};
  if (targets[static_cast<int>(s.target)] != nullptr) {
    args.push_back(targets[static_cast<int>(s.target)]);
  }
  if (s.lnum) args.push_back("/L");
  if (s.Case) args.push_back("/C");
  if (s.whole) args.push_back("/W");
  if (s.quiet) args.push_back("/Q");
  return args;
}

int folded(int code) {
  return (code >= 'a' && code <= 'z') ? code - 'a' + 'A' : code;
}

bool is_stop_key(int code) {
  return folded(code) == 'Q' || folded(code) == 'X' || code == 27;
}

// What the keys the run read should have done.
struct KeysRead {
  bool stopped = false;
  int presses[256] = {};  // by folded code
  int count(char letter) const { return presses[static_cast<unsigned char>(letter)]; }
  bool odd(char letter) const { return count(letter) % 2 != 0; }
};

KeysRead keys_read(const Script& s, long reads) {
  KeysRead k;
  if (reads > static_cast<long>(s.keys.size())) fail("more keys read than queued");
  for (long i = 0; i < reads; ++i) {
    const int code = s.keys[static_cast<std::size_t>(i)];
    if (k.stopped) fail("a key was read after a stop key");
    k.stopped = is_stop_key(code);
    ++k.presses[folded(code) & 0xFF];
  }
  return k;
}

struct Footer {
  long S = 0, M = 0, F = 0, E = 0;
  int Q = 0, C = 0, L = 0, B = 0, W = 0, K = 0;
};

Footer footer_of(const std::string& file) {
  const std::size_t at = file.rfind(" I=");
  Footer f;
  if (at == std::string::npos ||
      std::sscanf(file.c_str() + at, " I=%*s S=%ld M=%ld F=%ld E=%ld Q=%d C=%d L=%d B=%d W=%d K=%d",
                  &f.S, &f.M, &f.F, &f.E, &f.Q, &f.C, &f.L, &f.B, &f.W, &f.K) != 10) {
    fail("no footer in the file written");
  }
  return f;
}

void check_totals(const Footer& f, long lines, bool stopped) {
  if (f.S > lines || (!stopped && f.S != lines)) fail("S is not the lines scanned");
  if (f.M < 0 || f.M > f.S || f.E > f.S || f.F > f.E) fail("M, F and E out of order");
  if ((f.M == 0) != (f.F == 0) || (f.M == 0) != (f.E == 0)) fail("F or E without a match");
  if (f.M == 1 && f.F != f.E) fail("one match with F != E");
  if (f.M > 0 && f.F < 1) fail("F is not a line number");
}

// The records of the file between its banner or header and its footer: the match records are
// the input's lines (each known by its line number), the line-number records "@line: N". A run
// stopped at the pager prompt has written the records of the line on display (line S) before
// the display, but has not counted that line: on_display is its number then, else 0. A
// line-number record is followed by its line's match record unless K held the output file
// back (in_pairs false), and every match record has one when line numbers were on throughout.
void check_records(const std::string& file, const InputFile& input, const Footer& f,
                   long on_display, bool all_written, bool in_pairs, bool lnum_throughout) {
  const auto counted = [&](long number) { return number >= f.F && number <= f.E; };
  const auto uncounted = [&](long number) { return number == on_display && number > f.E; };
  long matches = 0, previous = 0, last_counted = 0, labelled = -1;
  std::size_t from = 0;
  for (std::size_t end; (end = file.find("\r\n", from)) != std::string::npos; from = end + 2) {
    const std::string text = file.substr(from, end - from);
    if (text.rfind("@line: ", 0) == 0) {
      labelled = std::stol(text.substr(7));
      if (!counted(labelled) && !uncounted(labelled)) fail("a line-number record outside F..E");
      continue;
    }
    const auto found = input.line_numbers.find(text);
    if (found == input.line_numbers.end()) {
      labelled = -1;
      continue;
    }
    const long number = found->second;
    if (number <= previous || !(counted(number) || uncounted(number))) {
      fail("match records out of order");
    }
    if (in_pairs && labelled != -1 && labelled != number) {
      fail("a line-number record for another line");
    }
    if (lnum_throughout && all_written && labelled != number) fail("a match record unlabelled");
    if (matches == 0 && all_written && number != f.F) fail("the first record is not F");
    previous = number;
    labelled = -1;
    if (!counted(number)) continue;
    ++matches;
    last_counted = number;
  }
  if (matches > f.M || (all_written && matches != f.M)) fail("M does not count the records");
  if (all_written && matches > 0 && last_counted != f.E) fail("the last record is not E");
}

std::string columns(Console& con, int row, int from, int count) {
  return std::string(con.row_text(row).substr(static_cast<std::size_t>(from - 1),
                                              static_cast<std::size_t>(count)));
}

long number_at(Console& con, int row, int column) {
  const std::string_view text = con.row_text(row).substr(static_cast<std::size_t>(column - 1));
  return std::atol(std::string(text.substr(0, text.find(' '))).c_str());
}

// The totals as the final screen shows them, for a run that writes no file.
Footer totals_on_screen(Console& con) {
  Footer f;
  f.S = number_at(con, 3, 6);
  f.M = number_at(con, 4, 9);
  if (columns(con, 3, 32, 6) == "First=") f.F = number_at(con, 3, 38);
  if (columns(con, 3, 50, 5) == "Last=") f.E = number_at(con, 3, 55);
  f.B = con.row_text(4).find(" matches Brk") != std::string_view::npos;
  return f;
}

void check_indicator(Console& con, int column, const char* on, bool expected) {
  if (columns(con, 3, column, 2) != (expected ? on : "  ")) {
    fail(std::string("the indicator ") + on + " disagrees with the keys");
  }
}

// The final screen of a run with the display: the summary, the fields and the indicators.
void check_final_screen(Console& con, const Script& s, const KeysRead& k, const Footer& f,
                        bool output_mode) {
  const std::string summary = "Quarl : " + std::to_string(f.M) + " matches" + (f.B ? " Brk" : "");
  if (columns(con, 4, 1, static_cast<int>(summary.size()) + 1) != summary + " ") {
    fail("the summary disagrees with the footer");
  }
  if (number_at(con, 3, 6) != f.S) fail("the line counter is not S");
  if (f.M > 0 && (columns(con, 3, 32, 6) != "First=" || number_at(con, 3, 38) != f.F)) {
    fail("the First field is not F");
  }
  if (f.M > 0 && (columns(con, 3, 50, 5) != "Last=" || number_at(con, 3, 55) != f.E)) {
    fail("the Last field is not E");
  }
  if (output_mode) {
    check_indicator(con, 16, "-k", k.odd('K'));
  } else {
    check_indicator(con, 16, "/K", (s.target == Target::capture_switch) != k.odd('K'));
  }
  check_indicator(con, 19, "/P", !k.odd('P'));
  check_indicator(con, 22, "/C", s.Case != k.odd('C'));
  check_indicator(con, 25, "/L", s.lnum != k.odd('L'));
  check_indicator(con, 28, "/W", s.whole != k.odd('W'));
  if (con.row_text(24).find_first_not_of(' ') != std::string_view::npos ||
      con.row_text(25).find_first_not_of(' ') != std::string_view::npos) {
    fail("the exit area is not clear");
  }
}

bool on_screen(int x, int y) {
  return x >= 1 && x <= screen_columns && y >= 1 && y <= screen_rows;
}

void check_cursors(const ScriptedDevice& device) {
  for (const ScriptedDevice::Snapshot& shot : device.screens_at_reads())
    if (!on_screen(shot.cursor_x, shot.cursor_y)) fail("the cursor left the screen at a wait");
  if (!device.finished() || !on_screen(device.final_cursor_x(), device.final_cursor_y())) {
    fail("the cursor left the screen at the end");
  }
}

void check_run(const Script& s, const ScriptedDevice& device, Console& con) {
  check_cursors(device);
  const KeysRead k = keys_read(s, device.reads());
  if (s.quiet && s.target == Target::none) {  // nothing to write: ends before the scan
    if (device.reads() != 0 || con.used() || fuzz::file_exists(capture_file_name)) {
      fail("a quiet run with nothing to write did something");
    }
    return;
  }
  const bool output_mode = s.target == Target::output || s.target == Target::append;
  const bool toggles = !s.quiet;  // a quiet run takes only the stop keys
  const bool captured = s.target == Target::capture_switch || (toggles && k.count('K') > 0);
  const char* const written = output_mode ? "out" : captured ? capture_file_name : nullptr;
  if (written == nullptr) {
    if (fuzz::file_exists(capture_file_name)) fail("a capture file without K");
    const Footer f = totals_on_screen(con);
    check_totals(f, input_file(s.wide).lines, k.stopped);
    if (f.B != k.stopped) fail("Brk disagrees with the keys");
    check_final_screen(con, s, k, f, output_mode);
    return;
  }
  const std::string file = fuzz::file_bytes(written);
  const Footer f = footer_of(file);
  check_totals(f, input_file(s.wide).lines, k.stopped);
  if (f.Q != s.quiet || f.B != (k.stopped && !s.quiet)) fail("Q or B disagrees with the run");
  if (f.C != (s.Case != (toggles && k.odd('C'))) || f.L != (s.lnum != (toggles && k.odd('L'))) ||
      f.W != (s.whole != (toggles && k.odd('W'))) || f.K != (output_mode ? 0 : 1)) {
    fail("C, L, W or K disagrees with the keys");
  }
  const bool all_written = s.target != Target::none && (!toggles || k.count('K') == 0);
  const long on_display = k.stopped && !s.quiet ? f.S : 0;
  const bool in_pairs = !output_mode || !toggles || k.count('K') == 0;
  check_records(file, input_file(s.wide), f, on_display, all_written, in_pairs,
                s.lnum && (!toggles || k.count('L') == 0));
  if (s.quiet) {
    if (con.used()) fail("a quiet run drew on the console");
    return;
  }
  check_final_screen(con, s, k, f, output_mode);
}

}  // namespace
}  // namespace quarl

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace quarl;
  fuzz::InPrivateDirectory in_private_directory;
  for (const bool wide : {false, true})
    fuzz::write_file(input_file(wide).name, input_file(wide).bytes);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarl;
  fuzz::InPrivateDirectory in_private_directory;
  std::remove("out");
  std::remove(capture_file_name);
  fuzz::Input in(data, size);
  ScriptedDevice device;
  const Script s = script(in, device);
  Console con(device);
  StandardOutput out;
  run_test::ArgumentVector argv(arguments(s));
  int code = -1;
  try {
    code = run_quarl(argv.argc(), argv.argv(), con, out,
                     s.plain ? ScanPath::per_line : ScanPath::fast);
  } catch (const std::logic_error&) {
    fail("the pager waited for a key with none queued");
  }
  if (code != 0) fail("exit code " + std::to_string(code));
  check_run(s, device, con);
  return 0;
}
