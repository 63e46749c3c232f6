// The writer's kernel that widens LF to CR LF, each form this processor runs, against a model
// that takes one byte at a time: over tables and random texts, with the text against pages that
// may not be read (so that a look outside it faults) and an output of every size around its end.

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel_test_util.h"
#include "platform/simd/line_kernels.h"
#include "platform_test_util.h"

namespace quarl {
namespace {

using platform_test::all_kernels;
using platform_test::escaped;
using platform_test::Random;

struct Widening {
  std::string out;
  std::size_t read = 0;
};

// One byte at a time: each byte is written as it is, but an LF with no CR before it as CR LF;
// it stops at the first byte (or CR LF) that does not fit in room.
Widening model_widening(std::string_view text, std::size_t room, bool cr_before) {
  Widening w;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool after_cr = i > 0 ? text[i - 1] == '\r' : cr_before;
    const std::string piece = text[i] == '\n' && !after_cr ? "\r\n" : std::string(1, text[i]);
    if (w.out.size() + piece.size() > room) break;
    w.out += piece;
    w.read = i + 1;
  }
  return w;
}

// Pages of which the text takes the end of the readable ones, or the start: the page after it
// (or before it) may not be read.
class Guarded {
 public:
  Guarded(std::string_view text, bool at_end) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t readable = (text.size() / page + 1) * page;
    size_ = readable + 2 * page;
    void* const map =
        ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::runtime_error("mmap");
    map_ = static_cast<char*>(map);
    ::mprotect(map_, page, PROT_NONE);
    ::mprotect(map_ + page + readable, page, PROT_NONE);
    std::memset(map_ + page, '\n', readable);  // a kernel that looked past the text sees LFs
    data_ = at_end ? map_ + page + readable - text.size() : map_ + page;
    std::memcpy(data_, text.data(), text.size());
  }
  ~Guarded() { ::munmap(map_, size_); }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;
  const char* data() const { return data_; }

 private:
  char* map_ = nullptr;
  std::size_t size_ = 0;
  char* data_ = nullptr;
};

// The kernel on text, placed both ways, into an output of `room` bytes with marked bytes after
// it; each result against the model's.
void expect_as_model(const LineKernels& kernels, std::string_view text, std::size_t room,
                     bool cr_before, const std::string& label) {
  const Widening want = model_widening(text, room, cr_before);
  for (const bool at_end : {true, false}) {
    const Guarded placed(text, at_end);
    std::string out(room + 16, '\xEE');
    const Widened got =
        kernels.widen_line_ends(placed.data(), text.size(), out.data(), room, cr_before);
    const std::string where = std::string(kernels.name) + " " + label + " room " +
                              std::to_string(room) + (cr_before ? " after a CR" : "") +
                              (at_end ? " at a page's end" : " at a page's start");
    ASSERT_EQ(got.read, want.read) << where << ": " << escaped(text);
    ASSERT_EQ(got.written, want.out.size()) << where << ": " << escaped(text);
    ASSERT_EQ(out.substr(0, got.written), want.out) << where << ": " << escaped(text);
    ASSERT_EQ(out.substr(got.written), std::string(room + 16 - got.written, '\xEE'))
        << where << ": wrote past its result";
  }
}

std::string lines_of(std::size_t length, const std::string& end, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i)
    text += std::string(length, static_cast<char>('a' + i % 26)) + end;
  return text;
}

TEST(WidenLineEnds, TableOfTexts) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"no line end", "abc"},
      {"an LF", "a\n"},
      {"an LF alone", "\n"},
      {"LFs in a row", "\n\n\n\n"},
      {"CR LF kept", "a\r\nb\r\n"},
      {"CR LF alone", "\r\n"},
      {"lines of both", "a\nb\r\nc\n\r\n\n"},
      {"a CR at the end", "ab\r"},
      {"NULs and bytes above 127", "a\0\xE9\n\xC4\r\n"s},
      {"LF lines across chunks", lines_of(30, "\n", 12)},
      {"CR LF lines across chunks", lines_of(30, "\r\n", 12)},
      {"LF at the last place of a chunk", std::string(63, 'x') + "\nyz\n"},
      {"CR at the last place of a chunk, its LF in the next", std::string(63, 'x') + "\r\nyz\n"},
      {"CR at the end of a chunk before the last", std::string(127, 'x') + "\r\n" + "y\n"},
      {"CR at a chunk's end, its LF first in a whole chunk",
       std::string(63, 'x') + "\r\n" + std::string(100, 'y') + "\n"},
      {"an exact chunk", std::string(63, 'x') + "\n"},
      {"two exact chunks", std::string(63, 'x') + "\n" + std::string(62, 'y') + "\r\n"},
      {"a chunk and a byte", std::string(64, 'x') + "\n"},
      {"LF lines of 511 bytes", lines_of(510, "\n", 5)},
      {"all LFs", std::string(300, '\n')},
      {"all CR LFs", lines_of(0, "\r\n", 150)},
  };
  for (const LineKernels* kernels : all_kernels()) {
    for (const Case& c : cases) {
      const std::size_t most = 2 * c.text.size() + 2;
      for (std::size_t room = 0; room <= most; room += room < 8 || room + 8 > most ? 1 : 7) {
        for (const bool cr_before : {false, true})
          expect_as_model(*kernels, c.text, room, cr_before, c.name);
      }
    }
  }
}

// Texts of bytes that are mostly letters, now and then a CR, an LF or another byte, of every
// length up to a few chunks, into outputs of any size up to twice the text.
TEST(WidenLineEnds, RandomTextsAgainstTheModel) {
  Random random(20261230);
  for (const LineKernels* kernels : all_kernels()) {
    for (int round = 0; round < 4000; ++round) {
      const std::size_t length = random.below(4) == 0 ? random.below(2000) : random.below(300);
      const std::size_t lf_every = 1 + random.below(random.below(2) == 0 ? 8 : 80);
      const bool dos = random.below(3) == 0;
      std::string text;
      while (text.size() < length) {
        const std::size_t r = random.below(lf_every + 2);
        if (r == 0) {
          text += dos || random.below(2) == 0 ? "\r\n" : "\n";
        } else if (r == 1 && random.below(8) == 0) {
          text += random.below(2) == 0 ? '\r' : static_cast<char>(random.below(256));
        } else {
          text += static_cast<char>('a' + random.below(26));
        }
      }
      const std::size_t room =
          random.below(2) == 0 ? 2 * text.size() + 1 : random.below(2 * text.size() + 2);
      expect_as_model(*kernels, text, room, random.below(4) == 0, "round " + std::to_string(round));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace quarl
