#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cmdline/parse_args.h"
#include "cmdline/toggles.h"
#include "console/console.h"
#include "display/key_handler.h"
#include "display/result_pane.h"
#include "frame/reporting_sink.h"
#include "frame/run_keys.h"
#include "output/match_records.h"
#include "platform/dos_text_reader.h"
#include "platform/standard_output.h"
#include "run_support.h"
#include "search/current_line.h"
#include "search/match_decision.h"
#include "search/search.h"
#include "search/search_unit.h"
#include "support/scripted_device.h"

namespace quarl {
namespace {

using run_test::ArgumentVector;

// The units of a run prepared from switches as the main sequence prepares them, and lines fed
// to the decision one at a time.
struct Prepared {
  explicit Prepared(const std::vector<std::string>& switches) : vector(with_input(switches)) {
    ParsedArgs parsed = parse_args(out, vector.argc(), vector.argv());
    if (parsed.exit_code) ADD_FAILURE() << "parse ended with " << *parsed.exit_code;
    settings = parsed.settings;
    toggles = starting_toggles(settings);
    units = SearchUnits(settings, toggles.case_sensitive);
  }
  static std::vector<std::string> with_input(std::vector<std::string> switches) {
    switches.push_back("/Iinput");
    return switches;
  }

  // Hands one line to the whole decision; true when it was accepted.
  bool decide(const std::string& text) {
    feed(text);
    return line_accepted(units, line.compared(), toggles.whole_words);
  }
  std::optional<UnitHits> hits(const std::string& text) {
    feed(text);
    return find_units(units, line.compared());
  }
  void feed(const std::string& text) {
    ASSERT_LT(text.size(), line_buffer_size);
    std::memcpy(line.text, text.c_str(), text.size() + 1);
    line.length = text.size();
    line.make_compare_copy(units.compare_bytes);
  }

