// The records of a run over several files (a folder) held against a model that puts them
// together from runs over each file alone: the model lists the files it made itself (hidden ones
// and binaries left out, in the byte order of their paths), runs the program once per file, and
// joins those runs' parts by the rules of a run over several files. Date stamps and elapsed
// times are masked.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "display_support.h"
#include "run_support.h"

namespace quarl {
namespace {

using display_test::mask_elapsed;
using platform_test::escaped;
using platform_test::Random;
using run_test::InProcessRun;
using run_test::read_file;
using run_test::read_file_if_there;
using run_test::TempDir;
using run_test::write_file;

// The kind of file the runs write, and what stood in it before.
enum class Written { output, append_new, append_existing, capture_new, capture_existing, both };

struct SwitchSet {
  const char* name;
  Written written;
  std::vector<std::string> switches;  // besides /I and the written file's switch
};

const SwitchSet switch_sets[] = {
    {"Output", Written::output, {"/Scat"}},
    {"OutputNumbered", Written::output, {"/Scat", "/L"}},
    {"OutputTwoUnits", Written::output, {"/Scat", "/Sdog", "/W"}},
    {"OutputExclusionOnly", Written::output, {"/Ncat"}},
    {"OutputCaseSensitive", Written::output, {"/SCat", "/C", "/Ndog"}},
    {"AppendNew", Written::append_new, {"/Scat"}},
    {"AppendExisting", Written::append_existing, {"/Scat", "/L"}},
    {"CaptureNew", Written::capture_new, {"/Scat"}},
    {"CaptureExisting", Written::capture_existing, {"/S_cat"}},
    {"OutputAndAppend", Written::both, {"/Scat"}},
};

const std::string before = "\r\nwhat stood here before\r\n";

std::vector<std::string> written_switches(Written written, const std::string& name) {
  switch (written) {
    case Written::output:
      return {"/O" + name};
    case Written::append_new:
    case Written::append_existing:
      return {"/A" + name};
    case Written::capture_new:
    case Written::capture_existing:
      return {"/K"};
    case Written::both:
      return {"/O" + name, "/A" + name};
  }
  return {};
}

bool captures(Written written) {
  return written == Written::capture_new || written == Written::capture_existing;
}

std::string masked(const std::string& text) {
  static const std::regex date("QUARL [A-Z][a-z][a-z] [A-Z][a-z][a-z] [0-9]{2} [0-9:]{8} +[0-9]+");
  return mask_elapsed(std::regex_replace(text, date, "QUARL <date>"));
}

// The lines (each with its CR LF) that open a file a run creates: the banner's four, the
// appending header's three.
constexpr int banner_lines = 4;
constexpr int header_lines = 3;

int opening_lines(Written written) {
  switch (written) {
    case Written::output:
    case Written::capture_new:
    case Written::capture_existing:  // the single runs create theirs afresh
      return banner_lines;
    case Written::append_new:
    case Written::append_existing:
      return header_lines;
    case Written::both:
      return banner_lines + header_lines;
  }
  return 0;
}

// Splits text after its first `lines` CR LF line ends.
std::pair<std::string, std::string> split_after_lines(const std::string& text, int lines) {
  std::size_t at = 0;
  for (int i = 0; i < lines; ++i) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return {text, ""};
    at = end + 2;
  }
  return {text.substr(0, at), text.substr(at)};
}

std::string footer_matches(const std::string& body) {
  static const std::regex matches(" M=([0-9]+) ");
  std::smatch found;
  return std::regex_search(body, found, matches) ? found[1].str() : "";
}

// A made-up tree of files below "tree": their paths (from the run's folder) and bytes.
struct ModelFile {
  std::string path;
  std::string bytes;
  bool hidden = false;  // a name on the way begins with '.'
  bool binary = false;  // a NUL before any Ctrl-Z
};

std::string random_line(Random& random) {
  static const char* const words[] = {"cat", "Cat", "dog", "a_cat", "a cat", "bird", "catalog"};
  std::string line;
  const std::size_t count = random.below(4);
  for (std::size_t i = 0; i < count; ++i) {
    if (!line.empty()) line += ' ';
    line += words[random.below(std::size(words))];
  }
  return line;
}

ModelFile random_file(Random& random, const std::string& path, bool hidden) {
  ModelFile file{path, "", hidden, false};
  const std::size_t lines = random.below(6);
  for (std::size_t i = 0; i < lines; ++i)
    file.bytes += random_line(random) + (random.below(3) == 0 ? "\n" : "\r\n");
  switch (random.below(8)) {
    case 0:
      file.bytes += "cat without a line end";
      break;
    case 1:
      file.bytes += std::string("cat\0binary\r\n", 12);
      file.binary = true;
      break;
    case 2:
      // A NUL after a Ctrl-Z is never read: a text file.
      file.bytes += std::string("cat\x1a\0after\r\n", 13);
      break;
    default:
      break;
  }
  return file;
}

std::vector<ModelFile> random_tree(Random& random) {
  static const char* const folders[] = {"tree", "tree/sub", "tree/sub/deep", "tree/.hidden",
                                        "tree/Upper"};
  static const char* const names[] = {"a.txt", "b.log", "B.txt", "c", ".dot", "z-last"};
  std::vector<ModelFile> files;
  const std::size_t count = 1 + random.below(7);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string folder = folders[random.below(std::size(folders))];
    const std::string name = names[random.below(std::size(names))];
    const std::string path = folder + "/" + name;
    if (std::any_of(files.begin(), files.end(),
                    [&path](const ModelFile& file) { return file.path == path; }))
      continue;
    const bool hidden = folder.find("/.") != std::string::npos || name.front() == '.';
    files.push_back(random_file(random, path, hidden));
  }
  return files;
}

