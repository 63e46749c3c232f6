// The listing of the files a /I value stands for: tables of values over a small tree (a file, a
// folder, wildcards, `**`, hidden names, links, odd bytes, the order of the paths), the same
// values held against the shell's own wildcards and against find, folders that cannot be read
// (as an unprivileged user when the tests run as root) and a folder mounted below itself.

#include "platform/path_listing.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform_test_util.h"
#include "support/in_process_run.h"

namespace quarl::platform_test {
namespace {

using Lines = std::vector<std::string>;
using run_test::InDirectory;

constexpr uid_t nobody = 65534;  // an unprivileged user and group

// A node of a test tree: a file (with no bytes: the listing never reads them), a folder, a
// symbolic link to `target`, or a FIFO.
struct Node {
  enum class Type { file, folder, link, fifo };
  std::string path;
  Type type = Type::file;
  std::string target = {};
};

void make_tree(const std::string& root, const std::vector<Node>& nodes) {
  for (const Node& node : nodes) {
    const std::string path = root + "/" + node.path;
    int made = 0;
    switch (node.type) {
      case Node::Type::file:
        made = ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
        break;
      case Node::Type::folder:
        made = ::mkdir(path.c_str(), 0755);
        break;
      case Node::Type::link:
        made = ::symlink(node.target.c_str(), path.c_str());
        break;
      case Node::Type::fifo:
        made = ::mkfifo(path.c_str(), 0644);
        break;
    }
    ASSERT_EQ(made, 0) << escaped(path) << ": " << std::strerror(errno);
  }
}

Node folder(std::string path) {
  return {std::move(path), Node::Type::folder};
}
Node link(std::string path, std::string target) {
  return {std::move(path), Node::Type::link, std::move(target)};
}

// The tree most tests list, made in a folder of its own and entered, so that values are typed
// as a user in that folder would type them.
const std::vector<Node>& small_tree() {
  static const std::vector<Node> nodes = {
      {"a.txt"},
      {"b.txt"},
      {"c.log"},
      {"d1.txt"},
      {".hidden.txt"},
      {"fifo", Node::Type::fifo},
      folder(".config"),
      {".config/inside.txt"},
      folder("docs"),
      {"docs/x.txt"},
      {"docs/y.log"},
      {"docs/.secret.txt"},
      folder("docs/deep"),
      {"docs/deep/z.txt"},
      folder("docs/deep/deeper"),
      {"docs/deep/deeper/w.txt"},
      folder("docs/deep/.dot"),
      {"docs/deep/.dot/v.txt"},
      folder("docs/empty"),
      folder("empty"),
      // '-' (0x2D) and '.' (0x2E) sort before '/' (0x2F), '0' (0x30) after it.
      folder("order"),
      folder("order/a"),
      {"order/a/b"},
      {"order/a-c"},
      {"order/a.d"},
      {"order/a0"},
      folder("links"),
      {"links/plain.txt"},
      link("links/to_file", "../docs/x.txt"),
      link("links/to_folder", "../docs"),
      link("links/to_fifo", "../fifo"),
      link("links/up", ".."),
      link("links/loop", "loop"),
      link("links/dangling", "nowhere"),
      folder("names"),
      {"names/caf\xE9 menu.txt"},
      {"names/ lead.txt"},
      {"names/Z.txt"},
      {"names/z.txt"},
      {"names/\x80.txt"},
      {"names/\xFF.txt"},
      folder("odd"),
      {"odd/*.txt"},
      {"odd/[b].txt"},
      {"odd/a.txt"},
      {"odd/b.txt"},
  };
  return nodes;
}

class InSmallTree {
 public:
  InSmallTree() { make_tree(dir_.path(), small_tree()); }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  InDirectory in_{dir_.path()};
};

// The listing of value, an entry a line: a file's path, "! path ERRNO" for an unreadable path,
// then "(none)" when no file came. The listing must go on answering its end once it has.
Lines listing_of(std::string_view value) {
  Lines lines;
  PathListing listing(value);
  for (;;) {
    const ListedPath entry = listing.next();
    if (entry.kind == ListedPath::Kind::file) {
      lines.emplace_back(entry.path);
    } else if (entry.kind == ListedPath::Kind::unreadable) {
      lines.push_back("! " + std::string(entry.path) + " " + ::strerrorname_np(entry.error));
    } else {
      if (entry.kind == ListedPath::Kind::none) lines.emplace_back("(none)");
      if (listing.next().kind != entry.kind) lines.emplace_back("(a second end unlike the first)");
      return lines;
    }
  }
}

std::string shown(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += "\n  " + escaped(line);
  return text;
}

struct ListingCase {
  std::string value;
  Lines listed;
};

void expect_listings(const std::vector<ListingCase>& cases) {
  for (const ListingCase& row : cases) {
    const Lines listed = listing_of(row.value);
    EXPECT_EQ(listed, row.listed) << escaped(row.value) << " listed:" << shown(listed);
  }
}

TEST(PathListing, AValueNamingAFileIsThatFileAlone) {
  const InSmallTree tree;
  expect_listings({
      {"a.txt", {"a.txt"}},
      {"./a.txt", {"./a.txt"}},
      {"docs/.secret.txt", {"docs/.secret.txt"}},  // hidden, but named
      {"odd/*.txt", {"odd/*.txt"}},                // wildcards, but a file of that name
      {"odd/[b].txt", {"odd/[b].txt"}},
      {"fifo", {"fifo"}},  // not opened: a FIFO without a writer would hold the listing
      {"links/to_file", {"links/to_file"}},
      {"links/to_fifo", {"links/to_fifo"}},
      {tree.path() + "/docs/y.log", {tree.path() + "/docs/y.log"}},
      {"nothing", {"(none)"}},
      {"a.txt/", {"(none)"}},
      {"links/loop", {"(none)"}},
      {"links/dangling", {"(none)"}},
      {"odd/\\*.txt", {"odd/*.txt"}},  // no file of that name: a quoted *, which names one
  });
}

TEST(PathListing, AFolderStandsForTheRegularFilesBelowIt) {
  const InSmallTree tree;
  const Lines docs = {"docs/deep/deeper/w.txt", "docs/deep/z.txt", "docs/x.txt", "docs/y.log"};
  expect_listings({
      {"docs", docs},
      {"docs/", docs},  // joined with one '/', as the footer will show it
      {"docs//", docs},
      {"./docs", {"./docs/deep/deeper/w.txt", "./docs/deep/z.txt", "./docs/x.txt", "./docs/y.log"}},
      {tree.path() + "/docs/deep/",
       {tree.path() + "/docs/deep/deeper/w.txt", tree.path() + "/docs/deep/z.txt"}},
      // Hidden names are passed over below a folder, but a hidden folder named is read.
      {".config", {".config/inside.txt"}},
      {"docs/deep/.dot", {"docs/deep/.dot/v.txt"}},
      {"docs/empty", {"(none)"}},
      {"empty/", {"(none)"}},
      // The order of the whole paths: "a-c" and "a.d" before "a/b", "a0" after it.
      {"order", {"order/a-c", "order/a.d", "order/a/b", "order/a0"}},
      // Links to regular files are listed by their names; links to folders, to a FIFO, to
      // themselves and to nothing are passed over.
      {"links", {"links/plain.txt", "links/to_file"}},
      // Named, a link to a folder is that folder.
      {"links/to_folder",
       {"links/to_folder/deep/deeper/w.txt", "links/to_folder/deep/z.txt", "links/to_folder/x.txt",
        "links/to_folder/y.log"}},
      // Bytes from 0x80 on and blanks sort as bytes.
      {"names",
       {"names/ lead.txt", "names/Z.txt", "names/caf\xE9 menu.txt", "names/z.txt", "names/\x80.txt",
        "names/\xFF.txt"}},
  });
}

TEST(PathListing, AWildcardStandsForTheRegularFilesItMatches) {
  const InSmallTree tree;
  expect_listings({
      {"*.txt", {"a.txt", "b.txt", "d1.txt"}},
      {"*", {"a.txt", "b.txt", "c.log", "d1.txt"}},  // neither the folders nor the FIFO
      {"?.txt", {"a.txt", "b.txt"}},
      {"[ab].txt", {"a.txt", "b.txt"}},
      {"[!a].txt", {"b.txt"}},
      {"[^ab]*.txt", {"d1.txt"}},
      {"[[:digit:]]*", {"(none)"}},
      {"*[[:digit:]].txt", {"d1.txt"}},
      {".*", {".hidden.txt"}},  // a leading '.' only by a '.' typed
      {"*/*.log", {"docs/y.log"}},
      {"*/?.txt",
       {"docs/x.txt", "names/Z.txt", "names/z.txt", "names/\x80.txt", "names/\xFF.txt", "odd/*.txt",
        "odd/a.txt", "odd/b.txt"}},
      {"odd/[a].txt", {"odd/a.txt"}},  // no file of that name
      {"names/caf? *", {"names/caf\xE9 menu.txt"}},
      {"names/[\x80-\xFF]*", {"names/\x80.txt", "names/\xFF.txt"}},
      {"order/*", {"order/a-c", "order/a.d", "order/a0"}},
      {"order/*/*", {"order/a/b"}},
      {"fif?", {"(none)"}},
      {"nothing*", {"(none)"}},
      {"*.none", {"(none)"}},
      {"docs/empty/*", {"(none)"}},
      {tree.path() + "/docs/*.log", {tree.path() + "/docs/y.log"}},
      // A wildcard goes through a link to a folder (a component for each link, so that no
      // loop of links can hold it); a name typed does too.
      {"links/*/x.txt", {"links/to_folder/x.txt"}},
      {"links/up/*.txt", {"links/up/a.txt", "links/up/b.txt", "links/up/d1.txt"}},
      {"links/*/*/*.txt",
       {"links/to_folder/deep/z.txt", "links/up/docs/x.txt", "links/up/links/plain.txt",
        "links/up/names/ lead.txt", "links/up/names/Z.txt", "links/up/names/caf\xE9 menu.txt",
        "links/up/names/z.txt", "links/up/names/\x80.txt", "links/up/names/\xFF.txt",
        "links/up/odd/*.txt", "links/up/odd/[b].txt", "links/up/odd/a.txt", "links/up/odd/b.txt"}},
      {"links/loop/*", {"(none)"}},
      // A value ending in '/' matches folders, each of which stands for the files below it.
      {"do*/", {"docs/deep/deeper/w.txt", "docs/deep/z.txt", "docs/x.txt", "docs/y.log"}},
      {"docs/*/", {"docs/deep/deeper/w.txt", "docs/deep/z.txt"}},
  });
}

TEST(PathListing, TwoStarsMatchAnyDepthOfFolders) {
  const InSmallTree tree;
  expect_listings({
      // At the start, none included.
      {"**/z.txt", {"docs/deep/z.txt", "names/z.txt"}},
      {"**/*.log", {"c.log", "docs/y.log"}},
      // In the middle.
      {"docs/**/*.txt", {"docs/deep/deeper/w.txt", "docs/deep/z.txt", "docs/x.txt"}},
      {"docs/**/deeper/*", {"docs/deep/deeper/w.txt"}},
      {"*/**/w.txt", {"docs/deep/deeper/w.txt"}},
      {"links/*/**/w.txt",
       {"links/to_folder/deep/deeper/w.txt", "links/up/docs/deep/deeper/w.txt"}},
      // At the end.
      {"docs/**", {"docs/deep/deeper/w.txt", "docs/deep/z.txt", "docs/x.txt", "docs/y.log"}},
      {"order/**", {"order/a-c", "order/a.d", "order/a/b", "order/a0"}},
      {"docs/**/**", {"docs/deep/deeper/w.txt", "docs/deep/z.txt", "docs/x.txt", "docs/y.log"}},
      // ** neither enters hidden folders nor matches hidden names; a '.' typed after it does.
      {"**/inside.txt", {"(none)"}},
      {"docs/**/.*", {"docs/.secret.txt"}},
      {"docs/**/.dot/*", {"docs/deep/.dot/v.txt"}},
      // ** follows no link to a folder.
      {"links/**", {"links/plain.txt", "links/to_file"}},
      {"links/**/x.txt", {"(none)"}},
      // Only a whole component is **: elsewhere it is a *.
      {"docs/**.log", {"docs/y.log"}},
  });
}

// What work, run in a child made by fork, returns (or, once it execs a program, what that
// program writes to its standard output); "(the child failed)" when it does not end cleanly.
std::string child_output(const std::function<std::string()>& work) {
  int out[2];
  if (::pipe(out) != 0) return "(no pipe)";
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    const std::string text = work();
    const bool written = ::write(1, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(written ? 0 : 3);
  }
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "(the child failed)";
}

// The standard output of a command of bash in the current folder, with $PATTERN set.
std::string shell_output(const std::string& command, const std::string& pattern) {
  return child_output([&] {
    ::setenv("LC_ALL", "C", 1);
    ::setenv("PATTERN", pattern.c_str(), 1);
    ::execlp("bash", "bash", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
    return std::string();
  });
}

std::string joined_at_nul(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + '\0';
  return text;
}

Lines split_at_nul(const std::string& text) {
  Lines lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\0', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// The regular files the shell's wildcards (** as with globstar) give for pattern, links to
// regular files among them, in the order of LC_ALL=C sort.
Lines shell_listing(const std::string& pattern) {
  const std::string command =
      "shopt -s globstar nullglob; IFS=; for f in $PATTERN; do [[ -f $f ]] && printf '%s\\0' "
      "\"$f\"; done | sort -z";
  return split_at_nul(shell_output(command, pattern));
}

// The regular files below folder whose names match `name` as find gives them (hidden names
// pruned, links to regular files kept, a link named as the folder followed), in the order of
// LC_ALL=C sort.
Lines find_listing(const std::string& folder, const std::string& name = "*") {
  const std::string command = "find -H \"$PATTERN\" -mindepth 1 -name '.*' -prune -o -name '" +
                              name + "' -xtype f -print0 2>/dev/null | sort -z";
  return split_at_nul(shell_output(command, folder));
}

bool shell_has_globstar() {
  return shell_output("shopt -s globstar && echo yes", "") == "yes\n";
}

Lines files_only(Lines lines) {
  if (lines == Lines{"(none)"}) lines.clear();
  return lines;
}

TEST(PathListing, ListsWhatTheShellsWildcardsAndFindList) {
  if (!shell_has_globstar()) GTEST_SKIP() << "no bash with globstar here";
  const InSmallTree tree;
  ASSERT_EQ(shell_listing("*.txt"), (Lines{"a.txt", "b.txt", "d1.txt"})) << "the shell as a model";
  for (const char* pattern : {"*",
                              "*.txt",
                              "?.txt",
                              "[ab]*",
                              "[!a]*",
                              "[^ab]*",
                              ".*",
                              "**",
                              "**/*",
                              "**/*.txt",
                              "*/**",
                              "docs/**",
                              "**/deep/**",
                              "**/.*",
                              "**/.dot/*",
                              "*/*",
                              "*/*/*",
                              "*/*/*/*",
                              "links/*/*",
                              "links/*/*/*",
                              "**/z.txt",
                              "names/*",
                              "names/[[:upper:]]*",
                              "[[:lower:]]*/*.txt",
                              "odd/*",
                              "*/**/w.txt",
                              "links/*/**",
                              "**/up/*"}) {
    const Lines shell = shell_listing(pattern);
    EXPECT_EQ(files_only(listing_of(pattern)), shell) << pattern << "; the shell:" << shown(shell);
  }
  for (const char* folder : {"docs", "order", "links", "names", "links/to_folder", ".config"}) {
    const Lines found = find_listing(folder);
    EXPECT_EQ(files_only(listing_of(folder)), found) << folder << "; find:" << shown(found);
  }
}

TEST(PathListing, ListsASystemTreeAsTheShellAndFindDo) {
  if (!shell_has_globstar()) GTEST_SKIP() << "no bash with globstar here";
  struct stat info {};
  if (::stat("/usr/include", &info) != 0) GTEST_SKIP() << "no /usr/include here";
  const Lines found = find_listing("/usr/include");
  EXPECT_EQ(files_only(listing_of("/usr/include")), found);
  EXPECT_EQ(files_only(listing_of("/usr/include/")), found);
  // Not the shell for **: it goes through a link to a folder where one is the last folder, but
  // not where it is deeper (bash 5.2).
  EXPECT_EQ(files_only(listing_of("/usr/include/**/*.h")), find_listing("/usr/include", "*.h"));
  EXPECT_EQ(files_only(listing_of("/usr/include/*/*.h")), shell_listing("/usr/include/*/*.h"));
}

// A child process that has become the unprivileged user, for the tests run as root (whom no
// permission stops); as any other user, the listing runs in this process. The child inherits
// the current folder, so that its ancestors need not be in that user's reach.
Lines listing_as_unprivileged(const std::string& value) {
  if (::geteuid() != 0) return listing_of(value);
  return split_at_nul(child_output([&] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
    return joined_at_nul(listing_of(value));
  }));
}

// A folder's permissions set for a test and given back at its end, so that the tree can be
// removed.
class Permissions {
 public:
  Permissions(std::string path, mode_t mode) : path_(std::move(path)) {
    ::chmod(path_.c_str(), mode);
  }
  ~Permissions() { ::chmod(path_.c_str(), 0755); }
  Permissions(const Permissions&) = delete;
  Permissions& operator=(const Permissions&) = delete;

 private:
  std::string path_;
};

TEST(PathListing, AFolderThatCannotBeReadIsAnEntryOfItsOwn) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);  // for the unprivileged user, which runs from inside it
  make_tree(dir.path(), {folder("perm"),
                         {"perm/a.txt"},
                         folder("perm/locked"),
                         {"perm/locked/in.txt"},
                         folder("perm/passage"),
                         {"perm/passage/in.txt"},
                         folder("perm/readonly"),
                         {"perm/readonly/in.txt"},
                         link("perm/readonly/link", "in.txt"),
                         {"perm/z.txt"}});
  const InDirectory in(dir.path());
  const Permissions locked("perm/locked", 0);         // neither read nor gone through
  const Permissions passage("perm/passage", 0111);    // gone through, not read
  const Permissions readonly("perm/readonly", 0444);  // read, not gone through
  const std::vector<ListingCase> cases = {
      {"perm",
       {"perm/a.txt", "! perm/locked EACCES", "! perm/passage EACCES", "perm/readonly/in.txt",
        "! perm/readonly/link EACCES", "perm/z.txt"}},
      {"perm/locked", {"! perm/locked EACCES", "(none)"}},
      {"perm/locked/*", {"! perm/locked EACCES", "(none)"}},
      {"perm/passage/*", {"! perm/passage EACCES", "(none)"}},
      // A name typed is looked at, not looked for: it is found in a folder that cannot be read.
      {"perm/passage/in.txt", {"perm/passage/in.txt"}},
      {"perm/*/in.txt",
       {"! perm/locked/in.txt EACCES", "perm/passage/in.txt", "! perm/readonly/in.txt EACCES"}},
      {"perm/*.txt", {"perm/a.txt", "perm/z.txt"}},
  };
  for (const ListingCase& row : cases) {
    const Lines listed = listing_as_unprivileged(row.value);
    EXPECT_EQ(listed, row.listed) << row.value << " listed:" << shown(listed);
  }
}

// The listing of value in a child with a mount namespace of its own, in which `folder` is
// mounted again at `at` below itself; "(cannot mount)" where this machine allows no such mount.
Lines listing_with_mount(const std::string& folder, const std::string& at,
                         const std::string& value) {
  return split_at_nul(child_output([&] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return joined_at_nul({"(cannot mount)"});
    }
    return joined_at_nul(listing_of(value));
  }));
}