  ArgumentVector vector;
  StandardOutput out;
  Settings settings;
  Toggles toggles;
  SearchUnits units;
  CurrentLine line;
};

// A unit's forms in the order tried, joined by "|"; "-" for an absent unit.
std::string forms(const SearchUnit& unit) {
  if (!unit.present()) return "-";
  std::string joined;
  for (int i = 0; i < unit.form_count(); ++i) {
    if (i > 0) joined += '|';
    joined += unit.form(i);
  }
  return joined;
}

TEST(Units, FormsInTheOrderTried) {
  struct Case {
    std::vector<std::string> switches;
    std::string first, first_shown, second, exclusion;
    int first_underscores;
    bool blank_line_underscores;
  };
  const Case cases[] = {
      // One unit with an underscore: its blank form first.
      {{"/Sa_b"}, "A B|A_B", "A_B", "-", "-", 1, false},
      {{"/Sa_b_c"}, "A B C|A_B_C", "A_B_C", "-", "-", 2, true},
      {{"/S__"}, "  |__", "__", "-", "-", 2, true},
      {{"/Sabc"}, "ABC", "ABC", "-", "-", 0, false},
      {{"/S"}, "", "", "-", "-", 0, false},
      // Two units with underscores: each by its underscore form first.
      {{"/Sa_1", "/Sb_2"}, "A_1|A 1", "A_1", "B_2|B 2", "-", 1, false},
      // Only the first with an underscore: its blank form first, as with one unit.
      {{"/Sa_b", "/Sc"}, "A B|A_B", "A_B", "C", "-", 1, false},
      // Only the second: its underscore form first.
      {{"/Sx", "/Sb__c"}, "X", "X", "B__C|B  C", "-", 0, true},
      // The exclusion unit in both forms; it has no part in blanking the lines.
      {{"/Nx_y"}, "-", "", "-", "X_Y|X Y", 0, false},
      {{"/Sq", "/Nx__y"}, "Q", "Q", "-", "X__Y|X  Y", 0, false},
      // Folding is a-z only.
      {{"/Sa\xe9_"}, "A\xe9 |A\xe9_", "A\xe9_", "-", "-", 1, false},
      {{"/C", "/Sa_B"}, "a B|a_B", "a_B", "-", "-", 1, false},
  };
  for (const Case& c : cases) {
    Prepared prepared(c.switches);
    const SearchUnits& units = prepared.units;
    const std::string label = ::testing::PrintToString(c.switches);
    EXPECT_EQ(forms(units.first), c.first) << label;
    EXPECT_EQ(units.first.shown(), c.first_shown) << label;
    EXPECT_EQ(forms(units.second), c.second) << label;
    EXPECT_EQ(forms(units.exclusion), c.exclusion) << label;
    EXPECT_EQ(units.first.underscores(), c.first_underscores) << label;
    EXPECT_EQ(units.blank_line_underscores, c.blank_line_underscores) << label;
  }
}

// The case key makes the units afresh from the typed texts: made case-sensitive they are as
// typed, and made folded again they are what they were at the start.
TEST(Units, MadeAfreshForEachCaseSetting) {
  Prepared prepared({"/Sa_b", "/SCd", "/Nx_y"});
  const SearchUnits folded = prepared.units;
  const SearchUnits typed(prepared.settings, true);
  EXPECT_EQ(forms(typed.first), "a b|a_b");
  EXPECT_EQ(typed.first.shown(), "a_b");
  EXPECT_EQ(forms(typed.second), "Cd");
  EXPECT_EQ(forms(typed.exclusion), "x_y|x y");
  EXPECT_EQ(typed.exclusion.shown(), "x_y");
  const SearchUnits again(prepared.settings, false);
  EXPECT_EQ(forms(again.first), forms(folded.first));
  EXPECT_EQ(forms(again.second), "CD");
  EXPECT_EQ(forms(again.exclusion), "X_Y|X Y");
  EXPECT_EQ(again.first.shown(), "A_B");
  // The command line's texts are never written to.
  EXPECT_EQ(std::string(prepared.vector.argv()[1]), "/Sa_b");
  EXPECT_EQ(std::string(prepared.vector.argv()[3]), "/Nx_y");
}

TEST(Units, A79CharacterUnitFitsEveryForm) {
  const std::string unit = std::string(39, 'a') + "_" + std::string(39, 'b');
  Prepared prepared({"/S" + unit});
  EXPECT_EQ(prepared.units.first.length(), 79u);
  EXPECT_EQ(prepared.units.first.form(1), std::string(39, 'A') + "_" + std::string(39, 'B'));
  EXPECT_EQ(SearchUnits(prepared.settings, true).first.shown(), unit);
  EXPECT_TRUE(prepared.decide("x" + std::string(39, 'A') + " " + std::string(39, 'B')));
}

// Text followed by the bytes that the vector search may read past its end.
std::string with_overread(const std::string& text) {
  return text + std::string(DosTextReader::overread, '\0');
}

// The C and W keys swap in the search made for the toggles as they stand: one of four made before
// the scan, each deciding every line (on its compare copy and on its raw bytes) as its case and
// whole-word setting ask, each the same search whenever its setting comes back, and no two alike.
TEST(RunSearches, SwapsInTheSearchForTheToggles) {
  struct Line {
    std::string text;
    bool accepted[2][2];  // by case-sensitive, then by whole words
  };
  const Line lines[] = {
      {"a b and Cd", {{true, true}, {true, true}}},
      {"A_B CD", {{true, true}, {false, false}}},
      {"a_b cd", {{true, true}, {false, false}}},
      {"a b Cd x y", {{false, false}, {false, false}}},
      {"a b Cd X Y", {{false, false}, {true, true}}},
      {"ab Cd", {{false, false}, {false, false}}},
      {"xa_b Cd", {{true, false}, {true, false}}},
      {"a_bCd", {{true, false}, {true, false}}},
  };
  Prepared prepared({"/Sa_b", "/SCd", "/Nx_y"});
  Toggles toggles = prepared.toggles;
  RunSearches searches(prepared.settings, toggles);
  const Search* const at_start = &searches.in_force();
  const Search* seen[2][2] = {};
  // C, C, W, C, W, C: every setting, and each one again.
  for (const char key : {'-', 'C', 'C', 'W', 'C', 'W', 'C'}) {
    if (key == 'C') toggles.case_sensitive = !toggles.case_sensitive;
    if (key == 'W') toggles.whole_words = !toggles.whole_words;
    searches.swap_in_for(toggles);
    const bool case_sensitive = toggles.case_sensitive;
    const bool whole_words = toggles.whole_words;
    SCOPED_TRACE(std::string(case_sensitive ? "case-sensitive" : "folded") +
                 (whole_words ? ", whole words" : ""));
    const Search& search = searches.in_force();
    const Search*& before = seen[case_sensitive][whole_words];
    if (before == nullptr) before = &search;
    EXPECT_EQ(&search, before);
    const SearchUnits fresh(prepared.settings, case_sensitive);
    EXPECT_EQ(forms(search.units().first), forms(fresh.first));
    EXPECT_EQ(forms(search.units().exclusion), forms(fresh.exclusion));
    ASSERT_NE(search.sieve(), nullptr);
    ASSERT_TRUE(search.decides_plain_lines());
    for (const Line& line : lines) {
      char copy[64] = {};
      search.compare_bytes().copy(line.text.data(), copy, line.text.size());
      const std::string_view compared(copy, line.text.size());
      const bool expected = line.accepted[case_sensitive][whole_words];
      EXPECT_EQ(search.accepts(compared), expected) << line.text;
      // Raw bytes are looked at as in the reader's buffer, which may be read past their end.
      const std::string raw = with_overread(line.text);
      const std::string_view text(raw.data(), line.text.size());
      EXPECT_EQ(search.accepts_plain_line(text), expected) << line.text;
    }
  }
  EXPECT_EQ(seen[prepared.toggles.case_sensitive][prepared.toggles.whole_words], at_start);
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b)
      EXPECT_NE(seen[a / 2][a % 2], seen[b / 2][b % 2]) << a << " " << b;
}

// What the fast path may use of a search: a sieve where one can stand in for the per-line
// test, the rarer of two units, and plain lines decided where they stand.
TEST(Search, SieveAndPlainLineSearch) {
  struct Case {
    std::vector<std::string> switches;
    std::size_t sieve_finds;  // where in "e e e q e": nowhere, or none for no sieve at all
    bool decides_plain_lines;
  };
  const std::string raw = with_overread("e e e q e");
  const std::string_view text(raw.data(), 9);
  const std::size_t nowhere = text.size();
  const std::size_t none = std::string::npos;
  const Case cases[] = {
      {{"/Se"}, 0, true},        {{"/Sq"}, 6, true},   {{"/Se", "/Sq"}, 6, true},
      {{"/Sq", "/Se"}, 6, true}, {{"/S"}, none, true}, {{"/S", "/Sq"}, 6, true},
      {{"/Nq"}, 6, true},        {{"/N"}, none, true}, {{"/Sz", "/Nq"}, nowhere, true},
  };
  for (const Case& c : cases) {
    Prepared prepared(c.switches);
    const Search search(prepared.settings, false, false, ByteFrequencies());
    const std::string label = ::testing::PrintToString(c.switches);
    if (c.sieve_finds == none) {
      EXPECT_EQ(search.sieve(), nullptr) << label;
    } else {
      ASSERT_NE(search.sieve(), nullptr) << label;
      EXPECT_EQ(search.sieve()->find(text.data(), text.size()), c.sieve_finds) << label;
    }
    EXPECT_EQ(search.decides_plain_lines(), c.decides_plain_lines) << label;
  }
}

// The raw bytes that become a pattern's form bytes at one place of its unit, as a sieve's pair.
BytePair byte_pair_at(const UnitPattern& pattern, std::size_t place) {
  const UnitForms& forms = pattern.forms();
  std::vector<unsigned char> bytes;
  for (int byte = 0; byte < 256; ++byte) {
    for (int which = 0; which < forms.count; ++which)
      if (forms.compared[byte] == static_cast<unsigned char>(forms.form[which][place])) {
        bytes.push_back(static_cast<unsigned char>(byte));
        break;
      }
  }
  return {place, bytes.at(0), bytes.size() > 1 ? bytes[1] : bytes[0]};
}

// Node-list lines full of digits, the speed "9600" in one line in twelve.
std::string phone_list(std::size_t lines) {
  platform_test::Random random(20261229);
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    text += ',';
    text += std::to_string(100 + random.below(900));
    text += ",Some_Board,Kestrel,1-";
    text += std::to_string(200 + random.below(800));
    text += "-555-";
    text += std::to_string(1000 + random.below(9000));
    text += random.below(12) == 0 ? ",9600" : random.below(2) == 0 ? ",2400" : ",14400";
    text += ",CM,XA\r\n";
  }
  return text;
}

