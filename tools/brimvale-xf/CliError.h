#pragma once

#include <stdexcept>

namespace cli {

// Exit statuses, one for each kind of failure, so that scripts can tell them apart.
constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;  // the module failed, or the filter's output was refused
constexpr int ExitUsage = 2;    // the command line asked for something that cannot be done
constexpr int ExitInput = 3;    // an input (audio, modulation, preset) could not be read
constexpr int ExitOutput = 4;   // an output could not be written
// Interrupted by a signal: 128 + its number, as shells report it (130 for Ctrl-C).

// Exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Exit status 1.
class RunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Exit status 3.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Exit status 4.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace cli
