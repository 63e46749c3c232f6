// Writes a deterministic DOS text file (CR LF line ends) for the speed benchmark, in one of two
// shapes:
//
//   make_corpus <path> [mebibytes] [board|nodes]      (256 MiB of "board" when not given)
//
// "board": six lines in ten are comma-separated records with underscores, the rest are prose in
// mixed case. Two units are planted at known rates, in mixed case:
//   "Velkspar"  the rare one, in about 1 line in 2,000
//   "hayes"     the common one, in about 1 line in 10; one in five of these stands inside the
//               word "Hayesville", so that a whole-word search finds fewer lines; the unit
//               never touches an underscore, which some tools take for a word character
// No other word of the corpus holds either unit. A record's speed is "9600" in about 1 line in
// 10 of the file, and six lines in ten (the records) hold "555" in their phone number.
//
// "nodes": short node-list records of about 70 bytes, the most of them digits and punctuation,
// with now and then a comment line:
//   ,104,Night_Owl_BBS,Kestrel,Ada_Lindqvist,1-503-555-1234,9600,CM,XA,V32B
//   "9600"      the common unit of digits, the speed of about 1 line in 12; no other field
//               holds it
//   "kestrel"   the common unit of letters, the place of about 1 line in 10, in mixed case; one
//               in five of these is the place "Kestrelton"; it stands alone between commas
//   "555"       in the phone number of about six lines in seven (the rest are unpublished)
//   "Quillmere" the rare unit, in a board's name in about 1 line in 2,000
// The same arguments always give the same bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class Random {  // xorshift: the corpus must not depend on the library's generators
 public:
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15u;
};

template <std::size_t N>
const char* pick(Random& random, const char* const (&words)[N]) {
  return words[random.below(N)];
}

const char* const board_words[] = {"Morvain", "Night",  "Owl",    "Silicon", "Harbor",  "Pixel",
                                   "Cellar",  "Oracle", "Tundra", "Copper",  "Lantern", "Byte",
                                   "Raven",   "Static", "Meadow", "Quasar",  "Anchor",  "Dune"};
const char* const board_kinds[] = {"BBS", "Board", "Net", "Exchange", "Link", "Depot"};
const char* const towns[] = {"Tinville_OR", "Bramley_WA",    "Old_Forge_NY", "Carrow_TX",
                             "Lunden_MN",   "Pike_Creek_DE", "Osmond_CA",    "Red_Hollow_GA"};
const char* const first_names[] = {"Ada",   "Bert",  "Carla", "Dmitri", "Elin",
                                   "Fritz", "Greta", "Hal",   "Ines",   "Jonas"};
const char* const last_names[] = {"Lindqvist", "Moreau", "Okafor", "Petrov", "Quist",
                                  "Rasmussen", "Sato",   "Tamm",   "Ulloa",  "Varga"};
const char* const bauds[] = {"300", "1200", "2400", "2400", "9600", "14400"};
const char* const flags[] = {"CM,XA", "XA", "CM,V32", "MO", "XW,V42B", "CM"};
const char* const prose_words[] = {
    "the",      "message", "board",  "was",     "down",    "again",    "for",    "night",
    "mail",     "and",     "files",  "came",    "through", "slowly",   "while",  "sysop",
    "restored", "a",       "backup", "from",    "tape",    "every",    "caller", "asked",
    "about",    "echo",    "areas",  "ratio",   "upload",  "download", "door",   "game",
    "points",   "net",     "node",   "list",    "weekly",  "update",   "modem",  "line",
    "busy",     "signal",  "noise",  "carrier", "lost",    "retry",    "later",  "tonight"};

// A word in one of three cases: as written, capitalised, or all capitals.
std::string in_mixed_case(Random& random, std::string word) {
  const std::size_t how = random.below(8);
  if (how == 0) {
    for (char& c : word)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  } else if (how < 4 && !word.empty() && word[0] >= 'a' && word[0] <= 'z') {
    word[0] = static_cast<char>(word[0] - 32);
  }
  return word;
}

std::string common_unit(Random& random) {
  return in_mixed_case(random, random.below(5) == 0 ? "hayesville" : "hayes");
}

std::string record_line(Random& random, long number, bool rare, bool common) {
  std::string line = ",";
  line += std::to_string(number);
  line += ",";
  line += pick(random, board_words);
  line += "_";
  line += rare ? in_mixed_case(random, "velkspar") : pick(random, board_words);
  line += "_";
  line += pick(random, board_kinds);
  line += ",";
  line += common ? common_unit(random) : std::string(pick(random, towns));
  line += ",";
  line += pick(random, first_names);
  line += "_";
  line += pick(random, last_names);
  line += ",1-" + std::to_string(200 + random.below(800)) + "-555-" +
          std::to_string(1000 + random.below(9000)) + ",";
  line += pick(random, bauds);
  line += ",";
  line += pick(random, flags);
  return line;
}

