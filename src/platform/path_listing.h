#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path_pattern.h"

namespace quarl {

// True when value is read as several files, through a PathListing: it names a folder (a link to
// one followed), or it names nothing and holds `*`, `?` or `[`. False for "-" (standard input),
// for the empty value, for a value that names any other file, and for one that names nothing and
// holds no wildcard's character (a missing file).
bool names_several_files(std::string_view value);

// One answer of PathListing::next.
struct ListedPath {
  enum class Kind : unsigned char {
    file,        // a file to read, by path
    unreadable,  // a folder, or a name in one, that could not be looked into: path and error
    end,         // no more paths, after at least one file
    none,        // no more paths, and not one file came: the value stands for no file
  };
  Kind kind = Kind::none;
  std::string_view path;  // valid until the next call of next()
  int error = 0;          // the errno of an unreadable path
};

// Yields the regular files a /I value stands for, in the byte order of their paths (as
// `LC_ALL=C sort` puts them); a value naming an existing non-folder is that file alone.
//
// - A value that names an existing file other than a folder (a link followed) is that file, by
//   the value as typed, wildcards in it or not.
// - A folder (a link to one followed) stands for every regular file below it, by the value
//   without its trailing '/'s joined with the names below: `docs/` gives `docs/x.txt`.
// - Any other value holding `*`, `?` or `[`, quoted or not (`\*.txt` stands for `*.txt`),
//   stands for the regular files whose paths it matches, component by component
//   (wildcard_match.h): `**` alone as a component matches any depth of folders, none
//   included; a component without wildcards is looked at, not looked for, so it is found in a
//   folder that can be gone through but not read; a value ending in '/' matches folders, each
//   of which stands for the files below it. Any other value stands for no file.
// - Below a folder, and where `**` matches, names beginning with '.' are passed over, links to
//   folders are not followed, and only regular files are listed, links to them by the link's
//   name. A wildcard other than `**` follows a link to a folder, as the shell's do: each such
//   step takes a component of the value, so no link loop can make the listing loop, and a
//   folder that `**` meets again below itself (a mount of it there) is unreadable (ELOOP).
// - A folder that cannot be read, or a name in one that cannot be looked at, comes in its place
//   in the order as unreadable, with its errno, and the listing goes on after it.
//
// The listing holds the names it wants of one folder per level of depth, never the whole tree,
// and reads nothing from the files it lists. Memory is allocated by next(), between files.
class PathListing {
 public:
  // value as typed, not empty and never "-" (standard input, which the caller reads itself).
  explicit PathListing(std::string_view value);
  PathListing(const PathListing&) = delete;
  PathListing& operator=(const PathListing&) = delete;

  // The next file or unreadable path; at the end, end (or none) from then on.
  ListedPath next();

 private:
  // A name of a folder that the listing wants, sorted by its key: the name, followed by a '/'
  // for a folder to go into, so that the order of the keys is that of the paths below.
  struct Candidate {
    enum class Kind : unsigned char {
      file,
      folder,          // a folder, not a link to one
      link_to_folder,  // gone into only by a wildcard other than `**`
      named_folder,    // a name typed, looked at through any link
      unreadable,
    };
    std::uint32_t offset = 0;  // of the key in Level::names
    std::uint32_t length = 0;  // of the name
    Kind kind = Kind::file;
    int error = 0;  // unreadable
    bool goes_in() const { return kind != Kind::file && kind != Kind::unreadable; }
  };
  // A folder being listed: the length of its path in path_, the components it matches (their
  // indices in the pattern, with the one after a `**` too), and its sorted candidates.
  struct Level {
    std::size_t path_length = 0;
    std::vector<std::uint32_t> states;
    std::string names;
    std::vector<Candidate> candidates;
    std::size_t next = 0;
    // The level from which down to this one every folder was gone into as a real folder, not
    // through a link: only a mount can show a folder twice among them.
    std::size_t run_start = 0;
    bool read = false;  // the folder was read, and device and inode are its own
    dev_t device = 0;
    ino_t inode = 0;
  };
  // What the states of a folder want of one of its names.
  struct Wants {
    bool file = false;         // a regular file by this name is listed
    bool any_folder = false;   // a folder by this name is gone into, even through a link
    bool real_folder = false;  // a folder by this name is gone into, but not through a link
    bool any() const { return file || any_folder || real_folder; }
  };
  enum class Phase : unsigned char { unstarted, walking, ended };

  ListedPath start();
  ListedPath start_walk(std::string root, std::vector<PathComponent> components);
  ListedPath step_walk();
  ListedPath finished();
  int enter(const Candidate& candidate);
  Level& push_level(std::size_t path_length);
  void close_states(std::vector<std::uint32_t>& states) const;
  void child_states(const Level& parent, std::string_view name, bool real_folder,
                    std::vector<std::uint32_t>& into, bool& by_any_folders) const;
  Wants wants(const std::vector<std::uint32_t>& states, std::string_view name) const;
  int fill(Level& level);
  void fill_with_literal(Level& level, const std::string& name);
  int read_folder(Level& level);
  void take_name(Level& level, int folder_descriptor, const char* name, unsigned char type);
  void add_candidate(Level& level, std::string_view name, Candidate::Kind kind, int error);
  bool seen_above(const Level& level) const;
  std::string_view name_of(const Level& level, const Candidate& candidate) const;
  void set_path(std::size_t folder_length, std::string_view name);

  std::string value_;
  Phase phase_ = Phase::unstarted;
  std::vector<PathComponent> components_;
  std::vector<Level> levels_;  // levels_[0, depth_) are the folders being listed
  std::size_t depth_ = 0;
  std::string path_;    // the path listed last; its beginnings are the levels' folders
  std::string folder_;  // the path of a name looked at
  std::size_t files_ = 0;
};

}  // namespace quarl
