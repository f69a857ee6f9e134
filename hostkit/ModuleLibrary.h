#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/EntryPoints.h"

namespace hostkit {

// Raised when a module cannot be opened or lacks one of its entry points; what() carries
// the loader's own message.
class ModuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A module opened by path with the dynamic loader, and its three entry points found by
// name, as any host finds them. Closes the library when destroyed; instances made from it
// must be gone by then.
class ModuleLibrary {
 public:
  explicit ModuleLibrary(const std::string& path);
  ~ModuleLibrary();
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;

  const std::string& path() const { return path_; }
  LoadEffectFunction loadEffect() const { return loadEffect_; }
  UnLoadEffectFunction unloadEffect() const { return unloadEffect_; }
  ZelQuarDefPropsFunction defaultProps() const { return defaultProps_; }
  // The fields of the version note the module carries (FileVersion=2.3.0.7 and so on),
  // read from the loaded image; empty when it has none.
  std::map<std::string, std::string> VersionRecord() const;

 private:
  void* Resolve(const char* name);

  std::string path_;
  void* handle_ = nullptr;
  LoadEffectFunction loadEffect_ = nullptr;
  UnLoadEffectFunction unloadEffect_ = nullptr;
  ZelQuarDefPropsFunction defaultProps_ = nullptr;
};

// The environment variable that names the module every host-kit program loads, instead of
// the one it would find itself.
inline constexpr char ModulePathVariable[] = "BRIMVALE_XF_PLUGIN";

// The variable's value, when it is set and not empty.
std::optional<std::string> ModulePathFromEnvironment();

// The module that this build made, unless the environment variable names another file.
std::string DefaultModulePath();

}  // namespace hostkit
