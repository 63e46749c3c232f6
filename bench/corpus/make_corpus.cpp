// Writes a deterministic text file for the speed benchmark, in one of four shapes: two of DOS
// text (CR LF line ends) and two of today's text (LF line ends):
//
//   make_corpus <path> [mebibytes] [board|nodes|text|log] [seed]
//
// 256 MiB of "board" when not given; a seed (a number, 0 when not given) gives other bytes of the
// same shape, as the rotated logs of one machine differ.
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
//
// "text": today's text as it is on Linux, LF line ends, UTF-8: sections of documentation
// (headings, bullets, paragraphs in lines of 50 to 90 bytes or written as one line of 200 to 500
// bytes, with words of other languages and signs) and of C source code (tab indents, comments,
// string literals, short lines of braces), blank lines between; lines of 44 bytes on average,
// nearly three in ten shorter than 20 bytes. Every line is shorter than 512 bytes, so that every
// program finds the same lines (a longer one is taken in pieces). Units:
//   "marzipan"     the rare word, in about 1 line in 2,300
//   "window"       the common word, in about 1 line in 12 (prose and comments), in mixed case;
//                  one in five of these is "windows"; planted once in a line, it never touches
//                  an ASCII letter, a digit, an underscore or a byte above 127
//   "the"          a short unit in about 1 line in 6 (also inside "then", "other" ...)
//   "bucket_count" the identifier, in about 1 line in 100 (the code); the words of its blank
//                  form never stand side by side, and other identifiers share its first word
// No other word of the corpus holds "window", "bucket_count" or "marzipan". No byte is a CR, a
// NUL or a Ctrl-Z, and no character folds to an ASCII letter (as the Kelvin sign folds to k).
//
// "log": a system log as a syslog daemon writes it, LF line ends, ASCII: a time stamp that goes
// forward, the host, a program with its process number, and its message (cron jobs, the kernel,
// sshd, systemd, the network manager, the mail server ...), lines of 50 to 260 bytes, 113 on
// average. The seed sets the day the log begins on (a log rotated n times is seed n, n days
// before the first). Units, each in messages of their own:
//   "segfault" the rare one, a program's crash told by the kernel, in about 1 line in 20,000
//   "session"  the common one, in about 1 line in 10 (sessions opened and closed, by logind,
//              pam and systemd), in mixed case
// No other message holds either.
// The same arguments always give the same bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class Random {  // xorshift: the corpus must not depend on the library's generators
 public:
  // Seed 0 gives the sequence the shapes were first made with.
  explicit Random(std::uint64_t seed = 0)
      : state_(0x9E3779B97F4A7C15u ^ (seed * 0xD1B54A32D192ED03u)) {
    if (state_ == 0) state_ = 1;  // the one seed that would stop xorshift at 0
  }
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t state_;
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

// The text shape.

const char* const text_words[] = {
    "the",       "the",      "the",     "the",     "a",       "of",      "to",      "and",
    "in",        "is",       "it",      "that",    "for",     "on",      "with",    "as",
    "this",      "be",       "are",     "by",      "from",    "or",      "an",      "not",
    "when",      "each",     "which",   "can",     "one",     "all",     "its",     "more",
    "than",      "then",     "there",   "other",   "into",    "only",    "after",   "before",
    "where",     "while",    "every",   "program", "reads",   "writes",  "line",    "lines",
    "text",      "file",     "files",   "search",  "match",   "matches", "screen",  "key",
    "keys",      "byte",     "bytes",   "output",  "input",   "error",   "errors",  "thread",
    "threads",   "cache",    "page",    "memory",  "kernel",  "folder",  "disk",    "build",
    "test",      "tests",    "speed",   "block",   "buffer",  "value",   "number",  "format",
    "terminal",  "command",  "option",  "options", "default", "user",    "users",   "version",
    "release",   "install",  "package", "faster",  "slower",  "large",   "small",   "first",
    "last",      "next",     "given",   "count",   "counts",  "table",   "entry",   "entries",
    "document",  "section",  "example", "returns", "calls",   "handles", "changes", "stays",
    "keeps",     "makes",    "takes",   "always",  "never",   "often",   "rarely",  "quickly",
    "carefully", "together", "instead"};
