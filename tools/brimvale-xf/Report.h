#pragma once

#include <exception>
#include <string>

namespace cli {

// Prints "brimvale-xf: WHAT" for a failure on stderr and returns its exit status
// (CliError.h); an Interruption gives 128 + the signal and prints nothing.
int ReportFailure(const std::exception_ptr& failure);

// A warning or note on stderr, printed only the first time its text comes up in this run
// (a batch meets the same setting for every file).
void SayOnce(const std::string& line);

}  // namespace cli
