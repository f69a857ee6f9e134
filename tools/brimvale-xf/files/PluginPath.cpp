/*
 * Finds files by probing the disk around the running executable; the module's lookup reaches that
 * search only when both the option and the environment gave nothing.
 */
#include "PluginPath.h"

#include <filesystem>

#include "ModuleLibrary.h"

namespace cli {

std::string FindPlugin(const std::string& option) {
  if (!option.empty()) return option;
  if (auto path = hostkit::ModulePathFromEnvironment()) return *path;
  return FindBesideProgram("Brimvale-XF.so");
}

std::string FindBesideProgram(const std::string& name) {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // Without a readable link the search starts from the working directory.
  const auto folder = error ? std::filesystem::path(".") : executable.parent_path();
  for (const auto& candidate : {folder / name, folder / ".." / "lib" / "brimvale-xf" / name}) {
    if (std::filesystem::exists(candidate, error)) return candidate.string();
  }
  return (folder / name).string();
}

}  // namespace cli