// Words of other languages and signs, in UTF-8.
const char* const text_foreign[] = {
    "café",     "naïve",       "façade", "Zürich", "déjà",   "über", "piñata", "résumé",
    "Ångström", "smörgåsbord", "crème",  "Łódź",   "Straße", "–",    "—",      "…",
    "→",        "©",           "½",      "±",      "µs",     "λ",    "Δt",     "日本語",
    "中文",     "Привет",      "Ελλάδα", "مرحبا",  "עברית",  "✓",    "★",      "€"};
const char* const text_headings[] = {"Install",  "Usage",        "Options", "Examples",
                                     "Speed",    "How it works", "Limits",  "Files",
                                     "See also", "Changes",      "Testing", "Building"};
const char* const identifiers[] = {
    "count",     "length", "offset",   "buffer",   "bucket_index", "bucket_mask",
    "bucket_of", "node",   "next",     "prev",     "table",        "entry",
    "hash",      "size",   "capacity", "line_end", "read_pos",     "write_pos",
    "flags",     "state",  "result",   "err",      "fd",           "path",
    "name",      "item",   "head",     "tail",     "cursor",       "limit",
    "width",     "height", "total",    "used",     "first",        "last"};
const char* const functions[] = {"memcpy",    "strlen",     "read_line",  "write_all",
                                 "hash_of",   "find_entry", "grow_table", "free_node",
                                 "open_file", "close_file", "emit",       "report_error"};
const char* const headers[] = {"stdio", "stdlib", "string", "errno", "unistd", "stdint", "fcntl"};

// A word of prose: now and then one of another language.
std::string text_word(Random& random) {
  if (random.below(15) == 0) return pick(random, text_foreign);
  return pick(random, text_words);
}

std::string window_word(Random& random) {
  return in_mixed_case(random, random.below(5) == 0 ? "windows" : "window");
}

// Words of prose to `bytes` bytes and at most one word more (of at most 13 bytes), in sentences,
// the planted words among them.
std::string text_prose(Random& random, std::size_t bytes, bool rare, bool common) {
  std::string text;
  std::size_t words = 0;
  bool sentence_start = true;
  const std::size_t rare_at = random.below(4), common_at = random.below(6);
  while (text.size() < bytes) {
    if (!text.empty()) text += ' ';
    std::string word;
    if (rare && words == rare_at) {
      word = in_mixed_case(random, "marzipan");
    } else if (common && words == common_at) {
      word = window_word(random);
    } else {
      word = text_word(random);
    }
    if (sentence_start && word[0] >= 'a' && word[0] <= 'z')
      word[0] = static_cast<char>(word[0] - 32);
    text += word;
    ++words;
    sentence_start = random.below(10) == 0;
    if (sentence_start) text += random.below(6) == 0 ? "," : ".";
    if (sentence_start && text.back() == ',') sentence_start = false;
  }
  if (text.back() != '.') text += '.';
  return text;
}

std::string indent(std::size_t depth) {
  return std::string(depth, '\t');
}

std::string identifier(Random& random, bool planted) {
  return planted ? "bucket_count" : pick(random, identifiers);
}

// A line of C at the given depth; `planted` puts the identifier in it, `rare` and `common` a
// comment at its end.
std::string code_line(Random& random, std::size_t depth, bool planted, bool rare, bool common) {
  const std::string a = identifier(random, planted), b = pick(random, identifiers);
  std::string line = indent(depth);
  switch (random.below(9)) {
    case 0:
      line += "if (" + a + " == NULL)";
      break;
    case 1:
      line += "return " + a + ";";
      break;
    case 2:
      line += a + " = " + b + " + " + std::to_string(random.below(64)) + ";";
      break;
    case 3:
      line += "for (size_t i = 0; i < " + a + "; ++i) {";
      break;
    case 4:
      line += std::string(pick(random, functions)) + "(" + a + ", " + b + ");";
      break;
    case 5:
      line += "const char *" + a + " = \"" +
              text_prose(random, 10 + random.below(40), false, false) + "\";";
      break;
    case 6:
      line += "struct entry *" + a + " = &" + b + "[" + std::to_string(random.below(1024)) + "];";
      break;
    case 7:
      line += "while (" + a + " < " + b + ")";
      break;
    default:
      line += a + "->" + b + " = " + std::to_string(random.below(100000)) + ";";
      break;
  }
  if (rare || common)
    line += "  /* " + text_prose(random, 20 + random.below(50), rare, common) + " */";
  return line;
}

// The lines of the text shape: sections of documentation and of code in turn. Each line is
// given what it is to hold (the rare word, the common word) as the other shapes decide it, so
// that the rates hold per line.
class TextSection {
 public:
  explicit TextSection(Random& random) : random_(random) {}

