#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pyhost {

// Worker threads started on first use and kept for the life of the process, so that a
// call spends nothing on starting and joining threads. A call hands over a count of tasks
// and the number of threads they may run on; the threads take the next task number as
// they become free, so a thread that the system slows down holds up no other.
class WorkerPool {
 public:
  // The pool every filter shares; a child of fork() starts one of its own.
  static WorkerPool& Shared();

  // A batch of tasks in progress; Wait() for it before anything task reads goes away.
  class Batch {
   public:
    // Blocks until every task has run or been skipped after Stop(), at most for the
    // given time; returns whether they all have. Rethrows the first exception a task
    // threw once all are done.
    bool WaitFor(std::chrono::milliseconds timeout);
    // Tasks not yet started are skipped.
    void Stop();

   private:
    friend class WorkerPool;
    void RunTasks();

    std::function<void(std::size_t)> task_;
    std::size_t count_ = 0;
    std::size_t next_ = 0;      // the next task number handed out
    std::size_t finished_ = 0;  // tasks run or skipped
    bool stopped_ = false;
    std::exception_ptr error_;
    std::mutex mutex_;
    std::condition_variable done_;
  };

  // Starts task(0) … task(count - 1) on at most threads of the pool (1 or more; the pool
  // grows to that many threads, up to MaxThreads).
  std::shared_ptr<Batch> Start(std::size_t count, unsigned threads,
                               std::function<void(std::size_t)> task);

  static constexpr unsigned MaxThreads = 256;

  ~WorkerPool();

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  // One entry per thread a batch may use: a thread takes an entry and runs tasks of its
  // batch until none is left.
  std::deque<std::shared_ptr<Batch>> tickets_;
  std::vector<std::thread> threads_;
  bool closing_ = false;
};

}  // namespace pyhost
