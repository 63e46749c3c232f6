// The bash completion script, two ways. Its function called as the shell calls it on a Tab, in
// a bash of its own with COMP_LINE, COMP_POINT, COMP_WORDS and COMP_CWORD set: what it leaves
// in COMPREPLY. And the script sourced by an interactive bash in tmux, where readline does the
// completing: the command line read back from the screen after a Tab, and run.

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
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
// last of the words after $4 as the shell would, the cursor at the end of the line, $4 being
// the text the shell hands the function to replace (its readline word). Prints one line per
// completion, and "nospace" when the function asked for no blank after it. compopt works only
// inside a completion the shell runs, so a stand-in notes what it is asked.
constexpr char driver[] = R"(
source "$1" || exit 2
cd "$2" || exit 3
HOME=$3
text=$4
shift 4
compopt() { [[ $* == "-o nospace" ]] && nospace=1; }
COMP_WORDS=(quarl "$@")
COMP_CWORD=$#
COMP_LINE="quarl $*"
COMP_POINT=${#COMP_LINE}
_quarl quarl "$text" "${COMP_WORDS[COMP_CWORD - 1]}" || exit 4
for reply in "${COMPREPLY[@]}"; do printf '%s\n' "$reply"; done
[[ -n $nospace ]] && echo nospace
complete -p quarl
)";

struct Completion {
  std::vector<std::string> replies;  // sorted
  bool nospace = false;
  std::string registered;  // what `complete -p quarl` says
};

Completion complete_words(const TempDir& dir, const std::vector<std::string>& words,
                          const std::string& text) {
  std::vector<std::string> argv = {"bash",           "--norc", "--noprofile",           "-c",
                                   driver,           "bash",   QUARL_COMPLETION_SCRIPT, dir.path(),
                                   dir.file("home"), text};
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

Completion complete_words(const TempDir& dir, const std::vector<std::string>& words) {
  return complete_words(dir, words, words.back());
}

// A folder to complete in: a subfolder with a file, plain names, names with a blank, a colon,
// an equals sign, a single quote, double quotes, a star, a backslash, a dollar sign and an
// exclamation mark, a hidden file, and a home folder with a folder in it.
void make_fixture(const TempDir& dir) {
  for (const char* folder : {"examples", "home", "home/docs"})
    ASSERT_EQ(::mkdir(dir.file(folder).c_str(), 0755), 0) << folder;
  for (const char* file :
       {"examples/nodelist.273", "notes.txt", "nodes.lst", "my file.txt", "a:b.txt", "k=v.txt",
        "it's.txt", "say \"hi\".txt", "star*.txt", "back\\slash.txt", "cost$5.txt", "bang!.txt",
        ".hidden", "home/docs/list.txt"}) {
    dir.write(file, "");
  }
}

struct Row {
  std::vector<std::string> words;  // after "quarl"; the last is the one completed
  std::vector<std::string> replies;
  bool nospace;
  // The text the shell replaces, when it is not the whole last word: after an open quote,
  // after the last : or = of the word.
  std::optional<std::string> text = std::nullopt;
};

void check_rows(const TempDir& dir, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    const std::string label = ::testing::PrintToString(row.words);
    const Completion completion =
        complete_words(dir, row.words, row.text.value_or(row.words.back()));
    EXPECT_EQ(completion.replies, row.replies) << label;
    EXPECT_EQ(completion.nospace, row.nospace) << label;
  }
}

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
  check_rows(dir, {
                      // A folder takes no blank after it, so that its names follow; a file
                      // takes one.
                      {{"/Iex"}, {"/Iexamples/"}, true},
                      {{"/iexamples/"}, {"/iexamples/nodelist.273"}, false},
                      {{"/Iexamples/n"}, {"/Iexamples/nodelist.273"}, false},
                      // Both prefixes, both cases, all three switches.
                      {{"-Onot"}, {"-Onotes.txt"}, false},
                      {{"/onod"}, {"/onodes.lst"}, false},
                      {{"-ano"}, {"-anodes.lst", "-anotes.txt"}, false},
                      {{"/Ano"}, {"/Anodes.lst", "/Anotes.txt"}, false},
                      {{"-i.h"}, {"-i.hidden"}, false},
                      // The word after other switches.
                      {{"/sfoo", "/C", "/Iex"}, {"/Iexamples/"}, true},
                      // The shell replaces only what follows a : or = in the word.
                      {{"/Ia:"}, {"b.txt"}, false, ""},
                      {{"/Ia:b"}, {"b.txt"}, false, "b"},
                      {{"/Ok="}, {"v.txt"}, false, ""},
                      // ~ is no home folder inside a word: its name is put in its place.
                      {{"/I~/"}, {"/I" + home + "/docs/"}, true},
                      {{"/I~/docs/"}, {"/I" + home + "/docs/list.txt"}, false},
                      // Nothing to offer: no such name.
                      {{"/Izz"}, {}, false},
                      {{"-Oexamples/zz"}, {}, false},
                      // A wildcard is left as typed, for quarl to read as several files; only
                      // a name that begins with its very characters would follow it.
                      {{"/I*.t"}, {}, false},
                      {{"/I**/*.lst"}, {}, false},
                      {{"/Iexamples/n?de*"}, {}, false},
                      {{"'/I[no]*"}, {}, false, "/I[no]*"},
                  });
  // /I alone: every name in the folder, hidden ones too, folders with their /.
  EXPECT_EQ(
      complete_words(dir, {"/I"}).replies,
      sorted({"/I.hidden", "/Ia:b.txt", "/Iback\\\\slash.txt", "/Ibang\\!.txt", "/Icost\\$5.txt",
              "/Iexamples/", "/Ihome/", "/Iit\\'s.txt", "/Ik=v.txt", "/Imy\\ file.txt",
              "/Inodes.lst", "/Inotes.txt", "/Isay\\ \\\"hi\\\".txt", "/Istar\\*.txt"}));
}