std::string prose_line(Random& random, bool rare, bool common) {
  const std::size_t words = 6 + random.below(9);
  const std::size_t rare_at = random.below(words), common_at = random.below(words);
  std::string line;
  for (std::size_t i = 0; i < words; ++i) {
    if (i > 0) line += ' ';
    if (rare && i == rare_at) {
      line += in_mixed_case(random, "velkspar");
    } else if (common && i == common_at) {
      line += common_unit(random);
    } else {
      line += in_mixed_case(random, pick(random, prose_words));
    }
  }
  if (!line.empty() && line[0] >= 'a' && line[0] <= 'z') line[0] = static_cast<char>(line[0] - 32);
  line += '.';
  return line;
}

// The node-list shape.

const char* const node_keywords[] = {"", "", "", "", "", "", "", "", "Hub", "Pvt", "Down", "Hold"};
const char* const places[] = {"Tinville_OR", "Bramley_WA", "Old_Forge_NY",  "Carrow_TX",
                              "Lunden_MN",   "Osmond_CA",  "Red_Hollow_GA", "Pike_Creek_DE",
                              "Arden_NC",    "Marlow_OK",  "Fenwick_MI",    "Dunmore_PA"};
const char* const node_speeds[] = {"300", "1200", "2400", "14400", "19200", "28800", "33600"};
const char* const node_flags[] = {"CM,XA",  "XA",     "CM,V32B", "MO",     "XW,V42B",
                                  "CM,V34", "XA,V32", "CM,IBN",  "XX,H16", "CM,XA,V32B,V42B"};

// A number below n written out, drawn again while it holds the common unit.
std::string number_without_unit(Random& random, std::size_t n, std::size_t plus) {
  for (;;) {
    std::string text = std::to_string(plus + random.below(n));
    if (text.find("9600") == std::string::npos) return text;
  }
}

std::string node_line(Random& random, bool rare, bool digits, bool letters) {
  if (random.below(40) == 0) {  // a comment
    std::string line = ";A ";
    const std::size_t words = 3 + random.below(6);
    for (std::size_t i = 0; i < words; ++i) {
      if (i > 0) line += ' ';
      line += in_mixed_case(random, pick(random, prose_words));
    }
    return line;
  }
  std::string line = pick(random, node_keywords);
  line += ",";
  line += number_without_unit(random, 999, 1);
  line += ",";
  line += rare ? in_mixed_case(random, "Quillmere") : std::string(pick(random, board_words));
  line += "_";
  line += pick(random, board_kinds);
  line += ",";
  if (letters) {
    line += in_mixed_case(random, random.below(5) == 0 ? "Kestrelton" : "Kestrel");
  } else {
    line += pick(random, places);
  }
  line += ",";
  line += pick(random, first_names);
  line += "_";
  line += pick(random, last_names);
  line += ",";
  if (random.below(7) == 0) {
    line += "-Unpublished-";
  } else {
    line += "1-" + number_without_unit(random, 800, 200) + "-555-" +
            number_without_unit(random, 9000, 1000);
  }
  line += ",";
  line += digits ? "9600" : pick(random, node_speeds);
  line += ",";
  line += pick(random, node_flags);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_corpus <path> [mebibytes] [board|nodes]\n");
    return 2;
  }
  const long mebibytes = argc > 2 ? std::atol(argv[2]) : 256;
  const std::uint64_t size = static_cast<std::uint64_t>(mebibytes) << 20;
  const std::string shape = argc > 3 ? argv[3] : "board";
  if (shape != "board" && shape != "nodes") {
    std::fprintf(stderr, "make_corpus: the shape is board or nodes, not %s\n", shape.c_str());
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  Random random;
  std::uint64_t written = 0;
  std::string line;
  for (long number = 1;; ++number) {
    const bool rare = random.below(2000) == 0;
    const bool common = random.below(10) == 0;
    if (shape == "nodes") {
      line = node_line(random, rare, random.below(12) == 0, common);
    } else {
      line = random.below(10) < 6 ? record_line(random, number, rare, common)
                                  : prose_line(random, rare, common);
    }
    line += "\r\n";
    if (written + line.size() > size) break;
    std::fwrite(line.data(), 1, line.size(), out);
    written += line.size();
  }
  // Fill up to the exact size with one last short line, so that sizes compare exactly.
  const std::string filler(static_cast<std::size_t>(size - written), '.');
  if (!filler.empty()) {
    std::string last = filler.size() >= 2 ? filler.substr(2) + "\r\n" : filler;
    std::fwrite(last.data(), 1, last.size(), out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
