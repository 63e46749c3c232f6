#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frame/block_decider.h"
#include "platform/files_ahead.h"
#include "platform/path_listing.h"
#include "search/totals.h"

namespace quarl {

class DosTextReader;
class DosTextWriter;

// The files of a run over several files (a folder, a wildcard path), one after the other as the
// listing gives them, and for the display a count of them that runs ahead of the listing.
class InputFiles {
 public:
  // What comes next.
  struct Next {
    enum class Kind : unsigned char {
      file,         // a file open for reading, to be scanned
      passed_over,  // a binary file, or the file the run writes: counted, not to be scanned
      failed,       // a file that could not be opened, or a folder that could not be looked into
      ended,        // no more files
    };
    Kind kind = Kind::ended;
    std::string_view name;  // the file's or the failed path's, valid until the next call
    int error = 0;          // the errno of a failure
  };

  // value: the /I value as typed (see names_several_files); counts_ahead: the files listed are
  // counted ahead of the listing, a few at each file, for "of" in the file line.
  InputFiles(std::string_view value, bool counts_ahead);
  InputFiles(const InputFiles&) = delete;
  InputFiles& operator=(const InputFiles&) = delete;

  // The listing's first path, taken before any file is opened or written: false when the value
  // stands for no file at all (nothing matched, an empty folder). Throws std::bad_alloc when the
  // memory ran out.
  bool start();

  // Opens the next file listed into input. A file that is the one the run writes (by its
  // identity: the output, append or capture file open in written), whose first block holds a
  // NUL before any Ctrl-Z (a binary file), or that is no longer a regular file (a FIFO made in
  // its place, which is not waited for), is passed over: counted in run_totals and given as
  // such, so that the caller may take keys between such files. Stops at each failure, for the
  // caller to report and count. Takes memory between files only: when that runs out, the listing
  // ends there (ran_out_of_memory tells).
  Next open_next(DosTextReader& input, const DosTextWriter& written, RunTotals& run_totals);
  bool ran_out_of_memory() const { return out_of_memory_; }
  // The readers decide the lines of the files they read whole with this search from now on, when
  // it is another than the one they had (or has had its sieves chosen since): the scan takes
  // their notes while the search they name is in force.
  void decide_with(const Search& in_force, bool fitted);

  // The files opened ahead of their turn so far are opened again at it: someone may have changed
  // them while the run waited for a key.
  void forget_opened() {
    if (ahead_) ahead_->forget_opened();
  }

  // The value as typed.
  std::string_view value() const { return value_; }
  // The number of the file opened last among the files listed, from 1.
  std::int64_t number() const { return listed_; }
  // How many files the value stands for, once the count has run to its end; 0 before.
  std::int64_t count() const;

 private:
  Next open_listed(DosTextReader& input, const DosTextWriter& written, RunTotals& run_totals);
  Next take_ahead(DosTextReader& input, const DosTextWriter& written, RunTotals& run_totals);
  Next open_here(DosTextReader& input, const DosTextWriter& written, RunTotals& run_totals);
  Next passed_over(RunTotals& run_totals);
  static ListedPath next_of(PathListing& listing);
  ListedPath take_path();
  void start_ahead();
  void count_ahead();
  static bool is_binary(DosTextReader& input);

  std::string value_;
  PathListing listing_;   // the readers' once they are started (ahead_)
  BlockDecider decider_;  // the readers' work: made before them, ended after them
  const Search* published_ = nullptr;
  bool published_fitted_ = false;
  std::optional<FilesAhead> ahead_;
  bool ended_ = false;               // the readers gave the listing's end
  bool starts_ahead_ = false;        // the first path is taken: the readers start at the next
  std::optional<ListedPath> first_;  // taken by start(), not yet given
  std::string name_;                 // of the path given last
  std::int64_t listed_ = 0;          // files the listing gave so far
  std::optional<PathListing> counting_;
  std::int64_t counted_ = 0;
  bool count_known_ = false;
  bool out_of_memory_ = false;
};

}  // namespace quarl
