#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace cli {

// Prints "brimvale-xf: WHAT" for a failure on stderr and returns its exit status
// (CliError.h); an Interruption gives 128 + the signal and prints nothing.
int ReportFailure(const std::exception_ptr& failure);

// "1 sample", "2 samples": the count and the noun, plural unless the count is one.
std::string Counted(int64_t count, const std::string& noun);

// A warning or note on stderr, printed only the first time its text comes up in this run
// (a batch meets the same setting for every file).
void SayOnce(const std::string& line);

}  // namespace cli