void make_tree(const std::string& dir, const std::vector<ModelFile>& files) {
  std::filesystem::create_directories(dir + "/tree");
  for (const ModelFile& file : files) {
    std::filesystem::create_directories(std::filesystem::path(dir + "/" + file.path).parent_path());
    write_file(dir + "/" + file.path, file.bytes);
  }
}

// True when the tree holds a file that is listed, binary or not: else the value stands for no
// file, as a missing input.
bool lists_any(const std::vector<ModelFile>& files) {
  return std::any_of(files.begin(), files.end(),
                     [](const ModelFile& file) { return !file.hidden; });
}

// What a run that found no file to list leaves in its written file: only a capture file is
// opened before the input, and keeps its opening.
std::string model_of_no_file(Written written, const std::string& new_capture_opening) {
  switch (written) {
    case Written::append_existing:
      return before;
    case Written::capture_existing:
      return before + "\r\n** [Appending] ** QUARL <date>\r\n\r\n";
    case Written::capture_new:
      return new_capture_opening;
    default:
      return "";
  }
}

// The files the model reads, in the order of their paths' bytes.
std::vector<std::string> model_listing(const std::vector<ModelFile>& files) {
  std::vector<std::string> paths;
  for (const ModelFile& file : files)
    if (!file.hidden && !file.binary) paths.push_back(file.path);
  std::sort(paths.begin(), paths.end());
  return paths;
}

int run_in(const std::string& dir, const std::vector<std::string>& args, bool quiet) {
  InProcessRun run;
  std::vector<std::string> all = args;
  if (quiet) all.push_back("/Q");
  return run.run(all, dir);
}

// What a run over the one input `input` alone writes into a fresh file of the kind of the set,
// in its own folder, where "tree" leads to the same files.
std::string single_run(const std::string& dir, const SwitchSet& set, const std::string& input,
                       bool quiet) {
  std::filesystem::remove(dir + "/single");
  std::filesystem::remove(dir + "/quarl.cap");
  std::vector<std::string> args = set.switches;
  args.push_back("/I" + input);
  for (const std::string& written : written_switches(set.written, "single"))
    args.push_back(written);
  EXPECT_EQ(run_in(dir, args, quiet), 0) << input;
  return masked(read_file(dir + (captures(set.written) ? "/quarl.cap" : "/single")));
}

