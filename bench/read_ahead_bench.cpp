// Ways of reading a cached file while the bytes are worked through (one memchr pass over each
// block, about as fast as the scan's sieve goes, or the lines noted as the readers note them):
// one thread's read into one buffer, the read-ahead ring with 1 to 12 reader threads (each
// passing over the blocks it reads in a buffer of its own) in rings of 14 and 20 slots, blocks
// of 256 KiB and 1 MiB; mapped windows of the file, touched page by page or populated when
// mapped, and windows that a helper thread maps and populates ahead of the one who counts; and
// what the ring itself costs a block. The file is in a folder on disk ($QUARL_BENCH_DIR, else
// /var/tmp), settled in the page cache as after a read from disk.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_text_reader.h"
#include "platform/page_buffer.h"
#include "platform/read_ahead.h"

namespace {

constexpr std::size_t file_size = 256u << 20;
constexpr std::size_t block = quarl::DosTextReader::block_size;

// Where the file is: $QUARL_BENCH_DIR, else /var/tmp, a folder on disk on most systems (a file
// users search has been read from disk; /dev/shm holds its pages otherwise, and reading it is
// then measured in a state no user's file is in).
std::string bench_folder() {
  const char* dir = std::getenv("QUARL_BENCH_DIR");
  return dir != nullptr && *dir != '\0' ? dir : "/var/tmp";
}

// Leaves the file's pages in the cache as after a read from disk: written back, dropped, then
// read once (the cache then holds them in large folios, as it does a file read from disk).
void settle_in_cache(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fdatasync(fd);
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  quarl::PageBuffer buffer = quarl::make_page_buffer(block);
  while (::read(fd, buffer.get(), block) > 0) {
  }
  ::close(fd);
}

// A 256 MiB file of 70-byte lines, settled in the page cache once per run of the benchmarks.
const std::string& cached_file() {
  static const std::string path = [] {
    std::string name = bench_folder() + "/quarl-read-ahead-bench.txt";
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || static_cast<std::size_t>(st.st_size) != file_size) {
      std::string line(68, 'x');
      line += "\r\n";
      std::FILE* out = std::fopen(name.c_str(), "wb");
      for (std::size_t written = 0; out != nullptr && written < file_size; written += line.size())
        std::fwrite(line.data(), 1, std::min(line.size(), file_size - written), out);
      if (out != nullptr) std::fclose(out);
    }
    settle_in_cache(name);
    return name;
  }();
  return path;
}

// The consumer's work on a block: one pass over its bytes as fast as the C library's vector
// code looks for a byte (one the file does not hold), about the speed of the scan's sieve.
std::int64_t line_ends(const char* bytes, std::size_t size) {
  return std::memchr(bytes, 1, size) == nullptr ? 1 : 0;
}

