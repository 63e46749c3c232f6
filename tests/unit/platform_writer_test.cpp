// DosTextWriter: LF becomes CR LF and nothing else changes, create and append, big writes
// across the buffer, print, and the failures it reports or refuses.

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos_text_writer.h"
#include "platform_test_util.h"

namespace quarl::platform_test {
namespace {

constexpr std::size_t buffer = DosTextWriter::buffer_size;

// Each LF as CR LF, one byte at a time.
std::string dos_form(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

class DosTextWriterTest : public ::testing::Test {
 protected:
  // Writes each text with write() to a new file and returns the file's bytes.
  std::string written(const std::vector<std::string>& texts) {
    const std::string path = dir_.file("out" + std::to_string(count_++));
    DosTextWriter writer;
    EXPECT_TRUE(writer.open(path.c_str(), DosTextWriter::Mode::create));
    for (const std::string& text : texts)
      writer.write(text);
    writer.close();
    EXPECT_FALSE(writer.failed());
    return read_file(path);
  }

  TempDir dir_;
  int count_ = 0;
};

TEST_F(DosTextWriterTest, TableOfTexts) {
  using namespace std::string_literals;
  std::string high;
  for (int b = 128; b < 256; ++b)
    high.push_back(static_cast<char>(b));
  std::string all;
  for (int b = 0; b < 256; ++b)
    all.push_back(static_cast<char>(b));
  const std::string all_dos = all.substr(0, 10) + "\r" + all.substr(10);

  struct Case {
    const char* name;
    std::vector<std::string> texts;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, ""},
      {"empty write", {""}, ""},
      {"no LF, nothing added", {"abc"}, "abc"},
      {"one LF", {"a\n"}, "a\r\n"},
      {"LF only", {"\n"}, "\r\n"},
      {"LFs in a row", {"\n\n\n"}, "\r\n\r\n\r\n"},
      {"LF first and last", {"\nmiddle\n"}, "\r\nmiddle\r\n"},
      {"CR alone unchanged", {"a\rb\r"}, "a\rb\r"},
      {"CR LF gets another CR", {"a\r\n"}, "a\r\r\n"},
      {"Ctrl-Z unchanged", {"a\x1a\n"}, "a\x1a\r\n"},
      {"NUL bytes kept", {"a\0b\n"s}, "a\0b\r\n"s},
      {"bytes 128-255 unchanged", {high}, high},
      {"every byte", {all}, all_dos},
      {"several writes", {"ab", "c\nd", "", "\n", "e"}, "abc\r\nd\r\ne"},
  };
  for (const Case& c : cases) {
    const std::string got = written(c.texts);
    EXPECT_EQ(got, c.want) << c.name << ": got " << escaped(got) << " want " << escaped(c.want);
  }
}

TEST_F(DosTextWriterTest, BigWritesAcrossTheBuffer) {
  struct Case {
    const char* name;
    std::string text;
  };
  std::string lines;
  while (lines.size() < 3 * buffer)
    lines += "a line of moderate length\n";
  std::string lf_at_edge(buffer - 1, 'e');  // its LF becomes CR at the buffer's end, LF after
  lf_at_edge += "\nafter\n";
  const std::vector<Case> cases = {
      {"one run, no LF", std::string(3 * buffer + 5, 'r')},
      {"run of exactly the buffer", std::string(buffer, 'b')},
      {"all LFs", std::string(buffer + 3, '\n')},
      {"many lines", lines},
      {"LF at the buffer's edge", lf_at_edge},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written({c.text}), dos_form(c.text)) << c.name;
    // And with a few bytes already in the buffer, so that the edges fall elsewhere.
    EXPECT_EQ(written({"xy", c.text, "z\n"}), dos_form("xy" + c.text + "z\n")) << c.name;
  }
}

TEST_F(DosTextWriterTest, RandomChunks) {
  Random random(77);
  std::string whole;
  std::vector<std::string> chunks;
  while (whole.size() < 4 * buffer) {
    std::string chunk;
    const std::size_t length =
        random.below(4) == 0 ? random.below(buffer + 100) : random.below(300);
    for (std::size_t i = 0; i < length; ++i) {
      const std::size_t r = random.below(20);
      chunk.push_back(r == 0 ? '\n' : r == 1 ? '\r' : static_cast<char>(random.below(256)));
    }
    whole += chunk;
    chunks.push_back(std::move(chunk));
  }
  EXPECT_EQ(written(chunks), dos_form(whole));
}

// Lines as write_lines takes them: every CR just before an LF. What it writes is what write()
// makes of them with their CRs dropped.
std::string without_crs(std::string_view bytes) {
  std::string out;
  for (const char c : bytes)
    if (c != '\r') out.push_back(c);
  return out;
}

// Lines with LF, CR LF or no end, between texts written by write(), in chunks small and large.
TEST_F(DosTextWriterTest, LinesOfBothEnds) {
  Random random(78);
  const std::string path = dir_.file("lines");
  DosTextWriter writer;
  ASSERT_TRUE(writer.open(path.c_str(), DosTextWriter::Mode::create));
  std::string want;
  while (want.size() < 4 * buffer) {
    std::string chunk;
    const std::size_t length =
        random.below(4) == 0 ? random.below(buffer + 100) : random.below(300);
    const bool dos = random.below(3) == 0;
    for (std::size_t i = 0; i < length; ++i) {
      const std::size_t r = random.below(10);
      chunk += r == 0   ? std::string("\r\n")
               : r == 1 ? std::string(dos ? "\r\n" : "\n")
                        : std::string(1, static_cast<char>('a' + random.below(26)));
    }
    if (random.below(2) == 0) {
      writer.write_lines(chunk);
      want += dos_form(without_crs(chunk));
    } else {
      writer.write(chunk + "\n");
      want += dos_form(chunk + "\n");
    }
  }
  writer.close();
  EXPECT_FALSE(writer.failed());
  EXPECT_EQ(read_file(path), want);
}

// Lines whose CR LF falls on the buffer's end: the CR that a bare LF gets and its LF, or a CR LF
// of the text, at the last bytes of the buffer and just past them.
TEST_F(DosTextWriterTest, LinesAtTheBuffersEdge) {
  for (const std::string line : {"a\n", "a\r\n", "\n", "\r\n", "ab\ncd\r\n\n"}) {
    for (std::size_t before = buffer - 4; before <= buffer + 1; ++before) {
      const std::string path = dir_.file("edge");
      DosTextWriter writer;
      ASSERT_TRUE(writer.open(path.c_str(), DosTextWriter::Mode::create));
      const std::string filler = std::string(before - 1, 'f') + "\n";
      writer.write_lines(filler);
      writer.write_lines(line);
      writer.write_lines(line);
      writer.close();
      EXPECT_EQ(read_file(path), dos_form(filler) + dos_form(without_crs(line + line)))
          << escaped(line) << " after " << before;
    }
  }
}

// When the buffer is full, its whole lines go to the file and the start of a line stays behind,
// as with write(): the file then ends with the CR LF of the buffer's last whole line.
TEST_F(DosTextWriterTest, LinesGoOutWholeWhenTheBufferFills) {
  for (const char* end : {"\n", "\r\n"}) {
    std::string lines;
    for (int i = 0; lines.size() < buffer + 1000; ++i)
      lines += "line " + std::to_string(i) + end;
    const std::string path = dir_.file("whole");
    DosTextWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), DosTextWriter::Mode::create));
    writer.write_lines(lines);
    const std::string want = dos_form(without_crs(lines));
    const std::string so_far = read_file(path);
    EXPECT_EQ(so_far.size(), want.rfind('\n', buffer - 1) + 1) << escaped(end);
    writer.close();
    EXPECT_EQ(read_file(path), want) << escaped(end);
  }
}