// Fitted to the start of the input, a unit's sieve is the pair of its bytes that passes at the
// fewest places there (every pair is a candidate of a unit this short), in the search of either
// case, and each search decides every line as before, the same search to its users.
TEST(RunSearches, SievesOnTheRarestPairOfTheInput) {
  const std::string sample = phone_list(300);
  const std::string raw = with_overread(sample);
  const std::string_view text(raw.data(), sample.size());
  const LineKernels& kernels = line_kernels();
  for (const char* unit : {"9600", "1-5", "KesT", "a_B"}) {
    Prepared prepared({std::string("/S") + unit});
    RunSearches searches(prepared.settings, prepared.toggles);
    Toggles toggles = prepared.toggles;
    std::vector<Search> unfitted;
    std::vector<const Search*> before;
    for (const bool case_sensitive : {false, true}) {
      toggles.case_sensitive = case_sensitive;
      searches.swap_in_for(toggles);
      unfitted.push_back(searches.in_force());
      before.push_back(&searches.in_force());
    }
    searches.fit_to(text);
    std::vector<UnitSieve> first_choice;
    for (const bool case_sensitive : {false, true}) {
      toggles.case_sensitive = case_sensitive;
      searches.swap_in_for(toggles);
      ASSERT_NE(searches.in_force().sieve(), nullptr) << unit;
      first_choice.push_back(searches.in_force().sieve()->sieve());
    }
    // Once a run: the start of a later file, of other bytes, leaves the sieves as the first
    // chose them.
    const std::string other = with_overread(std::string(8192, 'K') + "esT 9600 1-5 a_B\r\n");
    searches.fit_to(std::string_view(other.data(), other.size() - DosTextReader::overread));
    for (const bool case_sensitive : {false, true}) {
      const std::string label = std::string(unit) + (case_sensitive ? " /C" : "");
      toggles.case_sensitive = case_sensitive;
      searches.swap_in_for(toggles);
      const Search& search = searches.in_force();
      EXPECT_EQ(&search, before[case_sensitive]) << label;
      ASSERT_NE(search.sieve(), nullptr) << label;
      const UnitSieve& chosen = search.sieve()->sieve();
      const UnitSieve& first = first_choice[case_sensitive];
      EXPECT_EQ(chosen.first.offset, first.first.offset) << label;
      EXPECT_EQ(chosen.second.offset, first.second.offset) << label;
      EXPECT_EQ(chosen.first.one, first.first.one) << label;
      EXPECT_EQ(chosen.second.other, first.second.other) << label;
      const std::size_t chosen_passes = kernels.count_passes(text.data(), text.size(), chosen);
      // Every pair of the unit's places, with the bytes the chosen sieve would give them.
      const std::size_t length = std::strlen(unit);
      for (std::size_t a = 0; a < length; ++a) {
        for (std::size_t b = a + 1; b < length; ++b) {
          UnitSieve pair = chosen;
          pair.first = byte_pair_at(*search.sieve(), a);
          pair.second = byte_pair_at(*search.sieve(), b);
          EXPECT_LE(chosen_passes, kernels.count_passes(text.data(), text.size(), pair))
              << label << ": places " << a << " and " << b;
        }
      }
      for (std::size_t at = 0; at < sample.size();) {
        const std::size_t end = sample.find('\n', at) + 1;
        const std::string_view line = text.substr(at, end - at - 2);
        EXPECT_EQ(search.accepts_plain_line(line),
                  unfitted[case_sensitive].accepts_plain_line(line))
            << label << ": " << line;
        at = end;
      }
    }
  }
}