// The model: what the run over "tree" leaves in its written file, put together from the runs
// over each file alone. The first part to be written follows the file's opening (a new file's,
// or the appending header of one that existed); each later one, an appending header of its own.
// A file without an accepted line writes nothing, but the last one read when none wrote; without
// any file read, the footer of a run over nothing, named by the value.
std::string model_file(const std::string& single_dir, const SwitchSet& set,
                       const std::vector<ModelFile>& files, bool quiet) {
  const std::string header = "\r\n** [Appending] ** QUARL <date>\r\n\r\n";
  const bool existing =
      set.written == Written::append_existing || set.written == Written::capture_existing;
  const auto opening_of = [&](const std::string& single_opening) {
    return existing ? before + header : single_opening;
  };
  std::optional<std::string> opening;
  std::vector<std::string> bodies;
  std::string last_body;
  for (const std::string& path : model_listing(files)) {
    const auto [single_opening, body] =
        split_after_lines(single_run(single_dir, set, path, quiet), opening_lines(set.written));
    if (!opening) opening = opening_of(single_opening);
    if (footer_matches(body) != "0") bodies.push_back(body);
    last_body = body;
  }
  if (!opening) {
    const auto [single_opening, body] = split_after_lines(
        single_run(single_dir, set, "/dev/null", quiet), opening_lines(set.written));
    std::string renamed = body;
    renamed.replace(renamed.find("I=/dev/null"), 11, "I=tree");
    return opening_of(single_opening) + renamed;
  }
  if (bodies.empty()) bodies.push_back(last_body);
  std::string expected = *opening;
  for (std::size_t i = 0; i < bodies.size(); ++i)
    expected += (i == 0 ? "" : header) + bodies[i];
  return expected;
}

std::string describe(const std::vector<ModelFile>& files) {
  std::string text;
  for (const ModelFile& file : files)
    text += file.path + ": \"" + escaped(file.bytes) + "\"\n";
  return text;
}

class SeveralFilesRecords : public ::testing::TestWithParam<SwitchSet> {};

TEST_P(SeveralFilesRecords, AreThoseOfRunsOverEachFileJoined) {
  const SwitchSet& set = GetParam();
  Random random(0x5eed0000 + static_cast<std::uint64_t>(&set - switch_sets));
  for (int round = 0; round < 24; ++round) {
    TempDir dir;
    TempDir single_dir;
    const std::vector<ModelFile> files = random_tree(random);
    make_tree(dir.path(), files);
    std::filesystem::create_directory_symlink(dir.path() + "/tree", single_dir.path() + "/tree");
    const std::string written_name = captures(set.written) ? "quarl.cap" : "out";
    if (set.written == Written::append_existing || set.written == Written::capture_existing)
      write_file(dir.file(written_name), before);
    const bool quiet = random.below(2) == 0;

    std::vector<std::string> args = set.switches;
    args.push_back("/Itree");
    for (const std::string& written : written_switches(set.written, "out"))
      args.push_back(written);
    const int code = run_in(dir.path(), args, quiet);
    const std::string got = masked(read_file_if_there(dir.file(written_name)));
    const std::string new_capture_opening =
        split_after_lines(single_run(single_dir.path(), set, "/dev/null", quiet), banner_lines)
            .first;
    EXPECT_EQ(code, lists_any(files) ? 0 : 5);
    const std::string expected = lists_any(files)
                                     ? model_file(single_dir.path(), set, files, quiet)
                                     : model_of_no_file(set.written, new_capture_opening);
    EXPECT_EQ(escaped(got), escaped(expected))
        << "round " << round << (quiet ? " quiet" : " display") << "\n"
        << describe(files);
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, SeveralFilesRecords, ::testing::ValuesIn(switch_sets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarl
