// libFuzzer target: the scan's fast path against its per-line path. The first bytes of an
// input choose the switches, the units, the keys (each arriving at a given poll of the
// scripted console) and how often the console looks at the screen; the rest is the file
// searched. Both paths must leave the same output file, capture file, standard output, screens
// and cursors (at the end, at every wait for a key, at every look), console polls, and the same
// cursor at every poll the fast path makes; any difference aborts. A byte after the script says
// whether the file is those bytes as they are, or compressed by one of the formats built, and
// perhaps cut short: the two paths are then held to each other over the decompressed text, and a
// compressed file read whole leaves what its text leaves, read as a plain file.
//
// Built with clang only, by -DQUARL_FUZZ=ON (see fuzz/CMakeLists.txt).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "frame/run.h"
#include "fuzz_support.h"
#include "platform/standard_output.h"
#include "support/argument_vector.h"
#include "support/compressors.h"
#include "support/scripted_device.h"

namespace quarl {
namespace {

using fuzz::Input;

// A unit of up to 7 bytes of an alphabet that the file's bytes can match.
std::string unit(Input& in) {
  static const char alphabet[] = "aAbB_ ,\xE9";
  std::string text;
  const int length = in.byte() % 8;
  for (int i = 0; i < length; ++i)
    text += alphabet[in.byte() % (sizeof alphabet - 1)];
  return text;
}

struct Script {
  std::vector<std::string> args;
  struct Key {
    int code;
    long poll;
  };
  std::vector<Key> keys;
  long look_every = 0;  // the console looks at the screen every this many polls (0: never)
};

Script script(Input& in) {
  Script s;
  const std::uint8_t flags = in.byte();
  s.args = {"/Iin", (flags & 1) ? "/Aout" : (flags & 2) ? "/K" : "/Oout"};
  if (flags & 4) {
    s.args.push_back("/N" + unit(in));  // exclusion only
  } else {
    s.args.push_back("/S" + unit(in));
    if (flags & 8) s.args.push_back("/S" + unit(in));
    if (flags & 16) s.args.push_back("/N" + unit(in));
  }
  const std::uint8_t more = in.byte();
  const char* const switches[] = {"/C", "/W", "/L", "/Q", "/P"};
  for (int i = 0; i < 5; ++i)
    if (more & (1 << i)) s.args.push_back(switches[i]);
  // The 0 leads an extended key: the next key queued is taken as its scan code.
  static const char key_codes[] = "cwlkpqx \x1b\r\0";
  const int keys = in.byte() % 5;
  long poll = 0;
  for (int i = 0; i < keys; ++i) {
    poll += 1 + in.byte();
    s.keys.push_back(
        {static_cast<unsigned char>(key_codes[in.byte() % (sizeof key_codes - 1)]), poll});
  }
  s.look_every = in.byte() % 32;
  return s;
}

// A file's bytes, with the date stamp of an appending header ("QUARL Fri Mar 04 09:07:05 2005")
// masked: the two runs may fall in different seconds.
std::string masked_file_bytes(const std::string& path) {
  std::string bytes = fuzz::file_bytes(path);
  static const std::string header = "** [Appending] ** QUARL ";
  for (std::size_t at = bytes.find(header); at != std::string::npos;
       at = bytes.find(header, at + 1)) {
    bytes.replace(at + header.size(), std::min<std::size_t>(24, bytes.size() - at - header.size()),
                  24, '#');
  }
  return bytes;
}

std::string cursor_text(int x, int y) {
  return " cursor " + std::to_string(x) + "," + std::to_string(y);
}

// The text with every elapsed time ("Scan took M min. S sec.", in a footer or on a screen) as
// "<elapsed>": the two runs may take a different number of seconds, on a busy machine one of
// them a second or more.
std::string without_elapsed_times(std::string text) {
  static constexpr std::string_view start = "Scan took ";
  // The digits from at on, and what follows them: their end.
  const auto digits_from = [&](std::size_t at) {
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
      ++at;
    return at;
  };
  for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
    const std::size_t minutes = at + start.size();
    const std::size_t after_minutes = digits_from(minutes);
    if (after_minutes == minutes || text.compare(after_minutes, 6, " min. ") != 0) continue;
    const std::size_t seconds = after_minutes + 6;
    const std::size_t after_seconds = digits_from(seconds);
    if (after_seconds == seconds || text.compare(after_seconds, 5, " sec.") != 0) continue;
    text.replace(at, after_seconds + 5 - at, "<elapsed>");
  }
  return text;
}

// Everything a run leaves for the comparison, elapsed times masked.
struct Traced {
  std::string trace;
  std::vector<ScriptedDevice::PolledCursor> cursors_at_polls;
};

Traced run_once(const Script& s, ScanPath path) {
  std::remove("out");
  std::remove("quarl.cap");
  ScriptedDevice device;
  device.watch_polls(s.look_every);
  for (const Script::Key& key : s.keys)
    device.push_key(key.code, key.poll);
  for (int i = 0; i < 400; ++i)
    device.push_key(' ', 1L << 40);  // for the pager's waits
  Console con(device);
  StandardOutput out;
  run_test::ArgumentVector argv(s.args);
  int code;
  try {
    code = run_quarl(argv.argc(), argv.argv(), con, out, path);
  } catch (const std::logic_error&) {  // the pager waited for more keys than were queued
    code = -1;
  }
  const ScreenView end = con.view();
  std::string trace = std::to_string(code) + "|" + masked_file_bytes("out") + "|" +
                      masked_file_bytes("quarl.cap") + "|" + out.captured() + "|" +
                      grid_dump(con.grid()) + cursor_text(end.cursor_x, end.cursor_y) + "|" +
                      std::to_string(device.polls()) + "|" + std::to_string(device.reads());
  for (const auto& shot : device.screens_at_reads())
    trace += "|" + grid_dump(shot.grid) + cursor_text(shot.cursor_x, shot.cursor_y);
  for (const auto& look : device.screens_at_looks()) {
    trace += "|poll " + std::to_string(look.poll) + " " + grid_dump(look.screen.grid) +
             cursor_text(look.screen.cursor_x, look.screen.cursor_y);
  }
  return {without_elapsed_times(trace), device.cursors_at_polls()};
}

// How the file's bytes are written: as they are, or compressed by a format built (its number
// among them, from 1), perhaps cut short at a 256th part of them.
struct Packing {
  CompressedFormat format = CompressedFormat::plain;
  int cut = 0;  // in 256ths of the compressed bytes, 0 for none
};

Packing packing(Input& in) {
  const std::uint8_t choice = in.byte();
  const std::vector<CompressedFormat> formats = compressors::built_formats();
  Packing p;
  const std::size_t format = choice % 8;
  if (format == 0 || format > formats.size()) return p;
  p.format = formats[format - 1];
  if (choice & 8) p.cut = in.byte();
  return p;
}

std::string packed(const Packing& p, const std::string& text) {
  if (p.format == CompressedFormat::plain) return text;
  std::string bytes = compressors::compress(p.format, text);
  if (p.cut > 0) bytes.resize(bytes.size() * static_cast<std::size_t>(p.cut) / 256);
  return bytes;
}

}  // namespace
}  // namespace quarl

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarl;
  fuzz::Input in(data, size);
  const Script s = script(in);
  const Packing p = packing(in);
  fuzz::InPrivateDirectory in_private_directory;
  const std::string text = in.rest();
  fuzz::write_file("in", packed(p, text));
  const Traced fast = run_once(s, ScanPath::fast);
  const Traced per_line = run_once(s, ScanPath::per_line);
  if (fast.trace != per_line.trace) fuzz::fail("the fast and the per-line path differ");
  // (A text that begins with a magic itself would be read decompressed as a plain file.)
  const bool text_is_plain =
      format_of(std::string_view(text).substr(0, format_magic_length)) == CompressedFormat::plain;
  if (p.format != CompressedFormat::plain && p.cut == 0 && text_is_plain) {
    fuzz::write_file("in", text);
    if (run_once(s, ScanPath::fast).trace != fast.trace)
      fuzz::fail("a compressed file and its text read as a plain file differ");
  }
  // The per-line path polls for every line; the fast path skips the polls that find nothing.
  for (const ScriptedDevice::PolledCursor& at : fast.cursors_at_polls) {
    const auto index = static_cast<std::size_t>(at.poll - 1);
    if (index >= per_line.cursors_at_polls.size() || !(per_line.cursors_at_polls[index] == at))
      fuzz::fail("the cursor at a poll differs between the fast and the per-line path");
  }
  return 0;
}