// Told where the sieve's unit first holds in a line, the decision does not look for it again
// before there, and decides as the whole search does: in every match mode, the sieve on unit 1,
// on unit 2, or on the exclusion unit, with whole words and an exclusion unit.
TEST(Search, DecidesFromWhereTheSieveFoundItsUnit) {
  const std::vector<std::vector<std::string>> runs = {
      {"/Sab"},           {"/Sa_b"},        {"/Sab", "/Sq"}, {"/Sq", "/Sab"},
      {"/Sa_b", "/Sb_a"}, {"/Sab", "/Nb_"}, {"/Na_b"},       {"/Sb", "/Sa_b", "/Nqq"},
  };
  platform_test::Random random(20261230);
  for (const std::vector<std::string>& switches : runs) {
    Prepared prepared(switches);
    for (const bool whole_words : {false, true}) {
      const Search search(prepared.settings, false, whole_words, ByteFrequencies());
      ASSERT_NE(search.sieve(), nullptr);
      for (int round = 0; round < 400; ++round) {
        std::string line;
        for (std::size_t i = random.below(14); i > 0; --i)
          line += "abAB_ qQ,"[random.below(9)];
        const std::string raw = with_overread(line);
        const std::string_view text(raw.data(), line.size());
        const std::size_t place = search.sieve()->find(text.data(), text.size());
        EXPECT_EQ(search.accepts_plain_line(text, place), search.accepts_plain_line(text))
            << ::testing::PrintToString(switches) << (whole_words ? " /W" : "") << " \"" << line
            << "\" from " << place;
      }
    }
  }
}

