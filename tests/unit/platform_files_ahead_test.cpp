// The files of a listing opened ahead (FilesAhead): each path in the listing's order as the
// readers left it (a text file with its first block, a binary, an empty file, one bigger than
// the readers read, one that cannot be opened, a compressed one, the end), with one reader and two
// slots up to many of each, so that the readers wait for slots and the scan for readers; and a file
// taken ahead read by a DosTextReader line for line as the file opened by name is.

#include "platform/files_ahead.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/decompressor.h"
#include "platform/dos_text_reader.h"
#include "platform/path_listing.h"
#include "platform_test_util.h"

namespace quarl::platform_test {
namespace {

constexpr std::size_t block = DosTextReader::block_size;

FilesAhead::Shape shape_of(std::size_t readers, std::size_t slots) {
  FilesAhead::Shape shape;
  shape.readers = readers;
  shape.slots = slots;
  shape.block_size = block;
  shape.overread = DosTextReader::overread;
  return shape;
}

// What a test expects of a path taken.
struct Expected {
  FileAhead::Kind kind;
  std::string name;  // below the tree
  std::size_t size = 0;
  bool whole = false;
  bool binary = false;
  int error = 0;
  bool read = true;  // its first block read: it is no bigger than Shape::kept
};

const FilesAhead::Shape shapes[] = {shape_of(1, 2), shape_of(2, 3), shape_of(4, 24)};

TEST(FilesAhead, EachPathAsTheReadersLeftItInTheListingsOrder) {
  TempDir dir;
  const std::string tree = dir.file("tree");
  ASSERT_EQ(::mkdir(tree.c_str(), 0755), 0);
  write_file(tree + "/a-text", "one\r\ntwo\r\n");
  write_file(tree + "/b-binary", std::string("text\0more\n", 10));
  write_file(tree + "/c-empty", "");
  write_file(tree + "/d-big", std::string(block + 100, 'x'));
  write_file(tree + "/d-kept", std::string(FilesAhead::Shape{}.kept, 'x'));
  write_file(tree + "/e-nul-after-ctrl-z", std::string("end\x1a\0\n", 6));
  write_file(tree + "/f-closed", "secret\n");
  // gzip's magic and a header (its NULs would make a binary of a plain file).
  const std::string gzip("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
  write_file(tree + "/g-gzip", gzip);
  ::chmod((tree + "/f-closed").c_str(), 0);
  const bool closed = ::geteuid() != 0;  // root opens any file
  std::vector<Expected> expected = {
      {FileAhead::Kind::file, "a-text", 10, true},
      {FileAhead::Kind::file, "b-binary", 10, true, true},
      {FileAhead::Kind::file, "c-empty", 0, true},
      {FileAhead::Kind::file, "d-big", 0, false, false, 0, false},
      {FileAhead::Kind::file, "d-kept", FilesAhead::Shape{}.kept, true},
      {FileAhead::Kind::file, "e-nul-after-ctrl-z", 6, true},
      closed ? Expected{FileAhead::Kind::failed, "f-closed", 0, false, false, EACCES}
             : Expected{FileAhead::Kind::file, "f-closed", 7, true},
      // A compressed file is the taker's to open, with its decompressor.
      decompresses(CompressedFormat::gzip)
          ? Expected{FileAhead::Kind::open_here, "g-gzip"}
          : Expected{FileAhead::Kind::file, "g-gzip", 10, true, true},
  };
  for (const FilesAhead::Shape& shape : shapes) {
    SCOPED_TRACE(testing::Message() << shape.readers << " readers, " << shape.slots << " slots");
    PathListing listing(tree);
    FilesAhead ahead(listing, shape, 2);
    ASSERT_TRUE(ahead.start(nullptr));
    for (const Expected& want : expected) {
      FileAhead& got = ahead.take();
      SCOPED_TRACE(want.name);
      EXPECT_EQ(got.kind, want.kind);
      EXPECT_EQ(got.path, tree + "/" + want.name);
      if (want.kind == FileAhead::Kind::failed) {
        EXPECT_EQ(got.error, want.error);
        continue;
      }
      if (want.kind == FileAhead::Kind::open_here) {
        EXPECT_EQ(got.fd, -1);
        continue;
      }
      EXPECT_EQ(got.size, want.size);
      EXPECT_EQ(got.whole, want.whole);
      EXPECT_EQ(got.binary, want.binary);
      EXPECT_EQ(got.first_block_read, want.read);
      EXPECT_EQ(got.read_error, 0);
      // A file read whole or passed over as binary holds no descriptor; one not read its own.
      EXPECT_EQ(got.fd >= 0, !want.whole && !want.binary);
      EXPECT_EQ(std::string(got.bytes.get(), got.size),
                read_file(tree + "/" + want.name).substr(0, got.size));
    }
    EXPECT_EQ(ahead.take().kind, FileAhead::Kind::ended);
  }
}

// Many more files than slots: every one comes, in order, its bytes its own, however the readers
// and the scan meet.
TEST(FilesAhead, ManyFilesComeInOrderThroughFewSlots) {
  TempDir dir;
  const std::string tree = dir.file("tree");
  ASSERT_EQ(::mkdir(tree.c_str(), 0755), 0);
  constexpr int count = 300;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d", i);
    write_file(tree + "/" + name, std::string(static_cast<std::size_t>(i % 50), 'a') + name);
  }
  for (const FilesAhead::Shape& shape : shapes) {
    SCOPED_TRACE(testing::Message() << shape.readers << " readers, " << shape.slots << " slots");
    PathListing listing(tree);
    FilesAhead ahead(listing, shape, 2);
    ASSERT_TRUE(ahead.start(nullptr));
    for (int i = 0; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%04d", i);
      const FileAhead& got = ahead.take();
      ASSERT_EQ(got.kind, FileAhead::Kind::file) << name;
      ASSERT_EQ(got.path, tree + "/" + name);
      ASSERT_EQ(std::string(got.bytes.get(), got.size),
                std::string(static_cast<std::size_t>(i % 50), 'a') + name);
    }
    EXPECT_EQ(ahead.take().kind, FileAhead::Kind::ended);
  }
}

// A listing that gives no file at all ends with none, as the listing itself does.
TEST(FilesAhead, AnEmptyFolderEndsWithNone) {
  TempDir dir;
  PathListing listing(dir.path());
  FilesAhead ahead(listing, shape_of(2, 3), 2);
  ASSERT_TRUE(ahead.start(nullptr));
  const FileAhead& got = ahead.take();
  EXPECT_EQ(got.kind, FileAhead::Kind::ended);
  EXPECT_EQ(got.listed, ListedPath::Kind::none);
}

std::vector<std::string> lines_of(DosTextReader& reader) {
  std::vector<std::string> lines;
  char line[DosTextReader::piece_length + 1];
  while (const std::size_t got = reader.read_line(line, sizeof line))
    lines.emplace_back(line, got);
  return lines;
}

// A file taken ahead reads as the file opened by name: a small one, one without a last line end,
// one cut by a Ctrl-Z, one of several blocks whose lines cross the first block's end, whose rest
// the reader reads itself.
TEST(FilesAhead, AFileTakenAheadReadsAsTheFileOpenedByName) {
  std::string several_blocks;
  for (int i = 0; several_blocks.size() < 3 * block; ++i)
    several_blocks += "line " + std::to_string(i) + (i % 3 == 0 ? "\n" : "\r\n");
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a-small", "one\r\ntwo\r\n"},
      {"b-no-last-line-end", "one\r\ntwo"},
      {"c-ctrl-z", "one\r\ntw\x1ao\r\nthree\r\n"},
      {"d-several-blocks", several_blocks},
      {"e-one-block-exactly", std::string(block - 1, 'y') + "\n"},
  };
  TempDir dir;
  const std::string tree = dir.file("tree");
  ASSERT_EQ(::mkdir(tree.c_str(), 0755), 0);
  for (const auto& [name, bytes] : files)
    write_file(tree + "/" + name, bytes);
  PathListing listing(tree);
  FilesAhead ahead(listing, shape_of(2, 3), 2);
  ASSERT_TRUE(ahead.start(nullptr));
  DosTextReader taken;
  DosTextReader opened;
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    FileAhead& file = ahead.take();
    ASSERT_EQ(file.kind, FileAhead::Kind::file);
    taken.take_file_ahead(file);
    EXPECT_TRUE(taken.is_open());
    ASSERT_TRUE(opened.open((tree + "/" + name).c_str()));
    EXPECT_EQ(taken.device(), opened.device());
    EXPECT_EQ(taken.inode(), opened.inode());
    EXPECT_EQ(lines_of(taken), lines_of(opened));
    EXPECT_EQ(taken.read_error(), 0);
    EXPECT_EQ(taken.taken_to(), opened.taken_to());
  }
}

}  // namespace
}  // namespace quarl::platform_test
