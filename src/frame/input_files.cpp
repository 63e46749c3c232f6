#include "frame/input_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/dos_text_reader.h"
#include "platform/dos_text_writer.h"
#include "platform/read_ahead_policy.h"

namespace quarl {
namespace {

// The paths the count takes at each file: it runs this many times faster than the listing, so
// that "of" shows early in a big tree, while a tree of small files pays little for it.
constexpr int counted_per_file = 8;

constexpr char ctrl_z = 26;

bool is_the_written_file(const DosTextReader& input, const DosTextWriter& written) {
  return written.is_open() && input.device() == written.device() &&
         input.inode() == written.inode();
}

}  // namespace

InputFiles::InputFiles(std::string_view value, bool counts_ahead) : value_(value), listing_(value) {
  if (counts_ahead) counting_.emplace(value);
}

// A folder that could not be read for want of memory (ENOMEM) is no folder that cannot be read:
// the memory ran out.
ListedPath InputFiles::next_of(PathListing& listing) {
  const ListedPath path = listing.next();
  if (path.kind == ListedPath::Kind::unreadable && path.error == ENOMEM) throw std::bad_alloc();
  return path;
}

bool InputFiles::start() {
  first_ = next_of(listing_);
  return first_->kind != ListedPath::Kind::none;
}

ListedPath InputFiles::take_path() {
  if (!first_) return next_of(listing_);
  const ListedPath first = *first_;
  first_.reset();
  return first;
}

// Once the first file is read (the search the readers decide with is made then, its sieve chosen
// for the first file's bytes), readers open the later files ahead of their turn, where the
// process has processors for them.
void InputFiles::start_ahead() {
  const int processors = usable_processors();
  const std::optional<FilesAhead::Shape> shape = files_ahead_shape(processors);
  if (!shape) return;
  ahead_.emplace(listing_, *shape, processors);
  // A copy of the search for each reader and for the scan, which opens files too.
  BlockWork* const work = decider_.make_room_for(shape->readers + 1) ? &decider_ : nullptr;
  if (!ahead_->start(work)) ahead_.reset();
}

void InputFiles::decide_with(const Search& in_force, bool fitted) {
  if (published_ == &in_force && published_fitted_ == fitted) return;
  published_ = &in_force;
  published_fitted_ = fitted;
  decider_.publish(
      PublishedSearch{in_force, in_force.units().kind == SearchKind::exclusion_only, &in_force});
}

std::int64_t InputFiles::count() const {
  return count_known_ ? std::max(counted_, listed_) : 0;
}

// The count is only shown: should its listing run out of memory, it stays unknown, and the run
// goes on without it.
void InputFiles::count_ahead() {
  if (!counting_) return;
  try {
    for (int step = 0; step < counted_per_file; ++step) {
      const ListedPath path = next_of(*counting_);
      if (path.kind == ListedPath::Kind::file) {
        ++counted_;
      } else if (path.kind != ListedPath::Kind::unreadable) {
        count_known_ = true;
        counting_.reset();  // what it holds of the tree is no longer needed
        return;
      }
    }
  } catch (const std::bad_alloc&) {
    counting_.reset();
  }
}

// A NUL byte in the first block, before a Ctrl-Z (after which nothing is read), tells a binary
// file, as other searchers tell one.
bool InputFiles::is_binary(DosTextReader& input) {
  const std::string_view block = input.buffered();
  const void* nul = std::memchr(block.data(), '\0', block.size());
  if (nul == nullptr) return false;
  const auto before = static_cast<std::size_t>(static_cast<const char*>(nul) - block.data());
  return std::memchr(block.data(), ctrl_z, before) == nullptr;
}

InputFiles::Next InputFiles::open_next(DosTextReader& input, const DosTextWriter& written,
                                       RunTotals& run_totals) {
  if (out_of_memory_) return {Next::Kind::ended, {}, 0};
  try {
    return open_listed(input, written, run_totals);
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
    input.close();
    return {Next::Kind::ended, {}, 0};
  }
}

InputFiles::Next InputFiles::open_listed(DosTextReader& input, const DosTextWriter& written,
                                         RunTotals& run_totals) {
  if (ended_) return {Next::Kind::ended, {}, 0};
  if (starts_ahead_) {
    starts_ahead_ = false;
    start_ahead();
  }
  if (ahead_) return take_ahead(input, written, run_totals);
  const bool first = first_.has_value();
  const ListedPath path = take_path();
  if (path.kind == ListedPath::Kind::end || path.kind == ListedPath::Kind::none) {
    input.close();
    return {Next::Kind::ended, {}, 0};
  }
  name_.assign(path.path);
  starts_ahead_ = first;
  if (path.kind == ListedPath::Kind::unreadable) return {Next::Kind::failed, name_, path.error};
  ++listed_;
  count_ahead();
  return open_here(input, written, run_totals);
}

// The next path as the readers left it. A file opened before the run last waited for a key is
// opened again, as it may have changed meanwhile, and so is a path that was no regular file when
// opened.
InputFiles::Next InputFiles::take_ahead(DosTextReader& input, const DosTextWriter& written,
                                        RunTotals& run_totals) {
  FileAhead& file = ahead_->take();
  switch (file.kind) {
    case FileAhead::Kind::ended:
      ended_ = true;
      input.close();
      return {Next::Kind::ended, {}, 0};
    case FileAhead::Kind::out_of_memory:
      ended_ = true;
      throw std::bad_alloc();
    case FileAhead::Kind::unreadable:
      name_.assign(file.path);
      return {Next::Kind::failed, name_, file.error};
    case FileAhead::Kind::file:
    case FileAhead::Kind::failed:
    case FileAhead::Kind::open_here:
      break;
  }
  name_.assign(file.path);
  ++listed_;
  count_ahead();
  if (file.kind == FileAhead::Kind::open_here || file.opened_in != ahead_->forgotten())
    return open_here(input, written, run_totals);
  if (file.kind == FileAhead::Kind::failed) return {Next::Kind::failed, name_, file.error};
  if (file.binary) {
    input.close();
    return passed_over(run_totals);
  }
  input.take_file_ahead(file);
  if (is_the_written_file(input, written) ||
      (!file.first_block_read && !file.decompressed && is_binary(input)))
    return passed_over(run_totals);
  return {Next::Kind::file, name_, 0};
}

// Opens the file named last here, as the scan's turn for it comes: only while it is a regular
// file (one that is not is passed over).
InputFiles::Next InputFiles::open_here(DosTextReader& input, const DosTextWriter& written,
                                       RunTotals& run_totals) {
  errno = 0;
  const DosTextReader::RegularOpen opened = input.open_regular(name_.c_str());
  if (opened == DosTextReader::RegularOpen::failed) {
    const int error = errno != 0 ? errno : EIO;
    if (error == ENOMEM) throw std::bad_alloc();
    return {Next::Kind::failed, name_, error};
  }
  if (opened == DosTextReader::RegularOpen::not_regular || is_the_written_file(input, written) ||
      is_binary(input))
    return passed_over(run_totals);
  return {Next::Kind::file, name_, 0};
}

InputFiles::Next InputFiles::passed_over(RunTotals& run_totals) {
  ++run_totals.passed_over;
  return {Next::Kind::passed_over, name_, 0};
}

}  // namespace quarl