TEST(SearchKind, FollowsTheUnitsGiven) {
  struct Case {
    std::vector<std::string> switches;
    SearchKind kind;
  };
  const Case cases[] = {
      {{"/Nx"}, SearchKind::exclusion_only},   {{"/Sa_b"}, SearchKind::one_unit},
      {{"/Sa", "/Sb"}, SearchKind::two_units}, {{"/Sa", "/Nx"}, SearchKind::one_unit},
      {{"/Nx_y"}, SearchKind::exclusion_only}, {{"/Sa", "/Sb", "/Nx"}, SearchKind::two_units},
  };
  for (const Case& c : cases) {
    Prepared prepared(c.switches);
    EXPECT_EQ(prepared.units.kind, c.kind) << ::testing::PrintToString(c.switches);
  }
}

// The line, whether it is handed over, and where the units were found (-1: not looked at).
TEST(MatchLine, FindsTheFormsInTheOrderOfItsMode) {
  struct Case {
    std::vector<std::string> switches;
    std::string line;
    bool accepted;
    int hit1, hit2;
  };
  const Case cases[] = {
      // One unit with an underscore: the blank form is tried first.
      {{"/Sa_b"}, "xa b", true, 1, -1},
      {{"/Sa_b"}, "xa_b", true, 1, -1},
      {{"/Sa_b"}, "a_b a b", true, 4, -1},
      {{"/Sa_b"}, "ab", false, -1, -1},
      // More than one underscore blanks the line's underscores, so the blank form decides.
      {{"/Sa_b_c"}, "a_b c", true, 0, -1},
      {{"/Sa_b_c"}, "xa_b_c", true, 1, -1},
      // Two units with underscores: the underscore form first.
      {{"/Sa_b", "/Sc_d"}, "a b c_d", true, 0, 4},
      {{"/Sa_b", "/Sc_d"}, "a_b a b c d", true, 0, 8},
      {{"/Sa_b", "/Sc"}, "a_b a b c", true, 4, 8},
      {{"/Sa", "/Sc_d"}, "c d c_d a", true, 8, 4},
      // Either order, overlapping, the same occurrence.
      {{"/Sdog", "/Scat"}, "cat and dog", true, 8, 0},
      {{"/Sabc", "/Sbcd"}, "xabcd", true, 1, 2},
      {{"/Sabc", "/Sabc"}, "abc", true, 0, 0},
      {{"/Sdog", "/Scat"}, "cat only", false, -1, -1},
      // An empty unit occurs at the start of every line.
      {{"/S"}, "anything", true, 0, -1},
      {{"/S"}, "", true, 0, -1},
      {{"/Sx", "/S"}, "ax", true, 1, 0},
      // Case.
      {{"/Sabc"}, "ABC", true, 0, -1},
      {{"/C", "/Sabc"}, "ABC", false, -1, -1},
      {{"/C", "/SaBc"}, "xaBc", true, 1, -1},
      // Folding is a-z only: bytes 128-255 compare as they are.
      {{"/S\xe9t\xe9"}, "\xe9T\xe9", true, 0, -1},
      {{"/S\xe9t\xe9"}, "\xc9T\xc9", false, -1, -1},
  };
  for (const Case& c : cases) {
    Prepared prepared(c.switches);
    const std::string label = ::testing::PrintToString(c.switches) + " " + c.line;
    const std::optional<UnitHits> hits = prepared.hits(c.line);
    EXPECT_EQ(hits.has_value(), c.accepted) << label;
    if (!hits) continue;
    EXPECT_EQ(hits->first, c.hit1) << label;
    EXPECT_EQ(hits->second, c.hit2) << label;
  }
}

