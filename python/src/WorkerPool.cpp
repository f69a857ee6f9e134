#include "WorkerPool.h"

#include <algorithm>

namespace pyhost {

WorkerPool& WorkerPool::Shared() {
  // Never destroyed: its threads may still be waiting when the interpreter unloads the
  // extension at exit, and joining them there could wait on a lock the exit holds.
  static WorkerPool* pool = new WorkerPool;
  return *pool;
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

std::shared_ptr<WorkerPool::Batch> WorkerPool::Start(std::size_t count, unsigned threads,
                                                     std::function<void(std::size_t)> task) {
  auto batch = std::make_shared<Batch>();
  batch->task_ = std::move(task);
  batch->count_ = count;
  const auto used =
      static_cast<unsigned>(std::min<std::size_t>({count, std::max(1u, threads), MaxThreads}));
  {
    std::lock_guard lock(mutex_);
    while (threads_.size() < used) threads_.emplace_back(&WorkerPool::Work, this);
    for (unsigned t = 0; t < used; ++t) tickets_.push_back(batch);
  }
  wake_.notify_all();
  return batch;
}

void WorkerPool::Work() {
  for (;;) {
    std::shared_ptr<Batch> batch;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return closing_ || !tickets_.empty(); });
      if (closing_) return;
      batch = std::move(tickets_.front());
      tickets_.pop_front();
    }
    batch->RunTasks();
  }
}

void WorkerPool::Batch::RunTasks() {
  for (;;) {
    std::size_t index = 0;
    {
      std::lock_guard lock(mutex_);
      if (next_ >= count_) return;
      index = next_++;
      if (stopped_) {
        if (++finished_ == count_) done_.notify_all();
        continue;
      }
    }
    std::exception_ptr error;
    try {
      task_(index);
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    if (error && !error_) error_ = error;
    if (++finished_ == count_) done_.notify_all();
  }
}

void WorkerPool::Batch::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
}

bool WorkerPool::Batch::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!done_.wait_for(lock, timeout, [&] { return finished_ == count_; })) return false;
  if (error_) std::rethrow_exception(error_);
  return true;
}

}  // namespace pyhost
