/*
 * Hands control values to a measuring thread and its results back, all under one mutex. Request
 * fills pending_ and wakes Loop, which empties it and measures unlocked. The outcome waits in
 * finished_ until Take collects it or a newer one replaces it.
 */
#include "ResponseWorker.h"

namespace ui {

ResponseWorker::ResponseWorker(std::shared_ptr<const ResponseProbe> probe)
    : probe_(std::move(probe)), thread_([this] { Loop(); }) {}

ResponseWorker::~ResponseWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ResponseWorker::Request(const ControlValues& controls) {
  {
    std::lock_guard lock(mutex_);
    pending_ = controls;
  }
  wake_.notify_one();
}

std::optional<ResponseWorker::Result> ResponseWorker::Take() {
  std::lock_guard lock(mutex_);
  std::optional<Result> result = std::move(finished_);
  // A moved-from optional still holds a value, so without the reset the next Take would return an
  // emptied result.
  finished_.reset();
  return result;
}

void ResponseWorker::WaitIdle() {
  std::unique_lock lock(mutex_);
  // pending_ is already empty while its measurement runs, so busy_ has to be checked as well.
  idle_.wait(lock, [this] { return !busy_ && !pending_; });
}

uint64_t ResponseWorker::Started() {
  std::lock_guard lock(mutex_);
  return started_;
}

void ResponseWorker::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || pending_; });
    // Tested before pending_ is read, so a request not yet started is dropped on destruction.
    if (stopping_) return;
    const ControlValues controls = *pending_;
    pending_.reset();
    busy_ = true;
    ++started_;
    lock.unlock();
    std::shared_ptr<const MeasuredResponse> response;
    try {
      response = std::make_shared<const MeasuredResponse>(probe_->Measure(controls));
    } catch (const std::exception&) {
      // Nothing to draw for these values (the module made no instance or ran out of
      // memory); the window keeps the last curve.
    }
    lock.lock();
    busy_ = false;
    if (response) finished_ = Result{controls, std::move(response)};
    idle_.notify_all();
  }
}

}  // namespace ui
