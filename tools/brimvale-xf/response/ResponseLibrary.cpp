/*
 * Binds the response analysis at run time, turning a failed open or a missing entry symbol into a
 * RunError.
 */
#include "ResponseLibrary.h"

#include <dlfcn.h>

#include "CliError.h"
#include "PluginPath.h"

namespace cli {

ReportResponseFunction LoadResponseReport() {
  const std::string path = FindBesideProgram("brimvale-xf-response.so");
  // RTLD_NOW makes unresolved functions fail here, not in the middle of a report.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    throw RunError(std::string("cannot load the response analysis: ") + ::dlerror());
  }
  void* entry = ::dlsym(handle, ReportResponseSymbol);
  if (entry == nullptr) {
    throw RunError(path + " has no " + ReportResponseSymbol);
  }
  return reinterpret_cast<ReportResponseFunction>(entry);
}

}  // namespace cli
