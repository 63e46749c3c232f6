// The wildcards of one path component, as the shell matches them in the C locale: a table of
// matches and misses (each row also put to the plain model of wildcard_reference.h), which
// components hold a wildcard and the names of those that do not, the splitting of a path into
// components, and the matcher held against the model over random components and names.

#include "platform/wildcard_match.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/path_pattern.h"
#include "platform_test_util.h"
#include "wildcard_reference.h"

namespace quarl::platform_test {
namespace {

using namespace std::string_literals;

struct MatchCase {
  std::string component;
  std::string name;
  bool matches;
};

TEST(Wildcard, MatchesAsTheShellMatchesOneComponent) {
  const std::vector<MatchCase> cases = {
      {"", "", true},
      {"", "a", false},
      {"abc", "abc", true},
      {"abc", "abd", false},
      {"abc", "ab", false},
      // *
      {"*", "", true},
      {"*", "anything at all", true},
      {"*.txt", "notes.txt", true},
      {"*.txt", "notes.txt.bak", false},
      {"a*", "a", true},
      {"*a*b*", "xxaxxbxx", true},
      {"*a*b", "abab", true},
      {"*a*b", "abba", false},
      {"a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaa", false},  // the last * backs off, not every one
      {"a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaab", true},
      {"**", "x", true},
      // ?
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"a?c", "a-c", true},
      {"???", "\xE9\xE9\xE9", true},  // a byte each, whatever its value
      // sets
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]", "d", true},
      {"[!a-c]", "b", false},
      {"[^a-c]", "d", true},
      {"[^a-c]", "a", false},
      {"[]]", "]", true},    // ] first is a member
      {"[!]]", "]", false},  // also after the negation
      {"[!]]", "a", true},
      {"[]a]", "a", true},
      {"[a-]", "-", true},     // - last is a member
      {"[-a]", "-", true},     // and first
      {"[a-c-e]", "-", true},  // and after a range
      {"[a-c-e]", "d", false},
      {"[a-c-e]", "e", true},
      {"a[--.]", "a.", true},  // a range from - to .
      {"[z-a]", "m", false},   // a range from high to low holds nothing
      {"[z-a]", "z", false},
      {"[\\]]", "]", true},     // a quoted ] does not close
      {"[\\!a]", "!", true},    // a quoted ! does not negate
      {"[a\\-z]", "m", false},  // a quoted - makes no range
      {"[a\\-z]", "-", true},
      {"[\\a-\\c]", "b", true},
      {"[\x80-\xFF]", "\xE9", true},  // ranges of bytes from 128 on
      {"[\x80-\xFF]", "e", false},
      {"[!\x80-\xFF]", "\x7F", true},
      {"[\xE9]", "\xE9", true},
      // classes, and [=c=], [.c.]
      {"[[:digit:]]", "7", true},
      {"[[:digit:]]", "x", false},
      {"[[:alpha:]]", "Q", true},
      {"[[:alpha:]]", "\xE9", false},  // the C locale has no letter from 128 on
      {"[[:upper:][:digit:]]", "Q", true},
      {"[[:upper:][:digit:]]", "q", false},
      {"[![:space:]]", " ", false},
      {"[[:space:]]", "\v", true},
      {"[[:blank:]]", "\t", true},
      {"[[:blank:]]", "\n", false},
      {"[[:punct:]]", "_", true},
      {"[[:xdigit:]]", "F", true},
      {"[[:xdigit:]]", "g", false},
      {"[[:cntrl:]]", "\x7F", true},
      {"[[:print:]]", " ", true},
      {"[[:graph:]]", " ", false},
      {"[[:alpha:]-]", "-", true},  // - after a class is a member
      {"[[:nonesuch:]]", "n", false},
      {"[[=a=]]", "a", true},
      {"[[=a=]]", "b", false},
      {"[[=\xE9=]]", "\xE9", true},
      {"[[.a.]-c]", "b", true},
      {"[[.ab.]]", "a", false},
      {"[[:alpha]", "[", true},  // no :], so [ is a member (the shells differ here)
      {"[[:alpha]", "x", false},
      // a [ without its ] is a byte
      {"[", "[", true},
      {"[abc", "[abc", true},
      {"[abc", "a", false},
      {"a[]", "a[]", true},
      {"[!]", "[!]", true},
      {"x[1", "x[1", true},
      // quoting
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"\\?", "?", true},
      {"\\[a]", "[a]", true},
      {"\\[a]", "a", false},
      {"a\\", "a\\", true},  // a backslash at the end is one
      {"\\\\", "\\", true},
      {"\\a", "a", true},
      // a leading . only by a . typed
      {"*", ".profile", false},
      {"?profile", ".profile", false},
      {"[.]profile", ".profile", false},
      {"[!a]profile", ".profile", false},
      {".*", ".profile", true},
      {".p*", ".profile", true},
      {"\\.profile", ".profile", true},
      {"*.profile", "x.profile", true},  // a . inside a name is any byte's match
      {"x?profile", "x.profile", true},
      // blanks and other bytes are bytes
      {"caf? *", "caf\xE9 menu", true},
      {"* *", "nospace", false},
      {"*\x01*", "a\x01z", true},
  };
  for (const MatchCase& row : cases) {
    const std::string what = escaped(row.component) + " against " + escaped(row.name);
    EXPECT_EQ(matches_wildcard(row.component, row.name), row.matches) << what;
    EXPECT_EQ(wildcard_reference::matches(row.component, row.name), row.matches)
        << "the model: " << what;
  }
}

