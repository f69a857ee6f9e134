/*
 * Finds the module file and shares one opened library across the process. SharedModule and
 * ModulePath take the same mutex around the shared pointer, so once a library is loaded its own
 * path is reported, even if a new search would end elsewhere.
 */
#include "ModuleLocation.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace pyhost {

namespace {

constexpr char ModuleFileName[] = "Brimvale-XF.so";

// The folder of the shared object that holds this code (the extension).
std::filesystem::path OwnFolder() {
  Dl_info where{};
  if (dladdr(reinterpret_cast<void*>(&OwnFolder), &where) == 0 || where.dli_fname == nullptr) {
    return {};
  }
  return std::filesystem::path(where.dli_fname).parent_path();
}

}  // namespace

std::string LocateModule() {
  if (auto path = hostkit::ModulePathFromEnvironment()) return *path;
  std::error_code error;
  const std::filesystem::path beside = OwnFolder() / ModuleFileName;
  // When the own folder is unknown, beside is the bare file name; without the parent test,
  // exists() would look in the working directory.
  if (!beside.parent_path().empty() && std::filesystem::exists(beside, error)) {
    return beside.string();
  }
  return hostkit::DefaultModulePath();
}

namespace {
std::mutex sharedMutex;
std::shared_ptr<const hostkit::ModuleLibrary> shared;
}  // namespace

std::shared_ptr<const hostkit::ModuleLibrary> SharedModule() {
  std::lock_guard lock(sharedMutex);
  if (!shared) shared = std::make_shared<const hostkit::ModuleLibrary>(LocateModule());
  return shared;
}

std::string ModulePath() {
  std::lock_guard lock(sharedMutex);
  return shared ? shared->path() : LocateModule();
}

}  // namespace pyhost
