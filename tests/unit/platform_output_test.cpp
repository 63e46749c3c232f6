// StandardOutput: the capture, a pipe (bytes unchanged) and a terminal (glyphs as UTF-8).

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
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

TEST(StandardOutput, TerminalGetsGlyphs) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal";
  // The slave side has to be granted and unlocked before it can be opened.
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const char* name = ::ptsname(master);
  ASSERT_NE(name, nullptr);
  const int slave = ::open(name, O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  struct termios raw {};
  ASSERT_EQ(::tcgetattr(slave, &raw), 0);
  ::cfmakeraw(&raw);  // no LF -> CR LF from the line discipline
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
  {
    StandardOutput out(slave);
    out.write("A\xC4\x01\x7F");
    out.line("\xCD");
    out.format("%s", "\x80");
    out.write_raw("\xC3\x87");  // already UTF-8: unchanged
    out.flush();
  }
  // 0x01 and 0x7F are expected unchanged, although cp437_to_unicode has glyphs for them. The final
  // C3 87 appears twice: once translated from 0x80, once from write_raw.
  EXPECT_EQ(drain(master), "A\xE2\x94\x80\x01\x7F\xE2\x95\x90\n\xC3\x87\xC3\x87");
  ::close(slave);
  ::close(master);
}

}  // namespace
}  // namespace quarl::platform_test