// What was typed stays as typed, and the rest of the name follows it, quoted as the quote open
// at the cursor needs it (the shell closes that quote after a single completion).
TEST(Completion, TheRestOfANameIsQuotedAsTheOpenQuoteNeeds) {
  TempDir dir;
  make_fixture(dir);
  check_rows(dir, {
                      // No quote open: backslashes.
                      {{"/Imy"}, {"/Imy\\ file.txt"}, false},
                      {{"/Imy\\ f"}, {"/Imy\\ file.txt"}, false},
                      {{"/Iit"}, {"/Iit\\'s.txt"}, false},
                      {{"/Isay"}, {"/Isay\\ \\\"hi\\\".txt"}, false},
                      {{"/Ista"}, {"/Istar\\*.txt"}, false},
                      {{"/Iback"}, {"/Iback\\\\slash.txt"}, false},
                      {{"/Icost"}, {"/Icost\\$5.txt"}, false},
                      // A quote closed before the cursor is kept as it is.
                      {{"/I'my f'i"}, {"/I'my f'ile.txt"}, false},
                      // Single quotes: all but a single quote stands for itself.
                      {{"/I'my"}, {"my file.txt"}, false, "my"},
                      {{"'/Imy"}, {"/Imy file.txt"}, false, "/Imy"},
                      {{"/I'it"}, {"it'\\''s.txt"}, false, "it"},
                      {{"/I'say"}, {"say \"hi\".txt"}, false, "say"},
                      {{"'/Ista"}, {"/Istar*.txt"}, false, "/Ista"},
                      {{"/I'back"}, {"back\\slash.txt"}, false, "back"},
                      {{"/I'cost"}, {"cost$5.txt"}, false, "cost"},
                      // Double quotes: \, ", $ and ` need a backslash.
                      {{"/I\"my f"}, {"my file.txt"}, false, "my f"},
                      {{"\"/Iit"}, {"/Iit's.txt"}, false, "/Iit"},
                      {{"/I\"say"}, {"say \\\"hi\\\".txt"}, false, "say"},
                      {{"/I\"sta"}, {"star*.txt"}, false, "sta"},
                      {{"/I\"back"}, {"back\\\\slash.txt"}, false, "back"},
                      {{"/I\"cost"}, {"cost\\$5.txt"}, false, "cost"},
                      // A folder in an open quote: its names follow once the shell has closed
                      // it.
                      {{"/I'ex"}, {"examples/"}, true, "ex"},
                      {{"/I'examples/'n"}, {"/I'examples/'nodelist.273"}, false},
                  });
}

