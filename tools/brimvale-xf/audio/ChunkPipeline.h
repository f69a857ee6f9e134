#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace cli {

// Indices of chunks waiting for a stage of RunChunks; closed: nothing more will come.
class ChunkQueue {
 public:
  void Push(std::size_t chunk) {
    {
      const std::lock_guard lock(mutex_);
      waiting_.push_back(chunk);
    }
    ready_.notify_one();
  }
  void Close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }
  // The next chunk, or false once closed and empty. `wait` runs every few milliseconds
  // while nothing is there.
  template <class Wait>
  bool Pop(std::size_t& chunk, Wait wait) {
    std::unique_lock lock(mutex_);
    while (waiting_.empty() && !closed_) {
      ready_.wait_for(lock, std::chrono::milliseconds(10));
      if (waiting_.empty() && !closed_) {
        lock.unlock();
        wait();
        lock.lock();
      }
    }
    if (waiting_.empty()) return false;
    chunk = waiting_.front();
    waiting_.pop_front();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::size_t> waiting_;
  bool closed_ = false;
};

// A stream worked through a chunk at a time in three stages, each chunk through all three in
// order: `fill` reads it (false at the end: that chunk goes no further), `work` filters it,
// `drain` writes it. Threaded, each stage has a thread of its own (work the calling one)
// and up to chunks.size() chunks are in flight, so that the reading, the work and the
// writing (and the disk's write-back the writing waits for) overlap; otherwise the stages
// run one after the other in the calling thread, as a plain loop would.
//
// Failures come out as the plain loop would meet them: the first in the order fill 0, work
// 0, drain 0, fill 1, ..., once every stage before it has finished. `poll` runs in the
// calling thread after each chunk's work, and every few milliseconds while it waits; what
// it throws (an interruption) ends the run at once. Every thread has ended when Run returns
// or throws.
template <class Chunk, class Fill, class Work, class Drain, class Poll>
void RunChunks(std::vector<Chunk>& chunks, bool threaded, Fill fill, Work work, Drain drain,
               Poll poll) {
  if (!threaded) {
    Chunk& chunk = chunks.front();
    while (true) {
      const bool more = fill(chunk);
      poll();
      if (!more) return;
      work(chunk);
      drain(chunk);
      poll();
    }
  }

  ChunkQueue empty, filled, worked;
  std::exception_ptr readError, writeError;  // read once their thread has ended
  std::atomic<bool> writeFailed = false;
  std::atomic<bool> readMore = true, writeMore = true;  // false: stop after this chunk
  const auto nothing = [] {};
  for (std::size_t i = 0; i < chunks.size(); ++i) empty.Push(i);
  // The end of the stream, or the chunk fill failed on: passed on in place of a chunk.
  constexpr std::size_t end = static_cast<std::size_t>(-1);

  std::jthread reader([&] {
    std::size_t chunk = 0;
    while (readMore && empty.Pop(chunk, nothing)) {
      bool more = false;
      try {
        more = fill(chunks[chunk]);
      } catch (...) {
        readError = std::current_exception();
      }
      filled.Push(more ? chunk : end);
      if (!more) break;
    }
    filled.Close();
  });
  std::jthread writer([&] {
    std::size_t chunk = 0;
    while (writeMore && worked.Pop(chunk, nothing)) {
      try {
        drain(chunks[chunk]);
      } catch (...) {
        writeError = std::current_exception();
        writeFailed = true;
        break;
      }
      empty.Push(chunk);
    }
    readMore = false;  // the reader stops after the chunk it is filling
    empty.Close();
  });
  // Waits for both threads: the reader stops after the chunk it is filling; the writer once
  // it has written what it was given, unless it failed or `now`, when it stops after the
  // chunk it is writing.
  const auto finish = [&](bool now) {
    readMore = false;
    if (now) writeMore = false;
    empty.Close();
    worked.Close();
    if (reader.joinable()) reader.join();
    if (writer.joinable()) writer.join();
  };
  struct Joined {  // on the way out of an interruption: stop at once
    decltype(finish)& stop;
    ~Joined() { stop(true); }
  } joined{finish};

  std::size_t chunk = 0;
  while (filled.Pop(chunk, poll)) {
    poll();
    if (writeFailed || chunk == end) break;
    try {
      work(chunks[chunk]);
    } catch (...) {
      finish(false);
      if (writeError) std::rethrow_exception(writeError);
      throw;
    }
    worked.Push(chunk);
    poll();
  }
  finish(false);
  if (writeError) std::rethrow_exception(writeError);
  if (readError) std::rethrow_exception(readError);
}

}  // namespace cli
