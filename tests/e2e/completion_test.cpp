// The bash completion script: sourced in a bash of its own (no bash-completion package), its
// function is called as the shell calls it on a Tab, with COMP_LINE, COMP_POINT, COMP_WORDS and
// COMP_CWORD set, and what it leaves in COMPREPLY is what the shell would offer.

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"
#include "tmux_session.h"

#ifndef QUARL_COMPLETION_SCRIPT
#error "QUARL_COMPLETION_SCRIPT must name completion/quarl.bash"
#endif

namespace quarl::e2e {
namespace {

// Sources the script ($1), goes to the folder $2 with $3 as the home folder, and completes the
// last of the words after it as the shell would, the cursor at the end of the line. Prints one
// line per completion, and "nospace" when the function asked for no blank after it. compopt
// works only inside a completion the shell runs, so a stand-in notes what it is asked.
constexpr char driver[] = R"(
source "$1" || exit 2
cd "$2" || exit 3
HOME=$3
shift 3
compopt() { [[ $* == "-o nospace" ]] && nospace=1; }
COMP_WORDS=(quarl "$@")
COMP_CWORD=$#
COMP_LINE="quarl $*"
COMP_POINT=${#COMP_LINE}
_quarl quarl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" || exit 4
for reply in "${COMPREPLY[@]}"; do printf '%s\n' "$reply"; done
[[ -n $nospace ]] && echo nospace
complete -p quarl
)";

struct Completion {
  std::vector<std::string> replies;  // sorted
  bool nospace = false;
  std::string registered;  // what `complete -p quarl` says
};

Completion complete_words(const TempDir& dir, const std::vector<std::string>& words) {
  std::vector<std::string> argv = {"bash",          "--norc", "--noprofile",           "-c",
                                   driver,          "bash",   QUARL_COMPLETION_SCRIPT, dir.path(),
                                   dir.file("home")};
  argv.insert(argv.end(), words.begin(), words.end());
  const ToolResult result = run_tool(argv);
  EXPECT_EQ(result.exit_code, 0) << result.out;
  Completion completion;
  std::size_t at = 0;
  while (at < result.out.size()) {
    const std::size_t end = result.out.find('\n', at);
    const std::string line = result.out.substr(at, end - at);
    at = end == std::string::npos ? result.out.size() : end + 1;
    if (line == "nospace") {
      completion.nospace = true;
    } else if (line.starts_with("complete ")) {
      completion.registered = line;
    } else {
      completion.replies.push_back(line);
    }
  }
  std::sort(completion.replies.begin(), completion.replies.end());
  return completion;
}

// A folder to complete in: a subfolder with a file, plain names, names with a blank, a colon
// and an equals sign, a hidden file, and a home folder with a folder in it.
void make_fixture(const TempDir& dir) {
  for (const char* folder : {"examples", "home", "home/docs"})
    ASSERT_EQ(::mkdir(dir.file(folder).c_str(), 0755), 0) << folder;
  for (const char* file : {"examples/nodelist.273", "notes.txt", "nodes.lst", "my file.txt",
                           "a:b.txt", "k=v.txt", ".hidden", "home/docs/list.txt"}) {
    dir.write(file, "");
  }
}

struct Row {
  std::vector<std::string> words;  // after "quarl"; the last is the one completed
  std::vector<std::string> replies;
  bool nospace;
};

std::vector<std::string> switches(const std::string& prefix) {
  std::vector<std::string> all;
  for (const char letter : std::string("aciklnopqswACIKLNOPQSW"))
    all.push_back(prefix + letter);
  return all;
}

std::vector<std::string> sorted(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  return words;
}

TEST(Completion, FileNamesAfterTheSwitchesThatTakeOne) {
  TempDir dir;
  make_fixture(dir);
  const std::string home = dir.file("home");
  const Row rows[] = {
      // A folder takes no blank after it, so that its names follow; a file takes one.
      {{"/Iex"}, {"/Iexamples/"}, true},
      {{"/iexamples/"}, {"/iexamples/nodelist.273"}, false},
      {{"/Iexamples/n"}, {"/Iexamples/nodelist.273"}, false},
      // Both prefixes, both cases, all three switches.
      {{"-Onot"}, {"-Onotes.txt"}, false},
      {{"/onod"}, {"/onodes.lst"}, false},
      {{"-ano"}, {"-anodes.lst", "-anotes.txt"}, false},
      {{"/Ano"}, {"/Anodes.lst", "/Anotes.txt"}, false},
      {{"-i.h"}, {"-i.hidden"}, false},
      // The word after other switches; a blank in a name is escaped as the shell needs it.
      {{"/sfoo", "/C", "/Iex"}, {"/Iexamples/"}, true},
      {{"/Imy"}, {"/Imy\\ file.txt"}, false},
      {{"/Imy\\ f"}, {"/Imy\\ file.txt"}, false},
      {{"/I'my f"}, {"/Imy\\ file.txt"}, false},
      {{"/I\"my f"}, {"/Imy\\ file.txt"}, false},
      // The shell replaces only what follows a : or = in the word.
      {{"/Ia:"}, {"b.txt"}, false},
      {{"/Ia:b"}, {"b.txt"}, false},
      {{"/Ok="}, {"v.txt"}, false},
      // ~ is no home folder inside a word: its name is put in its place.
      {{"/I~/"}, {"/I" + home + "/docs/"}, true},
      {{"/I~/docs/"}, {"/I" + home + "/docs/list.txt"}, false},
      // Nothing to offer: no such name.
      {{"/Izz"}, {}, false},
      {{"-Oexamples/zz"}, {}, false},
  };
  for (const Row& row : rows) {
    const std::string label = ::testing::PrintToString(row.words);
    const Completion completion = complete_words(dir, row.words);
    EXPECT_EQ(completion.replies, sorted(row.replies)) << label;
    EXPECT_EQ(completion.nospace, row.nospace) << label;
  }
  // /I alone: every name in the folder, hidden ones too, folders with their /.
  EXPECT_EQ(complete_words(dir, {"/I"}).replies,
            sorted({"/I.hidden", "/Ia:b.txt", "/Iexamples/", "/Ihome/", "/Ik=v.txt",
                    "/Imy\\ file.txt", "/Inodes.lst", "/Inotes.txt"}));
}

TEST(Completion, SwitchesInBothCasesWithBothPrefixes) {
  TempDir dir;
  make_fixture(dir);
  std::vector<std::string> dash = switches("-");
  dash.insert(dash.end(), {"--help", "--version"});
  std::vector<std::string> empty = switches("/");
  empty.insert(empty.end(), {"--help", "--version"});
  const Row rows[] = {
      {{"/"}, switches("/"), false},
      {{"-"}, dash, false},
      {{""}, empty, false},
      {{"/sfoo", "-"}, dash, false},
      {{"--"}, {"--help", "--version"}, false},
      {{"--h"}, {"--help"}, false},
      {{"--v"}, {"--version"}, false},
      {{"/c"}, {"/c"}, false},
      {{"/C"}, {"/C"}, false},
      {{"-W"}, {"-W"}, false},
      // After the letter of a unit there is nothing to offer, nor for a word that is no switch.
      {{"/s"}, {}, false},
      {{"/Sfoo"}, {}, false},
      {{"-nbar"}, {}, false},
      {{"/cx"}, {}, false},
      {{"xyz"}, {}, false},
      {{"---"}, {}, false},
  };
  for (const Row& row : rows) {
    const std::string label = ::testing::PrintToString(row.words);
    const Completion completion = complete_words(dir, row.words);
    EXPECT_EQ(completion.replies, sorted(row.replies)) << label;
    EXPECT_EQ(completion.nospace, row.nospace) << label;
  }
}

TEST(Completion, RegistersItsFunctionForQuarl) {
  TempDir dir;
  make_fixture(dir);
  EXPECT_EQ(complete_words(dir, {"/"}).registered, "complete -F _quarl quarl");
}

}  // namespace
}  // namespace quarl::e2e