  // The next line (without its LF).
  std::string next_line(bool rare, bool common) {
    if (left_ == 0) begin_section();
    --left_;
    return in_code_ ? next_code_line(rare, common) : next_prose_line(rare, common);
  }

 private:
  void begin_section() {
    in_code_ = !in_code_;
    left_ = in_code_ ? 20 + random_.below(100) : 10 + random_.below(50);
    depth_ = 0;
    paragraph_left_ = 0;
    first_ = true;
  }

  std::string next_prose_line(bool rare, bool common) {
    if (first_) {
      first_ = false;
      std::string heading = random_.below(3) == 0 ? "# " : "## ";
      heading += pick(random_, text_headings);
      if (common) heading += " and the " + window_word(random_);
      if (rare) heading += " of " + in_mixed_case(random_, "marzipan");
      return heading;
    }
    if (paragraph_left_ == 0) {  // between paragraphs: a blank line, then the next one's shape
      paragraph_left_ = random_.below(3) == 0 ? 1 : 2 + random_.below(6);
      long_line_ = paragraph_left_ == 1;
      bullets_ = !long_line_ && random_.below(4) == 0;
      if (!rare && !common) return "";
    }
    --paragraph_left_;
    if (long_line_) return text_prose(random_, 200 + random_.below(280), rare, common);
    const std::string prose = text_prose(random_, 50 + random_.below(26), rare, common);
    return bullets_ ? "- " + prose : prose;
  }

  std::string next_code_line(bool rare, bool common) {
    if (first_) {
      first_ = false;
      return "#include <" + std::string(pick(random_, headers)) + ".h>";
    }
    const bool planted = random_.below(60) == 0;
    const std::size_t what = random_.below(12);
    if (depth_ == 0) {  // between functions: a comment, or the next one's head
      if (rare || common)
        return "/* " + text_prose(random_, 30 + random_.below(40), rare, common) + " */";
      ++depth_;
      return "static int " + std::string(pick(random_, functions)) + "_" +
             std::to_string(random_.below(100)) + "(struct table *" + identifier(random_, planted) +
             ")\n{";
    }
    if (what == 0 && depth_ > 1) {
      --depth_;
      return indent(depth_) + "}";
    }
    if (what == 1 && depth_ == 1 && !rare && !common) {
      depth_ = 0;
      return "}\n";
    }
    if (what == 2 && (rare || common || random_.below(3) == 0))
      return indent(depth_) + "// " + text_prose(random_, 20 + random_.below(50), rare, common);
    if (what == 3 && depth_ < 5) {
      std::string line = indent(depth_) + "if (" + identifier(random_, planted) + " != 0) {";
      ++depth_;
      return line;
    }
    return code_line(random_, depth_, planted, rare, common);
  }

  Random& random_;
  bool in_code_ = true;  // the first section is prose
  std::size_t left_ = 0, depth_ = 0, paragraph_left_ = 0;
  bool first_ = true, long_line_ = false, bullets_ = false;
};

// The log shape.

const char* const log_users[] = {"ada",  "bert", "carla",  "dmitri",
                                 "elin", "root", "deploy", "backup"};
const char* const log_services[] = {"apt-daily.service",       "apt-daily-upgrade.service",
                                    "logrotate.service",       "man-db.service",
                                    "fstrim.service",          "dpkg-db-backup.service",
                                    "e2scrub_all.service",     "certbot.service",
                                    "sysstat-collect.service", "systemd-tmpfiles-clean.service"};
const char* const log_service_titles[] = {"Daily apt download activities",
                                          "Daily apt upgrade and clean activities",
                                          "Rotate log files",
                                          "Daily man-db regeneration",
                                          "Discard unused blocks on filesystems",
                                          "Daily dpkg database backup service",
                                          "Online ext4 Metadata Check for All Filesystems",
                                          "Certbot",
                                          "system activity accounting tool",
                                          "Cleanup of Temporary Directories"};
const char* const log_invalid_users[] = {"admin", "test",  "oracle",  "ubuntu",
                                         "pi",    "guest", "ftpuser", "postgres"};
const char* const log_domains[] = {"example.org", "example.net", "example.com", "mail.example.org"};
const char* const log_months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const int log_month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The lines of a system log, one a call, their time stamps going forward from 06:25 on the
// seed's day.
class SystemLog {
 public:
  SystemLog(Random& random, long seed)
      : random_(random), day_(static_cast<int>((365 + 300 - seed % 300) % 365)), second_(23100) {}

