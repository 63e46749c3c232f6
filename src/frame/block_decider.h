#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/read_ahead.h"
#include "search/search.h"

namespace quarl {

// The search that the readers of a big file decide its plain lines with, as the scan last
// published it, and its identity, which the notes carry: a block's notes are the scan's to use
// only while the search they name is the one in force (after a C or W key has swapped in
// another, the scan reads the blocks noted before by itself).
struct PublishedSearch {
  Search search;
  bool exclusion_only = false;
  const void* identity = nullptr;  // of the search in force that search is a copy of; not null
  bool bells_wanted = false;       // the records are looked through for bells (BlockNotes)
};

// What the readers of a big file do with each block besides reading it: they sift it for the
// search's sieve, decide its plain lines where they stand (as the fast path would), and leave
// in its notes the accepted ones with their records (CR LF), up to the first line they cannot
// decide (one that is not plain, that holds a NUL, or that crosses into a block the reader has
// not read), or as far as the notes have room. Each reader decides with a copy of the search
// of its own, taken when the scan publishes another.
class BlockDecider final : public BlockWork {
 public:
  BlockDecider() = default;
  ~BlockDecider() override;
  BlockDecider(const BlockDecider&) = delete;
  BlockDecider& operator=(const BlockDecider&) = delete;

  // Takes the readers' copies; false when their memory cannot be had (the scan then reads
  // alone). Allocates with malloc, which leaves the memory kept for running out alone.
  bool make_room_for(std::size_t readers);
  // The readers decide the blocks they begin from now on with this search.
  void publish(const PublishedSearch& published);

  void work(std::size_t reader, const ReadBlock& block, BlockNotes& notes) override;

 private:
  struct Copy {
    PublishedSearch published;
    std::uint64_t version = 0;
  };
  const Copy& copy_for(std::size_t reader);
  void free_copies();

  Copy* copies_ = nullptr;
  std::size_t readers_ = 0;
  std::mutex mutex_;
  PublishedSearch published_;              // under mutex_
  std::atomic<std::uint64_t> version_{0};  // of published_, counted up at each publish
};

// The notes of one block made with a search: the decision of its plain lines, as described
// for BlockDecider. For the readers and for tests.
void decide_block(const PublishedSearch& published, const ReadBlock& block, BlockNotes& notes);

}  // namespace quarl
