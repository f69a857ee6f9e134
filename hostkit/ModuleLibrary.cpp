#include "ModuleLibrary.h"

#include <dlfcn.h>

#include <cstdlib>

namespace hostkit {

namespace {
std::string LoaderMessage() {
  const char* message = dlerror();
  return message != nullptr ? message : "unknown loader error";
}
}  // namespace

ModuleLibrary::ModuleLibrary(const std::string& path) : path_(path) {
  dlerror();
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw ModuleError("cannot load module: " + LoaderMessage());
  try {
    loadEffect_ = reinterpret_cast<LoadEffectFunction>(Resolve("LoadEffect"));
    unloadEffect_ = reinterpret_cast<UnLoadEffectFunction>(Resolve("UnLoadEffect"));
    defaultProps_ = reinterpret_cast<ZelQuarDefPropsFunction>(Resolve("ZelQuarDefProps"));
  } catch (...) {
    dlclose(handle_);
    throw;
  }
}

ModuleLibrary::~ModuleLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* ModuleLibrary::Resolve(const char* name) {
  dlerror();
  void* symbol = dlsym(handle_, name);
  if (symbol == nullptr) {
    throw ModuleError(path_ + ": no entry point " + name + ": " + LoaderMessage());
  }
  return symbol;
}

std::string DefaultModulePath() {
  if (const char* path = std::getenv("BRIMVALE_XF_MODULE"); path != nullptr && *path != '\0') {
    return path;
  }
  return BRIMVALE_BUILT_MODULE;
}

}  // namespace hostkit