  // The next line (without its LF); `rare` and `common` plant the units.
  std::string next_line(bool rare, bool common) {
    advance();
    std::string line = stamp() + " kestrel ";
    if (rare) return line + segfault();
    if (common) return line + session_message();
    return line + message();
  }

 private:
  void advance() {
    if (random_.below(5) == 0) second_ += 1 + static_cast<int>(random_.below(3));
    if (second_ >= 86400) {
      second_ -= 86400;
      day_ = (day_ + 1) % 365;
    }
  }

  std::string stamp() const {
    int month = 0, day = day_;
    while (day >= log_month_days[month])
      day -= log_month_days[month++];
    char text[32];
    std::snprintf(text, sizeof text, "%s %2d %02d:%02d:%02d", log_months[month], day + 1,
                  second_ / 3600, second_ / 60 % 60, second_ % 60);
    return text;
  }

  std::string pid() { return std::to_string(300 + random_.below(60000)); }
  std::string address() {
    return std::to_string(10 + random_.below(200)) + "." + std::to_string(random_.below(256)) +
           "." + std::to_string(random_.below(256)) + "." + std::to_string(1 + random_.below(254));
  }
  std::string hex(std::size_t digits) {
    static const char numerals[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < digits; ++i)
      text += numerals[random_.below(16)];
    return text;
  }
  std::string uptime() {
    const std::uint64_t seconds = static_cast<std::uint64_t>(day_) * 86400 + second_;
    char text[32];
    std::snprintf(text, sizeof text, "[%7llu.%06zu] ",
                  static_cast<unsigned long long>(seconds % 9999999), random_.below(1000000));
    return text;
  }
  std::string user() { return pick(random_, log_users); }

  std::string segfault() {
    return "kernel: " + uptime() + pick(random_, functions) + "[" + pid() + "]: segfault at " +
           hex(2) + " ip 00007f" + hex(10) + " sp 00007ffc" + hex(8) + " error 4 in libc.so.6[7f" +
           hex(6) + "000+195000] likely on CPU " + std::to_string(random_.below(16));
  }

  std::string session_message() {
    const std::string number = std::to_string(1 + random_.below(90000));
    switch (random_.below(6)) {
      case 0:
        return "systemd-logind[" + pid() + "]: New session " + number + " of user " + user() + ".";
      case 1:
        return "systemd-logind[" + pid() + "]: Session " + number +
               " logged out. Waiting for processes to exit.";
      case 2:
        return "systemd-logind[" + pid() + "]: Removed session " + number + ".";
      case 3:
        return "sshd[" + pid() + "]: pam_unix(sshd:session): session opened for user " + user() +
               "(uid=1000) by (uid=0)";
      case 4:
        return "CRON[" + pid() + "]: pam_unix(cron:session): session closed for user root";
      default:
        return "systemd[1]: Started session-" + number + ".scope - Session " + number +
               " of User " + user() + ".";
    }
  }

