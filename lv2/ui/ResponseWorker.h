#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "ResponseProbe.h"

namespace ui {

// Measures responses on a thread of its own, so that the host's UI loop never waits for
// one. Requests do not queue: the newest replaces any not yet started, and the thread
// measures the newest it has whenever it is free. The lock is only held to hand values
// over, never while measuring.
class ResponseWorker {
 public:
  explicit ResponseWorker(std::shared_ptr<const ResponseProbe> probe);
  ~ResponseWorker();  // waits for a measurement under way, then stops the thread
  ResponseWorker(const ResponseWorker&) = delete;
  ResponseWorker& operator=(const ResponseWorker&) = delete;

  void Request(const ControlValues& controls);
  // The newest finished measurement that was not taken yet, with the values it was made
  // for; nothing when there is none.
  struct Result {
    ControlValues controls;
    std::shared_ptr<const MeasuredResponse> response;
  };
  std::optional<Result> Take();
  // Waits until every request so far has been measured; for tests and the screenshot.
  void WaitIdle();
  // How many measurements the thread has started so far.
  uint64_t Started();

 private:
  void Loop();

  std::shared_ptr<const ResponseProbe> probe_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::optional<ControlValues> pending_;
  std::optional<Result> finished_;
  bool busy_ = false;
  uint64_t started_ = 0;
  bool stopping_ = false;
  std::thread thread_;  // last: started once everything it reads is in place
};

}  // namespace ui
