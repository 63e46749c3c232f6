// The whole scan checked against a plain reference model over many random inputs and switch
// sets: the model reads byte by byte and decides with std::string searches, so it shares no code
// with the reader, the compare copy, the match modes or the record writer.

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform_test_util.h"
#include "run_support.h"

namespace quarl {
namespace {

using platform_test::escaped;
using platform_test::Random;
using run_test::InProcessRun;
using run_test::read_file;
using run_test::TempDir;
using run_test::write_file;

struct Switches {
  std::optional<std::string> unit1, unit2, exclusion;
  bool case_sensitive = false, whole = false, numbers = false;
};

std::string fold(std::string text, bool case_sensitive) {
  if (case_sensitive) return text;
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

std::string blanked(std::string text) {
  for (char& c : text)
    if (c == '_') c = ' ';
  return text;
}

bool word_byte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Lines as the program sees them: CRs dropped, Ctrl-Z ends the input, at most 511 bytes a line.
std::vector<std::string> model_lines(const std::string& file) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : file) {
    if (c == 26) break;
    if (c == '\r') continue;
    line += c;
    if (c == '\n' || line.size() == 511) {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The first position of the first of the forms that occurs, or npos.
std::size_t find_first(const std::string& cline, const std::vector<std::string>& forms) {
  for (const std::string& form : forms) {
    const std::size_t at = cline.find(form);
    if (at != std::string::npos) return at;
  }
  return std::string::npos;
}

bool stands_alone(const std::string& cline, std::size_t at, std::size_t length) {
  if (at > 0 && word_byte(cline[at - 1])) return false;
  return at + length >= cline.size() || !word_byte(cline[at + length]);
}

// The forms of a search unit in the order tried: with an underscore, the blank form first when
// it is the only unit or the first of two where the second has none; otherwise the unit first.
std::vector<std::string> forms(const std::string& unit, bool blank_first, bool case_sensitive) {
  const std::string typed = fold(unit, case_sensitive);
  if (unit.find('_') == std::string::npos) return {typed};
  const std::string blank = blanked(typed);
  return blank_first ? std::vector<std::string>{blank, typed}
                     : std::vector<std::string>{typed, blank};
}

// The records the program should write for the input, and the totals line of its footer.
std::string model_records(const std::string& file, const Switches& s, std::string& totals) {
  const auto count_underscores = [](const std::optional<std::string>& unit) {
    return unit ? std::count(unit->begin(), unit->end(), '_') : 0;
  };
  const bool uline = count_underscores(s.unit1) > 1 || count_underscores(s.unit2) > 1;
  const bool alt1 = count_underscores(s.unit1) > 0, alt2 = count_underscores(s.unit2) > 0;
  const bool underscore_first = s.unit2 && alt1 && alt2;
  std::string records;
  long number = 0, matches = 0, first = 0, last = 0;
  for (const std::string& read : model_lines(file)) {
    ++number;
    const std::string text = read.substr(0, read.find('\0'));
    std::string cline = fold(text, s.case_sensitive);
    if (uline) cline = blanked(cline);
    bool accepted;
    if (!s.unit1) {
      const std::string n = fold(*s.exclusion, s.case_sensitive);
      accepted = cline.find(n) == std::string::npos && cline.find(blanked(n)) == std::string::npos;
    } else {
      const std::size_t at1 =
          find_first(cline, forms(*s.unit1, !underscore_first, s.case_sensitive));
      accepted =
          at1 != std::string::npos && (!s.whole || stands_alone(cline, at1, s.unit1->size()));
      if (accepted && s.unit2) {
        const std::size_t at2 = find_first(cline, forms(*s.unit2, false, s.case_sensitive));
        accepted =
            at2 != std::string::npos && (!s.whole || stands_alone(cline, at2, s.unit2->size()));
      }
      if (accepted && s.exclusion) {
        const std::string n = fold(*s.exclusion, s.case_sensitive);
        accepted =
            cline.find(n) == std::string::npos && cline.find(blanked(n)) == std::string::npos;
      }
    }
    if (!accepted) continue;
    if (s.numbers) records += "@line: " + std::to_string(number) + "\n";
    records += text;
    ++matches;
    if (first == 0) first = number;
    last = number;
  }
  totals = " S=" + std::to_string(number) + " M=" + std::to_string(matches) +
           " F=" + std::to_string(first) + " E=" + std::to_string(last);
  return records;
}

std::string with_cr_lf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string random_text(Random& random, std::size_t length, const std::string& alphabet) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i)
    text += alphabet[random.below(alphabet.size())];
  return text;
}

// Short lines full of control bytes, or longer lines of few kinds of byte, where a line holds
// a unit in both its forms often enough to tell the order in which the forms are tried.
std::string random_input(Random& random) {
  static const std::string dense = std::string("aAbB_ ,9x\r\n\n\n\xe9", 14) + std::string(1, '\0');
  static const std::string sparse = "aab_ _ a b,_ab9\n";
  std::string file = random_text(random, random.below(3000), random.below(2) ? dense : sparse);
  if (random.below(4) == 0) file.insert(random.below(file.size() + 1), std::string(600, 'a'));
  if (random.below(8) == 0) file.insert(random.below(file.size() + 1), "\x1a");
  return file;
}

std::optional<std::string> maybe_unit(Random& random, int chance_in_four) {
  if (static_cast<int>(random.below(4)) >= chance_in_four) return std::nullopt;
  return random_text(random, random.below(4), "aA_b_ ,");
}

// A unit with exactly one underscore, whose two forms both occur in a compare line.
std::string one_underscore_unit(Random& random) {
  static const char* const units[] = {"a_", "_a", "a_b", "b_", ",_", "_ "};
  return units[random.below(std::size(units))];
}

Switches random_switches(Random& random) {
  Switches s;
  if (random.below(3) == 0) {  // where the order of the forms shows, under /W
    s.unit1 = one_underscore_unit(random);
    if (random.below(2) == 0) s.unit2 = one_underscore_unit(random);
    s.whole = true;
    s.numbers = random.below(2) == 0;
    return s;
  }
  s.unit1 = maybe_unit(random, 3);
  if (s.unit1) s.unit2 = maybe_unit(random, 2);
  s.exclusion = maybe_unit(random, s.unit1 ? 1 : 4);
  s.case_sensitive = random.below(2) == 0;
  s.whole = random.below(2) == 0;
  s.numbers = random.below(2) == 0;
  return s;
}

std::vector<std::string> arguments(const Switches& s) {
  std::vector<std::string> args = {"/Iin", "/Oout"};
  if (s.unit1) args.push_back("/S" + *s.unit1);
  if (s.unit2) args.push_back("/S" + *s.unit2);
  if (s.exclusion) args.push_back("/N" + *s.exclusion);
  if (s.case_sensitive) args.push_back("/C");
  if (s.whole) args.push_back("/W");
  if (s.numbers) args.push_back("/L");
  return args;
}

TEST(ReferenceModel, TheScanWritesWhatThePlainModelExpects) {
  Random random(20261222);
  TempDir dir;
  for (int round = 0; round < 1500; ++round) {
    const std::string input = random_input(random);
    const Switches switches = random_switches(random);
    write_file(dir.file("in"), input);
    InProcessRun run;
    const std::vector<std::string> args = arguments(switches);
    ASSERT_EQ(run.run(args, dir.path()), 0) << ::testing::PrintToString(args);

    std::string totals;
    const std::string records = with_cr_lf(model_records(input, switches, totals));
    const std::string file = read_file(dir.file("out"));
    const std::size_t body = file.find("\r\n\r\n") + 4;  // behind the file banner
    const std::string label = ::testing::PrintToString(args) + " input " + escaped(input);
    ASSERT_EQ(file.compare(body, records.size(), records), 0) << label;
    const std::size_t footer = body + records.size();
    const std::size_t fields = file.find("I=in", footer);
    ASSERT_NE(fields, std::string::npos) << label;
    EXPECT_EQ(file.substr(fields + 4, totals.size()), totals) << label;
    EXPECT_EQ(file.substr(footer, 2), "\r\n") << label;
  }
}

}  // namespace
}  // namespace quarl