TEST(MatchLine, ALineWithUnitTwoAloneDoesNotMatch) {
  Prepared prepared({"/Sdog", "/Scat"});
  EXPECT_FALSE(prepared.hits("a cat").has_value());
  EXPECT_FALSE(prepared.decide("a cat"));
}

TEST(AcceptLine, WholeWordAndExclusionTests) {
  struct Case {
    std::vector<std::string> switches;
    std::string line;
    bool accepted;
  };
  const Case cases[] = {
      {{"/W", "/Scat"}, "cat dog\n", true},
      {{"/W", "/Scat"}, "A cat.\n", true},
      {{"/W", "/Scat"}, "(CAT)\n", true},
      {{"/W", "/Scat"}, "cat", true},
      {{"/W", "/Scat"}, "cat_1\n", true},
      {{"/W", "/Scat"},
       "\xe9"
       "cat\xe9\n",
       true},
      {{"/W", "/Scat"}, "catalog\n", false},
      {{"/W", "/Scat"}, "bobcat\n", false},
      {{"/W", "/Scat"}, "cat9\n", false},
      {{"/W", "/Scat"}, "catalog cat\n", false},
      {{"/W", "/Scat", "/Sdog"}, "cat dog\n", true},
      {{"/W", "/Scat", "/Sdog"}, "cat dogs\n", false},
      {{"/W", "/Scat", "/Sdog"}, "cats dog\n", false},
      {{"/W", "/Sat", "/S,96"}, "at 24,96 baud\n", false},
      {{"/W", "/Sat", "/S,96"}, "at -,96 baud\n", true},
      // A unit's own edges do not matter, only the bytes around it.
      {{"/W", "/Sb_"}, "ab c\n", false},
      {{"/W", "/Sb_"}, "b c\n", false},
      {{"/W", "/Sb_"}, "b .\n", true},
      {{"/W", "/S"}, "x\n", false},
      {{"/W", "/S"}, " x\n", true},
      // With an underscore unit the whole-word test looks at the blanked compare line.
      {{"/W", "/Sa_b_c"}, "xa_b_c\n", false},
      {{"/W", "/Sa_b_c"}, "_a_b_c_\n", true},
      // Exclusion: anywhere, in either form, also inside a word; not subject to /W.
      {{"/Sx", "/Nfoo"}, "x xFOOx\n", false},
      {{"/Sx", "/Nf_o"}, "x f o\n", false},
      {{"/Sx", "/Nf_o"}, "x f_o\n", false},
      {{"/Sx", "/Nf_o"}, "x fo\n", true},
      {{"/Sx", "/N"}, "x\n", false},
      {{"/W", "/Sx", "/Nfoo"}, "x afoob\n", false},
      // Exclusion only.
      {{"/Nfoo"}, "bar\n", true},
      {{"/Nfoo"}, "xfoox\n", false},
      {{"/Nf_o"}, "f o\n", false},
      {{"/N"}, "\n", false},
      {{"/W", "/Nfoo"}, "bar\n", true},
  };
  for (const Case& c : cases) {
    Prepared prepared(c.switches);
    EXPECT_EQ(prepared.decide(c.line), c.accepted)
        << ::testing::PrintToString(c.switches) << " " << c.line;
  }
}

