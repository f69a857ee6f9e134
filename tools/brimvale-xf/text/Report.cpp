#include "Report.h"

#include <cstdio>
#include <set>
#include <string>

#include "CliError.h"
#include "Interrupt.h"
#include "ModuleLibrary.h"

namespace cli {

namespace {

// A failure's text as the user reads it: libsndfile words its reasons as sentences of its
// own ("System error : No such file or directory.", "Error : Opus only supports ..."),
// which end up inside this program's lines; the lead-in and the full stop go.
std::string Worded(std::string text) {
  for (const std::string lead : {"System error : ", "Error : "}) {
    for (auto at = text.find(lead); at != std::string::npos; at = text.find(lead, at)) {
      text.erase(at, lead.size());
    }
  }
  if (text.ends_with(".") && !text.ends_with("..")) text.pop_back();
  return text;
}

}  // namespace

int ReportFailure(const std::exception_ptr& failure) {
  const auto say = [](const std::exception& e, int status) {
    std::fprintf(stderr, "brimvale-xf: %s\n", Worded(e.what()).c_str());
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

std::string Counted(int64_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

void SayOnce(const std::string& line) {
  static std::set<std::string> said;
  if (said.insert(line).second) std::fprintf(stderr, "brimvale-xf: %s\n", line.c_str());
}

}  // namespace cli