TEST(Wildcard, TellsAComponentWithWildcardsAndNamesTheOthers) {
  const struct {
    std::string component;
    bool holds_wildcard;
    std::string literal_name;  // of a component that holds none
  } cases[] = {
      {"plain.txt", false, "plain.txt"},
      {"", false, ""},
      {"*", true, ""},
      {"a?", true, ""},
      {"[ab]", true, ""},
      {"[!]]", true, ""},
      {"[", false, "["},
      {"x[1", false, "x[1"},
      {"a]", false, "a]"},
      {"[\\]", false, "[]"},  // the ] is quoted, so the set is not closed
      {"\\*.txt", false, "*.txt"},
      {"\\?\\[a]", false, "?[a]"},
      {"a\\b", false, "ab"},
      {"a\\", false, "a\\"},
      {"\\\\*", true, ""},  // a quoted backslash, then a wildcard
      {"caf\xE9 menu", false, "caf\xE9 menu"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(holds_wildcard(row.component), row.holds_wildcard) << escaped(row.component);
    EXPECT_EQ(wildcard_reference::holds_wildcard(row.component), row.holds_wildcard)
        << "the model: " << escaped(row.component);
    if (!row.holds_wildcard) {
      EXPECT_EQ(literal_name(row.component), row.literal_name) << escaped(row.component);
    }
  }
}

std::string shown(const PathPattern& pattern) {
  std::string text = pattern.root;
  if (text.empty()) text.push_back('.');
  for (const PathComponent& component : pattern.components) {
    text.push_back(' ');
    if (component.kind == PathComponent::Kind::any_folders) {
      text += "**";
      continue;
    }
    text.push_back(component.kind == PathComponent::Kind::literal ? '=' : '~');
    text += component.text;
  }
  if (pattern.ends_in_slash) text += " /";
  return text;
}

TEST(Wildcard, APathIsSplitIntoComponents) {
  const struct {
    std::string value;
    std::string components;  // "=" a literal name, "~" a wildcard as typed, "**" any folders
  } cases[] = {
      {"*.log", ". ~*.log"},
      {"/usr/share/doc/*/copyright", "/ =usr =share =doc ~* =copyright"},
      {"a//b/*", ". =a =b ~*"},
      {"./*.txt", ". =. ~*.txt"},
      {"../x?", ". =.. ~x?"},
      {"src/**/*.h", ". =src ** ~*.h"},
      {"**", ". **"},
      {"a**/**b/***", ". ~a** ~**b ~***"},  // ** only as a whole component
      {"\\**", ". ~\\**"},                  // a quoted * then a *
      {"docs*/", ". ~docs* /"},
      {"a\\[1]/*", ". =a[1] ~*"},
      {"a\\/*", ". =a ~*"},  // a backslash before a / is dropped
      {"a\\\\/*", ". =a\\ ~*"},
      {"//x*", "/ ~x*"},
  };
  for (const auto& row : cases)
    EXPECT_EQ(shown(split_path_pattern(row.value)), row.components) << escaped(row.value);
}

// Components and names of a few bytes that the wildcards care about, so that random ones often
// make sets, ranges, classes and quotes.
std::string random_text(Random& random, std::size_t most, bool component) {
  static const std::string pattern_bytes = "*?[]!^-\\:=.a-b]c[:alpha:][=a=][.b.]\xE9 ";
  static const std::string name_bytes = "abc.-]![\\:=\xE9 Z9";
  const std::string& alphabet = component ? pattern_bytes : name_bytes;
  std::string text;
  const std::size_t length = random.below(most + 1);
  while (text.size() < length) {
    if (component && random.below(6) == 0) {
      static const char* const pieces[] = {"[:alpha:]", "[:digit:]", "[=a=]", "[.b.]",
                                           "[.ab.]",    "[!",        "[^",    "\\"};
      text += pieces[random.below(std::size(pieces))];
    } else {
      text.push_back(alphabet[random.below(alphabet.size())]);
    }
  }
  return text;
}

TEST(Wildcard, AgreesWithThePlainModelOverRandomComponents) {
  Random random(26);
  for (int round = 0; round < 200000; ++round) {
    const std::string component = random_text(random, 10, true);
    const std::string name = random_text(random, 8, false);
    const bool expected = wildcard_reference::matches(component, name);
    ASSERT_EQ(matches_wildcard(component, name), expected)
        << escaped(component) << " against " << escaped(name);
    ASSERT_EQ(holds_wildcard(component), wildcard_reference::holds_wildcard(component))
        << escaped(component);
  }
}

}  // namespace
}  // namespace quarl::platform_test