TEST_F(DosTextWriterTest, Print) {
  const std::string path = dir_.file("print");
  const std::string long_name(10000, 'N');
  DosTextWriter writer;
  ASSERT_TRUE(writer.open(path.c_str(), DosTextWriter::Mode::create));
  writer.print("%d files\n", 3);
  writer.print("%s", "");
  writer.print("[%s]\n", long_name.c_str());
  writer.print("%s%c", "end", '\n');
  writer.print("%-5s|%3d|%s", "ab", 7, "\xC4\xCD");
  writer.close();
  EXPECT_FALSE(writer.failed());
  EXPECT_EQ(read_file(path), "3 files\r\n[" + long_name + "]\r\nend\r\nab   |  7|\xC4\xCD");
}

TEST_F(DosTextWriterTest, PrintAroundTheLocalBufferSize) {
  for (const std::size_t length : {1022u, 1023u, 1024u, 1025u, 4096u, 70000u}) {
    const std::string text(length, 'p');
    const std::string path = dir_.file("print" + std::to_string(length));
    DosTextWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), DosTextWriter::Mode::create));
    writer.print("%s\n", text.c_str());
    writer.close();
    EXPECT_EQ(read_file(path), text + "\r\n") << length;
  }
}

TEST_F(DosTextWriterTest, AppendKeepsOldBytes) {
  const std::string path = dir_.file("log");
  const std::string old = "old line\nwith lone LFs\nand no end";  // not rewritten
  write_file(path, old);
  DosTextWriter writer;
  ASSERT_TRUE(writer.open(path.c_str(), DosTextWriter::Mode::append));
  EXPECT_EQ(writer.size_at_open(), old.size());
  writer.write("new\n");
  writer.close();
  EXPECT_EQ(read_file(path), old + "new\r\n");

  ASSERT_TRUE(writer.open(path.c_str(), DosTextWriter::Mode::append));
  EXPECT_EQ(writer.size_at_open(), old.size() + 5);
  writer.print("%s\n", "more");
  writer.close();
  EXPECT_EQ(read_file(path), old + "new\r\nmore\r\n");
}