void BM_OneThreadRead(benchmark::State& state) {
  const int fd = ::open(cached_file().c_str(), O_RDONLY);
  quarl::PageBuffer buffer = quarl::make_page_buffer(block);
  std::int64_t lines = 0;
  for (auto _ : state) {
    ::lseek(fd, 0, SEEK_SET);
    ssize_t got;
    while ((got = ::read(fd, buffer.get(), block)) > 0)
      lines += line_ends(buffer.get(), static_cast<std::size_t>(got));
  }
  benchmark::DoNotOptimize(lines);
  ::close(fd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}
BENCHMARK(BM_OneThreadRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a reader does with each block in the ring's benchmarks: one pass over its bytes, its
// notes standing for nothing.
class PassOverTheBytes : public quarl::BlockWork {
 public:
  void work(std::size_t, const quarl::ReadBlock& b, quarl::BlockNotes& notes) override {
    benchmark::DoNotOptimize(line_ends(b.bytes, b.size));
    notes.begin(this, 0);
  }
};

// Takes the notes of every block but the first (which the scan reads itself).
std::int64_t take_every_block(quarl::ReadAhead& ahead, quarl::BlockWork& work) {
  std::int64_t taken = 0;
  ahead.read_from(1, work);
  for (std::uint64_t index = 1;; ++index) {
    const quarl::ReadAhead::Taken t = ahead.take(index);
    if (t.notes == nullptr) break;
    ++taken;
    if (t.came_short) break;
  }
  return taken;
}

int processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Arguments: reader threads, slots in the ring, block size in KiB; each reader passes over its
// block's bytes once, as a reader that sifts for a rare unit does, and the taker takes the notes.
void BM_ReadAheadRing(benchmark::State& state) {
  const int fd = ::open(cached_file().c_str(), O_RDONLY);
  quarl::ReadAhead::Shape shape;
  shape.readers = static_cast<std::size_t>(state.range(0));
  shape.slots = static_cast<std::size_t>(state.range(1));
  shape.block_size = static_cast<std::size_t>(state.range(2)) * 1024;
  quarl::ReadAhead ahead(shape, processors());
  PassOverTheBytes work;
  std::int64_t blocks = 0;
  for (auto _ : state) {
    ahead.start(fd);
    blocks += take_every_block(ahead, work);
    ahead.finish();
  }
  benchmark::DoNotOptimize(blocks);
  ::close(fd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}
BENCHMARK(BM_ReadAheadRing)
    ->ArgsProduct({{1, 2, 3, 4, 6, 8, 12}, {14, 20}, {256, 1024}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What the ring itself costs a block: its reads return at once and touch no byte, and the work
// does nothing, so that only the claiming, taking, giving back and waking are timed. Arguments:
// reader threads, slots in the ring.
constexpr std::uint64_t pretended_size = 1ull << 30;
constexpr std::size_t pretended_block = 64 * 1024;

ssize_t pretend_to_read(int, void*, std::size_t bytes, off_t offset) {
  const std::uint64_t left = pretended_size - std::min<std::uint64_t>(offset, pretended_size);
  return static_cast<ssize_t>(std::min<std::uint64_t>(bytes, left));
}

class NoWork : public quarl::BlockWork {
 public:
  void work(std::size_t, const quarl::ReadBlock&, quarl::BlockNotes& notes) override {
    notes.begin(this, 0);
  }
};

void BM_RingPerBlock(benchmark::State& state) {
  quarl::ReadAhead::Shape shape;
  shape.readers = static_cast<std::size_t>(state.range(0));
  shape.slots = static_cast<std::size_t>(state.range(1));
  shape.block_size = pretended_block;
  quarl::ReadAhead ahead(shape, processors(), &pretend_to_read);
  NoWork work;
  std::int64_t blocks = 0;
  for (auto _ : state) {
    ahead.start(0);
    blocks += take_every_block(ahead, work);
    ahead.finish();
  }
  benchmark::DoNotOptimize(blocks);
  state.SetItemsProcessed(blocks);
}
BENCHMARK(BM_RingPerBlock)
    ->ArgsProduct({{1, 3, 8}, {14}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Argument: 1 to populate each window when it is mapped, 0 to take its pages' faults.
void BM_MappedWindows(benchmark::State& state) {
  constexpr std::size_t window = 4u << 20;
  const int fd = ::open(cached_file().c_str(), O_RDONLY);
  const int flags = MAP_PRIVATE | (state.range(0) ? MAP_POPULATE : 0);
  std::int64_t lines = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < file_size; at += window) {
      const std::size_t size = std::min(window, file_size - at);
      void* map = ::mmap(nullptr, size, PROT_READ, flags, fd, static_cast<off_t>(at));
      if (map == MAP_FAILED) {
        state.SkipWithError("mmap failed");
        break;
      }
      lines += line_ends(static_cast<const char*>(map), size);
      ::munmap(map, size);
    }
  }
  benchmark::DoNotOptimize(lines);
  ::close(fd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}
BENCHMARK(BM_MappedWindows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: windows mapped ahead. One helper maps and populates the windows; the counting
// thread takes them in order and unmaps them.
void BM_MappedWindowsAhead(benchmark::State& state) {
  constexpr std::size_t window = 4u << 20;
  const std::size_t ahead = static_cast<std::size_t>(state.range(0));
  const int fd = ::open(cached_file().c_str(), O_RDONLY);
  std::int64_t lines = 0;
  for (auto _ : state) {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<void*> mapped;
    std::thread helper([&] {
      for (std::size_t at = 0; at < file_size; at += window) {
        void* map = ::mmap(nullptr, window, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd,
                           static_cast<off_t>(at));
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return mapped.size() < ahead; });
        mapped.push_back(map);
        changed.notify_all();
      }
    });
    for (std::size_t at = 0; at < file_size; at += window) {
      void* map;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return !mapped.empty(); });
        map = mapped.front();
        mapped.pop_front();
        changed.notify_all();
      }
      lines += line_ends(static_cast<const char*>(map), window);
      ::munmap(map, window);
    }
    helper.join();
  }
  benchmark::DoNotOptimize(lines);
  ::close(fd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}
BENCHMARK(BM_MappedWindowsAhead)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The counting alone, on one block in memory: what the consumer costs without any reading.
void BM_CountingAlone(benchmark::State& state) {
  quarl::PageBuffer buffer = quarl::make_page_buffer(block);
  std::memset(buffer.get(), 'x', block);
  std::int64_t lines = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < file_size; at += block) {
      benchmark::DoNotOptimize(buffer.get());
      benchmark::ClobberMemory();
      lines += line_ends(buffer.get(), block);
    }
  }
  benchmark::DoNotOptimize(lines);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}
BENCHMARK(BM_CountingAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