// The shell expands $NAME and ${NAME} in the word: the names are looked for where the variable
// leads, and the variable stays as typed; between single quotes it is no variable.
TEST(Completion, VariablesStayAsTyped) {
  TempDir dir;
  make_fixture(dir);
  check_rows(dir,
             {
                 {{"/I$HOME/do"}, {"/I$HOME/docs/"}, true},
                 {{"/I${HOME}/docs/l"}, {"/I${HOME}/docs/list.txt"}, false},
                 {{"\"/I$HOME/docs/l"}, {"/I$HOME/docs/list.txt"}, false, "/I$HOME/docs/l"},
                 {{"/I\"$HOME\"/docs/l"}, {"/I\"$HOME\"/docs/list.txt"}, false},
                 {{"'/I$HOME/do"}, {}, false, "/I$HOME/do"},
                 {{"/I${NO_SUCH_VARIABLE_HERE}ex"}, {"/I${NO_SUCH_VARIABLE_HERE}examples/"}, true},
             });
}

TEST(Completion, SwitchesInBothCasesWithBothPrefixes) {
  TempDir dir;
  make_fixture(dir);
  std::vector<std::string> dash = switches("-");
  dash.insert(dash.end(), {"--help", "--version"});
  std::vector<std::string> empty = switches("/");
  empty.insert(empty.end(), {"--help", "--version"});
  check_rows(dir, {
                      {{"/"}, sorted(switches("/")), false},
                      {{"-"}, sorted(dash), false},
                      {{""}, sorted(empty), false},
                      {{"/sfoo", "-"}, sorted(dash), false},
                      {{"--"}, {"--help", "--version"}, false},
                      {{"--h"}, {"--help"}, false},
                      {{"--v"}, {"--version"}, false},
                      {{"/c"}, {"/c"}, false},
                      {{"/C"}, {"/C"}, false},
                      {{"-W"}, {"-W"}, false},
                      // In an open quote, the text after it.
                      {{"'/W"}, {"/W"}, false, "/W"},
                      // After the letter of a unit there is nothing to offer, nor for a word
                      // that is no switch.
                      {{"/s"}, {}, false},
                      {{"/Sfoo"}, {}, false},
                      {{"-nbar"}, {}, false},
                      {{"/cx"}, {}, false},
                      {{"xyz"}, {}, false},
                      {{"---"}, {}, false},
                  });
}

TEST(Completion, RegistersItsFunctionForQuarl) {
  TempDir dir;
  make_fixture(dir);
  EXPECT_EQ(complete_words(dir, {"/"}).registered, "complete -F _quarl quarl");
}

// The text between single quotes for sh.
std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// An interactive bash in tmux with no start-up file, no readline start-up file and no history
// file, in the fixture's folder with its home folder, in a window wide enough for every command
// line, that has sourced the script.
class CompletionInBash : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    make_fixture(dir);
    home = dir.file("home");
    tmux = std::make_unique<TmuxSession>(
        dir.path(),
        "HOME=" + shell_quoted(home) + " INPUTRC=/dev/null HISTFILE= bash --norc --noprofile -i");
    ASSERT_TRUE(tmux->ready()) << "no bash prompt in tmux";
    tmux->resize(200, TmuxSession::rows);
    ASSERT_EQ(tmux->run("source " + shell_quoted(QUARL_COMPLETION_SCRIPT)), 0) << tmux->capture();
  }

  // Types "./quarl " and text on an empty command line at the top of the screen, then a Tab
  // and a mark of its own: the line as it then reads, less the prompt, the mark and the
  // "./quarl " (or all of it when it no longer starts so).
  std::string completed(const std::string& text) {
    const std::string mark = this->mark(++marks_);
    tmux->send_keys({"C-u", "C-l"});
    tmux->type("./quarl " + text, false);
    tmux->send_keys({"Tab"});
    tmux->type(mark, false);
    std::string line;
    const bool shown = wait_until(
        [&] {
          line = screen_rows(tmux->capture())[0];
          return line.ends_with(mark);
        },
        TmuxSession::default_timeout);
    if (!shown) return "(no line ending with " + mark + ": " + tmux->capture() + ")";
    line.resize(line.size() - mark.size());
    const std::string start = "$ ./quarl ";
    return line.starts_with(start) ? line.substr(start.size()) : line;
  }

  // Runs the command line as it reads now, less the mark: its exit status.
  std::optional<int> run_completed() {
    const std::string mark = this->mark(marks_);
    for (std::size_t i = 0; i < mark.size(); ++i)
      tmux->send_keys({"BSpace"});
    std::string status = ".completed-";  // apart from TmuxSession::run's .status-N
    status += std::to_string(marks_);
    tmux->type("; echo $? > " + status);
    return tmux->wait_for_status(status);
  }

  TempDir dir;
  std::string home;
  std::unique_ptr<TmuxSession> tmux;

 private:
  static std::string mark(int number) {
    std::string mark = "#";
    return mark += std::to_string(number);
  }

  int marks_ = 0;
};

