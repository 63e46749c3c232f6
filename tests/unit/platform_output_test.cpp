// StandardOutput: the capture, a pipe (bytes unchanged) and a terminal (glyphs as UTF-8).

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/standard_output.h"
#include "platform_test_util.h"

namespace quarl::platform_test {
namespace {

// Checks what StandardOutput delivers to each kind of destination. Built without a descriptor it
// keeps the text for captured(); built on one, it holds the text back until flush() or its
// destructor. Bytes reach a capture or a pipe as given, while a terminal gets glyphs as UTF-8,
// except through write_raw. The pipe and terminal tests read the far end back with drain.
TEST(StandardOutput, CaptureKeepsOrderAndBytes) {
  using namespace std::string_literals;
  StandardOutput out;
  out.line("first");
  out.format("%d-%s|", 42, "x");
  out.write("\xC4\xCD\x01");  // a capture is no terminal: unchanged
  out.write_raw("\xE2\x94\x80");
  out.line("");
  // The s suffix keeps the zero byte inside the string; as a plain C string it would end after the
  // a.
  out.write("a\0b"s);
  out.format("%s", "");
  out.line("\xFF");
  EXPECT_EQ(out.captured(), "first\n42-x|\xC4\xCD\x01\xE2\x94\x80\na\0b\xFF\n"s);
}

TEST(StandardOutput, FlushKeepsTheCapture) {
  StandardOutput out;
  out.line("kept");
  out.flush();
  out.write("more");
  out.flush();
  EXPECT_EQ(out.captured(), "kept\nmore");
}

TEST(StandardOutput, FormatOfAnyLength) {
  // The result is four characters longer than the name, from 1026 up to 200004, so a format that
  // cut off at a fixed size would fail.
  for (const std::size_t length : {1022u, 1023u, 1024u, 1025u, 4096u, 200000u}) {
    const std::string name(length, 'f');
    StandardOutput out;
    out.format("<%s>%d\n", name.c_str(), 7);
    EXPECT_EQ(out.captured(), "<" + name + ">7\n") << length;
  }
}

// Everything readable from fd now (without waiting past a short while).
std::string drain(int fd) {
  std::string got;
  for (;;) {
    struct pollfd p = {fd, POLLIN, 0};
    // Each round waits up to 50 ms for more data, so an idle descriptor ends the loop instead of
    // blocking in read.
    if (::poll(&p, 1, 50) <= 0 || (p.revents & POLLIN) == 0) break;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(StandardOutput, PipeGetsBytesUnchanged) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    StandardOutput out(fds[1]);
    out.line("\xC4\xCD");
    out.format("%s\n", "\xB0");
    out.write_raw("\xE2\x94\x80");
    EXPECT_EQ(drain(fds[0]), "");  // nothing before the flush
    out.flush();
    EXPECT_EQ(drain(fds[0]), "\xC4\xCD\n\xB0\n\xE2\x94\x80");
    out.write("tail");
  }  // the destructor flushes
  // Just the tail arrives, which shows that the earlier flush left nothing behind to be sent
  // twice.
  EXPECT_EQ(drain(fds[0]), "tail");
  ::close(fds[0]);
  ::close(fds[1]);
}

// What a terminal is sent by the writes of use, on a pseudo-terminal in raw mode (no LF turned
// into CR LF by the line discipline).
std::string shown_on_a_terminal(const std::function<void(StandardOutput&)>& use) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return {};
  }
  EXPECT_EQ(::grantpt(master), 0);
  EXPECT_EQ(::unlockpt(master), 0);
  const char* name = ::ptsname(master);
  const int slave = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY) : -1;
  EXPECT_GE(slave, 0);
  struct termios raw {};
  EXPECT_EQ(::tcgetattr(slave, &raw), 0);
  ::cfmakeraw(&raw);
  EXPECT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
  {
    StandardOutput out(slave);
    use(out);
    out.flush();
  }
  const std::string shown = drain(master);
  ::close(slave);
  ::close(master);
  return shown;
}

TEST(StandardOutput, TerminalGetsGlyphs) {
  const std::string shown = shown_on_a_terminal([](StandardOutput& out) {
    out.write("A\xC4\x01\x7F");
    out.line("\xCD");
    out.format("%s", "\x80");
    out.write_raw("\xC3\x87");  // already UTF-8: unchanged
  });
  EXPECT_EQ(shown, "A\xE2\x94\x80\x01\x7F\xE2\x95\x90\n\xC3\x87\xC3\x87");
}

// Echoed text is shown in the character set echoes are shown in: in UTF-8 as typed, a byte that
// is no character of it and every control byte as its glyph; the program's own text around it
// stays code page 437 whatever that set.
TEST(StandardOutput, EchoesInTheirCharacterSet) {
  const struct {
    const char* name;
    Charset charset;
    std::string echoed;
    std::string shown;
  } cases[] = {
      {"Cp437", Charset::cp437, "caf\u00e9", "caf\u251c\u2310"},
      {"Utf8AsTyped", Charset::utf8, "caf\u00e9 \u4e2d", "caf\u00e9 \u4e2d"},
      {"Utf8ControlBytesAsGlyphs", Charset::utf8, "\x1b]0;x\a\r\n", "\u2190]0;x\u2022\u266a\u25d9"},
      {"Utf8StrayByteAsItsGlyph", Charset::utf8, "caf\x82", "caf\u00e9"},
      {"Utf8C1ControlAsGlyphs", Charset::utf8, "\xC2\x9B", "\u252c\u00a2"},
      {"Utf8BidiOverrideShowsNothing", Charset::utf8, "a\u202Eb", "ab"},
  };
  for (const auto& c : cases) {
    const std::string shown = shown_on_a_terminal([&](StandardOutput& out) {
      out.show_echoes_in(c.charset);
      out.format_echoing("\xCD(%s)\n", c.echoed);
    });
    EXPECT_EQ(shown, "\u2550(" + c.shown + ")\n") << c.name;
  }
}

}  // namespace
}  // namespace quarl::platform_test
