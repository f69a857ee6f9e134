#include "WorkerPool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>

namespace pyhost {

namespace {

// Never destroyed: its threads may still be waiting when the interpreter unloads the
// extension at exit, and joining them there could wait on a lock the exit holds.
std::atomic<WorkerPool*> shared{nullptr};

// A child of fork() has none of its parent's threads, and the pool's lock may have been
// held by one of them: the child starts a pool of its own, leaving the parent's copy
// untouched (and unfreed: destroying it would join threads that do not exist).
void ForgetPoolInChild() {
  shared.store(nullptr);
}

}  // namespace

WorkerPool& WorkerPool::Shared() {
  static const bool registered = pthread_atfork(nullptr, nullptr, ForgetPoolInChild) == 0;
  (void)registered;
  WorkerPool* pool = shared.load();
  if (pool == nullptr) {
    auto* made = new WorkerPool;
    // Two threads may both make one; the second to finish drops its own.
    if (shared.compare_exchange_strong(pool, made)) {
      pool = made;
    } else {
      delete made;
    }
  }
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