struct ShellRow {
  std::string typed;      // after "./quarl /sx /q /o/dev/null "
  std::string completed;  // the same, as the line then reads
  bool runs;              // a file's whole name, which the run finds (exit 0)
};

TEST_F(CompletionInBash, NamesComeBackAsTheShellQuotesThem) {
  const std::string run = "/sx /q /o/dev/null ";
  const ShellRow rows[] = {
      // The cases of a name with a blank: quoted where the cursor is, or not at all.
      {"/I'my", "/I'my file.txt' ", true},
      {"/I\"my f", "/I\"my file.txt\" ", true},
      {"'/Imy", "'/Imy file.txt' ", true},
      {"\"/Imy", "\"/Imy file.txt\" ", true},
      {"/Imy", "/Imy\\ file.txt ", true},
      {"/Imy\\ f", "/Imy\\ file.txt ", true},
      // A single quote, double quotes and a star in a name, each way.
      {"/Iit", "/Iit\\'s.txt ", true},
      {"/I'it", "/I'it'\\''s.txt' ", true},
      {"/I\"it", "/I\"it's.txt\" ", true},
      {"/Isay", "/Isay\\ \\\"hi\\\".txt ", true},
      {"/I'say", "/I'say \"hi\".txt' ", true},
      {"/I\"say", "/I\"say \\\"hi\\\".txt\" ", true},
      {"/Ista", "/Istar\\*.txt ", true},
      {"'/Ista", "'/Istar*.txt' ", true},
      {"/I\"sta", "/I\"star*.txt\" ", true},
      // An interactive shell expands history at a !, also between double quotes.
      {"/Iban", "/Ibang\\!.txt ", true},
      {"/I'ban", "/I'bang!.txt' ", true},
      {"/I\"ban", "/I\"bang\"\\!\".txt\" ", true},
      // A variable stays as typed; ~, which the shell leaves alone inside a word, does not.
      {"/I$HOME/do", "/I$HOME/docs/", false},
      {"/I$HOME/docs/l", "/I$HOME/docs/list.txt ", true},
      {"\"/I${HOME}/docs/l", "\"/I${HOME}/docs/list.txt\" ", true},
      {"'/I$HOME/do", "'/I$HOME/do", false},
      {"/I~/do", "/I" + home + "/docs/", false},
      {"/I~/docs/l", "/I" + home + "/docs/list.txt ", true},
      // A folder, and a folder in an open quote, which the shell closes.
      {"/Iex", "/Iexamples/", false},
      {"/I'ex", "/I'examples/'", false},
      {"/I'examples/'n", "/I'examples/'nodelist.273 ", true},
      // After a : or an =, and the other switches.
      {"/Ia:", "/Ia:b.txt ", true},
      {"-ok=", "-ok=v.txt ", false},
      {"/A\"my", "/A\"my file.txt\" ", false},
      {"--h", "--help ", false},
  };
  for (const ShellRow& row : rows) {
    const std::string line = completed(run + row.typed);
    EXPECT_EQ(line, run + row.completed) << row.typed;
    // The line as completed hands quarl the name: it finds the file.
    if (row.runs && line == run + row.completed) {
      EXPECT_EQ(run_completed(), 0) << row.typed << "\n" << tmux->capture();
    }
  }
}

}  // namespace
}  // namespace quarl::e2e
