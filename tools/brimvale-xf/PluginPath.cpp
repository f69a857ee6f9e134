/*
 * Resolves the module's path without loading it; the last fallback is returned unchecked, so the
 * caller must cope with a file that does not exist.
 */
#include "PluginPath.h"

#include <cstdlib>
#include <filesystem>

namespace cli {

std::string FindPlugin(const std::string& option) {
  if (!option.empty()) return option;
  if (const char* path = std::getenv("BRIMVALE_XF_PLUGIN"); path != nullptr && *path != '\0') {
    return path;
  }
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // If the link cannot be read, the search starts from the current directory.
  const auto folder = error ? std::filesystem::path(".") : executable.parent_path();
  for (const auto& candidate :
       {folder / "Brimvale-XF.so", folder / ".." / "lib" / "brimvale-xf" / "Brimvale-XF.so"}) {
    if (std::filesystem::exists(candidate, error)) return candidate.string();
  }
  return (folder / "Brimvale-XF.so").string();
}

}  // namespace cli