TEST(PathListing, AFolderMountedBelowItselfIsNotGoneRoundForEver) {
  TempDir dir;
  make_tree(dir.path(), {folder("cycle"),
                         {"cycle/f.txt"},
                         folder("cycle/sub"),
                         folder("cycle/sub/back"),
                         {"cycle/sub/g.txt"}});
  const InDirectory in(dir.path());
  const Lines listed = listing_with_mount("cycle", "cycle/sub/back", "cycle");
  if (listed == Lines{"(cannot mount)"}) GTEST_SKIP() << "no mount namespace of its own here";
  EXPECT_EQ(listed, (Lines{"cycle/f.txt", "! cycle/sub/back ELOOP", "cycle/sub/g.txt"}))
      << shown(listed);
  // A wildcard other than ** takes a component for each folder, and goes through.
  const Lines through = listing_with_mount("cycle", "cycle/sub/back", "cycle/*/*/*.txt");
  EXPECT_EQ(through, (Lines{"cycle/sub/back/f.txt"})) << shown(through);
  const Lines stars = listing_with_mount("cycle", "cycle/sub/back", "cycle/**/g.txt");
  EXPECT_EQ(stars, (Lines{"! cycle/sub/back ELOOP", "cycle/sub/g.txt"})) << shown(stars);
}

}  // namespace
}  // namespace quarl::platform_test
