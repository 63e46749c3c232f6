#include "platform/path_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/assertion.h"
#include "platform/wildcard_match.h"

namespace quarl {
namespace {

using Kind = PathComponent::Kind;

bool hidden(std::string_view name) {
  return name.starts_with('.');
}

// "." and "..", which no wildcard matches (only a component that names them).
bool dots(std::string_view name) {
  return name == "." || name == "..";
}

bool component_matches(const PathComponent& component, std::string_view name) {
  if (component.kind == Kind::literal) return name == component.text;
  if (dots(name)) return false;
  return matches_wildcard(component.text, name);
}

// A name whose look failed so: there is no file by it to list (a dangling link, a loop of
// links, a name removed since the folder was read).
bool names_nothing(int error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

}  // namespace

bool names_several_files(std::string_view value) {
  if (value.empty() || value == "-" || value.find('\0') != std::string_view::npos) return false;
  const std::string path(value);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  return value.find_first_of("*?[") != std::string_view::npos;
}

PathListing::PathListing(std::string_view value) : value_(value) {
  QUARL_ASSERT(!value.empty() && value != "-", "the caller reads standard input itself");
  QUARL_ASSERT(value.find('\0') == std::string_view::npos, "a path holds no NUL");
}

ListedPath PathListing::next() {
  switch (phase_) {
    case Phase::unstarted:
      return start();
    case Phase::walking:
      return step_walk();
    case Phase::ended:
      break;
  }
  return finished();
}

ListedPath PathListing::finished() {
  phase_ = Phase::ended;
  return {files_ > 0 ? ListedPath::Kind::end : ListedPath::Kind::none, {}, 0};
}

ListedPath PathListing::start() {
  struct stat info {};
  if (::stat(value_.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode))
      return start_walk(without_trailing_slashes(value_), {{Kind::any_folders, "**"}});
    phase_ = Phase::ended;
    ++files_;
    return {ListedPath::Kind::file, value_, 0};
  }
  // Only a value that holds a wildcard's character, quoted or not, is read as wildcards: `\*.txt`
  // stands for `*.txt`, but `a\b` names only `a\b`, as a value without wildcards always did.
  if (value_.find_first_of("*?[") == std::string::npos) return finished();
  PathPattern pattern = split_path_pattern(value_);
  if (pattern.ends_in_slash) pattern.components.push_back({Kind::any_folders, "**"});
  return start_walk(std::move(pattern.root), std::move(pattern.components));
}

ListedPath PathListing::start_walk(std::string root, std::vector<PathComponent> components) {
  QUARL_ASSERT(!components.empty(), "a walk matches at least one component");
  components_ = std::move(components);
  path_ = std::move(root);
  phase_ = Phase::walking;
  Level& level = push_level(path_.size());
  level.states.push_back(0);
  close_states(level.states);
  const int error = fill(level);
  if (error == 0) return step_walk();
  depth_ = 0;
  return {ListedPath::Kind::unreadable, path_.empty() ? std::string_view(".") : path_, error};
}

ListedPath PathListing::step_walk() {
  while (depth_ > 0) {
    Level& level = levels_[depth_ - 1];
    if (level.next == level.candidates.size()) {
      --depth_;
      continue;
    }
    const Candidate candidate = level.candidates[level.next++];
    set_path(level.path_length, name_of(level, candidate));
    switch (candidate.kind) {
      case Candidate::Kind::file:
        ++files_;
        return {ListedPath::Kind::file, path_, 0};
      case Candidate::Kind::unreadable:
        return {ListedPath::Kind::unreadable, path_, candidate.error};
      case Candidate::Kind::folder:
      case Candidate::Kind::link_to_folder:
      case Candidate::Kind::named_folder:
        if (const int error = enter(candidate); error != 0)
          return {ListedPath::Kind::unreadable, path_, error};
        break;
    }
  }
  return finished();
}

int PathListing::enter(const Candidate& candidate) {
  Level& child = push_level(path_.size());  // first, as it may move the levels above
  const Level& parent = levels_[depth_ - 2];
  bool by_any_folders = false;
  child_states(parent, name_of(parent, candidate), candidate.kind == Candidate::Kind::folder,
               child.states, by_any_folders);
  // A run of real folders goes on below a real folder; a link or a name looked at begins one.
  child.run_start = candidate.kind == Candidate::Kind::folder ? parent.run_start : depth_ - 1;
  int error = fill(child);
  if (error == 0 && by_any_folders && seen_above(child)) error = ELOOP;
  if (error != 0) --depth_;
  return error;
}

PathListing::Level& PathListing::push_level(std::size_t path_length) {
  if (depth_ == levels_.size()) levels_.emplace_back();
  Level& level = levels_[depth_++];
  // Cleared, not made anew, so that a level keeps the room its earlier folders took.
  level.path_length = path_length;
  level.states.clear();
  level.names.clear();
  level.candidates.clear();
  level.next = 0;
  level.run_start = 0;
  level.read = false;
  return level;
}

void PathListing::close_states(std::vector<std::uint32_t>& states) const {
  // A `**` matches no folder too: the component after it matches in the same folder.
  for (std::size_t k = 0; k < states.size(); ++k) {
    const std::uint32_t state = states[k];
    const bool more = state + 1 < components_.size();
    if (components_[state].kind == Kind::any_folders && more &&
        std::find(states.begin(), states.end(), state + 1) == states.end()) {
      states.push_back(state + 1);
    }
  }
  std::sort(states.begin(), states.end());
  states.erase(std::unique(states.begin(), states.end()), states.end());
}

void PathListing::child_states(const Level& parent, std::string_view name, bool real_folder,
                               std::vector<std::uint32_t>& into, bool& by_any_folders) const {
  for (const std::uint32_t state : parent.states) {
    const PathComponent& component = components_[state];
    if (component.kind == Kind::any_folders) {
      if (real_folder && !hidden(name)) {
        into.push_back(state);
        by_any_folders = true;
      }
    } else if (state + 1 < components_.size() && component_matches(component, name)) {
      into.push_back(state + 1);
    }
  }
  close_states(into);
}

PathListing::Wants PathListing::wants(const std::vector<std::uint32_t>& states,
                                      std::string_view name) const {
  Wants wants;
  for (const std::uint32_t state : states) {
    const PathComponent& component = components_[state];
    const bool last = state + 1 == components_.size();
    if (component.kind == Kind::any_folders) {
      if (hidden(name)) continue;
      wants.real_folder = true;
      wants.file |= last;
    } else if (component_matches(component, name)) {
      wants.file |= last;
      wants.any_folder |= !last;
    }
  }
  return wants;
}

int PathListing::fill(Level& level) {
  QUARL_ASSERT(!level.states.empty(), "a folder is gone into only for a component to match there");
  const PathComponent& only = components_[level.states.front()];
  // A lone name is looked at, not looked for: its folder may be one that can be gone through
  // but not read, and reading a big folder for one name would be slow.
  if (level.states.size() == 1 && only.kind == Kind::literal) {
    fill_with_literal(level, only.text);
    return 0;
  }
  return read_folder(level);
}

void PathListing::fill_with_literal(Level& level, const std::string& name) {
  folder_.assign(path_, 0, level.path_length);
  if (!folder_.empty() && folder_.back() != '/') folder_.push_back('/');
  folder_ += name;
  struct stat info {};
  if (::stat(folder_.c_str(), &info) != 0) {
    if (!names_nothing(errno)) add_candidate(level, name, Candidate::Kind::unreadable, errno);
    return;
  }
  const bool last = level.states.front() + 1 == components_.size();
  if (last && S_ISREG(info.st_mode)) add_candidate(level, name, Candidate::Kind::file, 0);
  // Named, a folder is gone into through a link too, as the shell goes.
  if (!last && S_ISDIR(info.st_mode)) add_candidate(level, name, Candidate::Kind::named_folder, 0);
}

int PathListing::read_folder(Level& level) {
  QUARL_ASSERT(path_.size() == level.path_length, "the folder read is the one path_ names");
  DIR* folder = ::opendir(path_.empty() ? "." : path_.c_str());
  if (folder == nullptr) return errno;
  const int descriptor = ::dirfd(folder);
  struct stat info {};
  if (::fstat(descriptor, &info) == 0) {
    level.read = true;
    level.device = info.st_dev;
    level.inode = info.st_ino;
  }
  int error = 0;
  for (;;) {
    errno = 0;  // readdir tells its end from an error only so
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    take_name(level, descriptor, entry->d_name, entry->d_type);
  }
  ::closedir(folder);
  if (error != 0) return error;
  const auto key = [&level](const Candidate& candidate) {
    return std::string_view(level.names)
        .substr(candidate.offset, candidate.length + (candidate.goes_in() ? 1 : 0));
  };
  std::sort(level.candidates.begin(), level.candidates.end(),
            [&key](const Candidate& a, const Candidate& b) { return key(a) < key(b); });
  return 0;
}

void PathListing::take_name(Level& level, int folder_descriptor, const char* name,
                            unsigned char type) {
  const Wants wants = this->wants(level.states, name);
  if (!wants.any()) return;
  bool link = type == DT_LNK;
  mode_t mode = type == DT_REG ? S_IFREG : type == DT_DIR ? S_IFDIR : 0;
  if (type == DT_LNK || type == DT_UNKNOWN) {
    struct stat info {};
    int looked = ::fstatat(folder_descriptor, name, &info, link ? 0 : AT_SYMLINK_NOFOLLOW);
    if (looked == 0 && !link && S_ISLNK(info.st_mode)) {
      link = true;
      looked = ::fstatat(folder_descriptor, name, &info, 0);
    }
    if (looked != 0) {
      if (!names_nothing(errno)) add_candidate(level, name, Candidate::Kind::unreadable, errno);
      return;
    }
    mode = info.st_mode & S_IFMT;
  }
  // A link to a regular file is listed: the user sees a file's name, and what it leads to
  // is one file's bytes, which can neither loop nor lead into another tree. A link to a
  // folder is not followed below a folder, as it may lead anywhere, back up the tree too.
  if (S_ISREG(mode) && wants.file) {
    add_candidate(level, name, Candidate::Kind::file, 0);
  } else if (S_ISDIR(mode) && !link && (wants.real_folder || wants.any_folder)) {
    add_candidate(level, name, Candidate::Kind::folder, 0);
  } else if (S_ISDIR(mode) && link && wants.any_folder) {
    add_candidate(level, name, Candidate::Kind::link_to_folder, 0);
  }
}

void PathListing::add_candidate(Level& level, std::string_view name, Candidate::Kind kind,
                                int error) {
  QUARL_ASSERT(level.names.size() + name.size() < UINT32_MAX, "a folder's names fit offsets");
  Candidate candidate;
  candidate.offset = static_cast<std::uint32_t>(level.names.size());
  candidate.length = static_cast<std::uint32_t>(name.size());
  candidate.kind = kind;
  candidate.error = error;
  level.names += name;
  if (candidate.goes_in()) level.names.push_back('/');
  level.candidates.push_back(candidate);
}

bool PathListing::seen_above(const Level& level) const {
  if (!level.read) return false;
  for (std::size_t at = level.run_start; at + 1 < depth_; ++at) {
    const Level& above = levels_[at];
    if (above.read && above.device == level.device && above.inode == level.inode) return true;
  }
  return false;
}

std::string_view PathListing::name_of(const Level& level, const Candidate& candidate) const {
  return std::string_view(level.names).substr(candidate.offset, candidate.length);
}

void PathListing::set_path(std::size_t folder_length, std::string_view name) {
  path_.resize(folder_length);
  if (!path_.empty() && path_.back() != '/') path_.push_back('/');
  path_ += name;
}

}  // namespace quarl