TEST_F(DosTextWriterTest, AppendCreatesMissing) {
  const std::string path = dir_.file("fresh");
  DosTextWriter writer;
  ASSERT_TRUE(writer.open(path.c_str(), DosTextWriter::Mode::append));
  EXPECT_EQ(writer.size_at_open(), 0u);
  writer.write("x\n");
  writer.close();
  EXPECT_EQ(read_file(path), "x\r\n");
}

TEST_F(DosTextWriterTest, CreateEmpties) {
  const std::string path = dir_.file("existing");
  write_file(path, "a great deal of old text\n");
  DosTextWriter writer;
  ASSERT_TRUE(writer.open(path.c_str(), DosTextWriter::Mode::create));
  EXPECT_EQ(writer.size_at_open(), 0u);
  writer.close();
  EXPECT_EQ(read_file(path), "");

  write_file(path, "old\n");
  ASSERT_TRUE(writer.open(path.c_str(), DosTextWriter::Mode::create));
  writer.write("new");
  writer.close();
  EXPECT_EQ(read_file(path), "new");
}

TEST_F(DosTextWriterTest, CreatedWithMode0666LessUmask) {
  const std::string path = dir_.file("mode");
  const mode_t old_mask = ::umask(022);
  DosTextWriter writer;
  const bool opened = writer.open(path.c_str(), DosTextWriter::Mode::create);
  ::umask(old_mask);
  ASSERT_TRUE(opened);
  writer.close();
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(DosTextWriterTest, IdentityAtOpen) {
  const std::string path = dir_.file("id");
  write_file(path, "1234567");
  DosTextWriter writer;
  ASSERT_TRUE(writer.open(path.c_str(), DosTextWriter::Mode::append));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(writer.device(), st.st_dev);
  EXPECT_EQ(writer.inode(), st.st_ino);
  EXPECT_EQ(writer.size_at_open(), 7u);
}

TEST_F(DosTextWriterTest, FlushHandsBytesOver) {
  const std::string path = dir_.file("flush");
  DosTextWriter writer;
  ASSERT_TRUE(writer.open(path.c_str(), DosTextWriter::Mode::create));
  writer.write("a\nb");
  EXPECT_EQ(read_file(path), "");  // still in the buffer
  writer.flush();
  EXPECT_EQ(read_file(path), "a\r\nb");
  writer.flush();  // nothing more to hand over
  EXPECT_EQ(read_file(path), "a\r\nb");
}

// Whole lines go to the file, the start of a line stays in the buffer until its LF comes.
TEST_F(DosTextWriterTest, FlushWholeLinesKeepsTheStartOfALine) {
  const std::string path = dir_.file("whole_lines");
  DosTextWriter writer;
  ASSERT_TRUE(writer.open(path.c_str(), DosTextWriter::Mode::create));
  writer.write("no line end yet");
  writer.flush_whole_lines();
  EXPECT_EQ(read_file(path), "");
  writer.write(", now\nand the next");
  writer.flush_whole_lines();
  EXPECT_EQ(read_file(path), "no line end yet, now\r\n");
  writer.write_lines(" line\nand two\r\nmore\n");
  writer.flush_whole_lines();
  EXPECT_EQ(read_file(path), "no line end yet, now\r\nand the next line\r\nand two\r\nmore\r\n");
  writer.flush_whole_lines();  // nothing more to hand over
  writer.write("end");
  writer.close();
  EXPECT_EQ(read_file(path), "no line end yet, now\r\nand the next line\r\nand two\r\nmore\r\nend");
}

TEST_F(DosTextWriterTest, CloseIsIdempotentAndTheDestructorCloses) {
  const std::string path = dir_.file("close");
  {
    DosTextWriter writer;
    ASSERT_TRUE(writer.open(path.c_str(), DosTextWriter::Mode::create));
    writer.write("kept\n");
  }
  EXPECT_EQ(read_file(path), "kept\r\n");

  DosTextWriter writer;
  writer.close();  // never opened
  ASSERT_TRUE(writer.open(path.c_str(), DosTextWriter::Mode::append));
  EXPECT_TRUE(writer.is_open());
  writer.write("twice\n");
  writer.close();
  EXPECT_FALSE(writer.is_open());
  writer.close();
  writer.write("ignored\n");  // no file open: nothing happens
  writer.print("%s", "ignored");
  writer.flush();
  EXPECT_EQ(read_file(path), "kept\r\ntwice\r\n");
}

TEST_F(DosTextWriterTest, DevFullFails) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  DosTextWriter writer;
  ASSERT_TRUE(writer.open("/dev/full", DosTextWriter::Mode::append));
  EXPECT_FALSE(writer.failed());
  writer.write("lost\n");
  EXPECT_FALSE(writer.failed());  // not written yet
  writer.flush();
  EXPECT_TRUE(writer.failed());
  writer.write(std::string(3 * buffer, 'q'));  // goes on without trouble
  writer.write_lines(std::string(3 * buffer, '\n'));
  writer.print("%s\n", "more");
  writer.close();
  EXPECT_TRUE(writer.failed());

  // The next open starts with a clean slate.
  const std::string path = dir_.file("fine");
  ASSERT_TRUE(writer.open(path.c_str(), DosTextWriter::Mode::create));
  EXPECT_FALSE(writer.failed());
  writer.write("ok\n");
  writer.close();
  EXPECT_FALSE(writer.failed());
  EXPECT_EQ(read_file(path), "ok\r\n");
}

TEST_F(DosTextWriterTest, RefusesDirectoryAndBadPaths) {
  DosTextWriter writer;
  EXPECT_FALSE(writer.open(dir_.path().c_str(), DosTextWriter::Mode::create));
  EXPECT_FALSE(writer.open(dir_.path().c_str(), DosTextWriter::Mode::append));
  EXPECT_FALSE(writer.is_open());
  EXPECT_FALSE(writer.open(dir_.file("missing/below").c_str(), DosTextWriter::Mode::create));
  EXPECT_FALSE(writer.open("", DosTextWriter::Mode::append));
  EXPECT_FALSE(writer.is_open());
}

}  // namespace
}  // namespace quarl::platform_test
