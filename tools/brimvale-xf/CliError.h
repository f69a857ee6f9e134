#pragma once

#include <stdexcept>

namespace cli {

// Exit status 2: the command line asked for something that cannot be done.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Exit status 1: a failure while running (files, the module).
class RunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

}  // namespace cli