  std::string message() {
    switch (random_.below(16)) {
      case 0:
      case 1:
        return "CRON[" + pid() +
               "]: (root) CMD (command -v debian-sa1 > /dev/null && debian-sa1 1 1)";
      case 2:
        return "CRON[" + pid() + "]: (" + user() +
               ") CMD (cd / && run-parts --report /etc/cron.hourly)";
      case 3:
        return "kernel: " + uptime() + "[UFW BLOCK] IN=eth0 OUT= MAC=52:54:00:" + hex(2) + ":" +
               hex(2) + ":" + hex(2) + ":52:54:00:12:35:02:08:00 SRC=" + address() +
               " DST=10.0.2.15 LEN=" + std::to_string(40 + random_.below(60)) +
               " TOS=0x00 PREC=0x00 TTL=" + std::to_string(40 + random_.below(200)) +
               " ID=" + std::to_string(random_.below(65536)) +
               " PROTO=TCP SPT=" + std::to_string(1024 + random_.below(60000)) +
               " DPT=" + std::to_string(random_.below(2) == 0 ? 22 : 23 + random_.below(9000)) +
               " WINDOW=1024 RES=0x00 SYN URGP=0";
      case 4:
        return "kernel: " + uptime() + "usb 1-" + std::to_string(1 + random_.below(4)) +
               ": new high-speed USB device number " + std::to_string(2 + random_.below(30)) +
               " using xhci_hcd";
      case 5:
        return "sshd[" + pid() + "]: Accepted publickey for " + user() + " from " + address() +
               " port " + std::to_string(1024 + random_.below(60000)) +
               " ssh2: ED25519 SHA256:" + hex(43);
      case 6:
        return "sshd[" + pid() + "]: Invalid user " + pick(random_, log_invalid_users) + " from " +
               address() + " port " + std::to_string(1024 + random_.below(60000));
      case 7:
        return "sshd[" + pid() + "]: Connection closed by invalid user " +
               pick(random_, log_invalid_users) + " " + address() + " port " +
               std::to_string(1024 + random_.below(60000)) + " [preauth]";
      case 8: {
        const std::size_t which = random_.below(std::size(log_services));
        return "systemd[1]: Starting " + std::string(log_service_titles[which]) + "...";
      }
      case 9: {
        const std::size_t which = random_.below(std::size(log_services));
        return "systemd[1]: " + std::string(log_services[which]) + ": Deactivated successfully.";
      }
      case 10: {
        const std::size_t which = random_.below(std::size(log_services));
        return "systemd[1]: Finished " + std::string(log_service_titles[which]) + ".";
      }
      case 11:
        return "NetworkManager[812]: <info>  [17359" +
               std::to_string(10000 + random_.below(90000)) + "." +
               std::to_string(1000 + random_.below(9000)) +
               "] dhcp4 (eth0): state changed bound -> bound";
      case 12:
        return "postfix/smtpd[" + pid() + "]: connect from unknown[" + address() + "]";
      case 13:
        return "postfix/qmgr[" + pid() + "]: " + hex(10) + ": from=<" + user() + "@" +
               pick(random_, log_domains) +
               ">, size=" + std::to_string(400 + random_.below(90000)) + ", nrcpt=1 (queue active)";
      case 14:
        return "postfix/smtp[" + pid() + "]: " + hex(10) + ": to=<" + user() + "@" +
               pick(random_, log_domains) + ">, relay=mx.example.net[" + address() +
               "]:25, delay=" + std::to_string(random_.below(5)) + "." +
               std::to_string(random_.below(10)) +
               ", dsn=2.0.0, status=sent (250 2.0.0 Ok: queued as " + hex(10) + ")";
      default:
        return "chronyd[" + pid() + "]: Selected source " + address() + " (" +
               std::to_string(random_.below(4)) + ".debian.pool.ntp.org)";
    }
  }

  Random& random_;
  int day_, second_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_corpus <path> [mebibytes] [board|nodes|text|log] [seed]\n");
    return 2;
  }
  const long mebibytes = argc > 2 ? std::atol(argv[2]) : 256;
  const std::uint64_t size = static_cast<std::uint64_t>(mebibytes) << 20;
  const std::string shape = argc > 3 ? argv[3] : "board";
  if (shape != "board" && shape != "nodes" && shape != "text" && shape != "log") {
    std::fprintf(stderr, "make_corpus: the shape is board, nodes, text or log, not %s\n",
                 shape.c_str());
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const long seed = argc > 4 ? std::atol(argv[4]) : 0;
  Random random(static_cast<std::uint64_t>(seed));
  TextSection text(random);
  SystemLog log(random, seed);
  const char* const line_end = shape == "text" || shape == "log" ? "\n" : "\r\n";
  std::uint64_t written = 0;
  std::string line;
  for (long number = 1;; ++number) {
    const bool rare = random.below(2000) == 0;
    const bool common = random.below(10) == 0;
    if (shape == "log") {
      line = log.next_line(rare && random.below(10) == 0, common);
    } else if (shape == "text") {
      line = text.next_line(rare, common);
    } else if (shape == "nodes") {
      line = node_line(random, rare, random.below(12) == 0, common);
    } else {
      line = random.below(10) < 6 ? record_line(random, number, rare, common)
                                  : prose_line(random, rare, common);
    }
    line += line_end;
    if (written + line.size() > size) break;
    std::fwrite(line.data(), 1, line.size(), out);
    written += line.size();
  }
  // Fill up to the exact size with one last short line, so that sizes compare exactly.
  const std::string filler(static_cast<std::size_t>(size - written), '.');
  const std::size_t end_size = std::string(line_end).size();
  if (!filler.empty()) {
    std::string last = filler.size() >= end_size ? filler.substr(end_size) + line_end : filler;
    std::fwrite(last.data(), 1, last.size(), out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
