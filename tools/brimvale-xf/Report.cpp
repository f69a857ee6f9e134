#include "Report.h"

#include <cstdio>
#include <set>

#include "CliError.h"
#include "Interrupt.h"
#include "ModuleLibrary.h"

namespace cli {

int ReportFailure(const std::exception_ptr& failure) {
  const auto say = [](const std::exception& e, int status) {
    std::fprintf(stderr, "brimvale-xf: %s\n", e.what());
    return status;
  };
  // A failure that the signal caused (a read or write it cut short) is the interruption.
  if (InterruptGuard::Interrupted()) return 128 + InterruptGuard::Signal();
  try {
    std::rethrow_exception(failure);
  } catch (const UsageError& e) {
    return say(e, ExitUsage);
  } catch (const InputError& e) {
    return say(e, ExitInput);
  } catch (const OutputError& e) {
    return say(e, ExitOutput);
  } catch (const std::exception& e) {
    return say(e, ExitFailure);  // the module, or a refused output
  }
}

void SayOnce(const std::string& line) {
  static std::set<std::string> said;
  if (said.insert(line).second) std::fprintf(stderr, "brimvale-xf: %s\n", line.c_str());
}

}  // namespace cli