// Only accepted lines reach the sink, which notes the first, the last and the count.
TEST(ReportingSink, CountsTheAcceptedLines) {
  Prepared prepared({"/W", "/Scat", "/Q"});
  WrittenFile file;
  MatchRecords records(file, false);
  Totals totals;
  ScriptedDevice device;
  Console con(device);
  RunSearches searches(prepared.settings, prepared.toggles);
  DosTextReader input;
  RunKeys keys(con, prepared.toggles, false, searches, file, input);
  ResultPane pane(con, prepared.toggles);
  ReportingSink sink(records, pane, keys, prepared.settings, prepared.toggles, totals, con);
  const char* lines[] = {"catalog\n", "a cat\n", "bobcat\n", "cat\n", "dog\n"};
  for (const char* line : lines) {
    ++totals.lines_read;
    if (prepared.decide(line)) {
      EXPECT_EQ(sink.matched(totals.lines_read, line), SinkAnswer::go_on);
    }
    if (totals.lines_read == 1) {
      EXPECT_EQ(totals.first_match, 0);
    }
  }
  EXPECT_EQ(totals.first_match, 2);
  EXPECT_EQ(totals.last_match, 4);
  EXPECT_EQ(totals.matches, 2);
  EXPECT_FALSE(con.used());  // a quiet run draws no First field
}

TEST(CompareCopy, FoldsAndBlanksTheWholeLine) {
  struct Case {
    std::vector<std::string> switches;
    std::string line, cline;
  };
  const Case cases[] = {
      {{"/Sx"}, "ab_c\xe9z\n", "AB_C\xe9Z\n"},   {{"/C", "/Sx"}, "ab_c\n", "ab_c\n"},
      {{"/Sa_b_c"}, "a_b_c __\n", "A B C   \n"}, {{"/Sa_b", "/Sc_d"}, "a_b\n", "A_B\n"},
      {{"/Sx", "/Na__b"}, "a_b\n", "A_B\n"},
  };
  for (const Case& c : cases) {
    Prepared prepared(c.switches);
    prepared.feed(c.line);
    EXPECT_EQ(std::string(prepared.line.compare), c.cline) << ::testing::PrintToString(c.switches);
  }
}

}  // namespace
}  // namespace quarl
