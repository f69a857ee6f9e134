/*
 * Opens a module with the dynamic loader, looks up its three entry points and reads version fields
 * from the ELF notes of the loaded image. Construction either yields all three functions or throws
 * ModuleError with the library closed again. VersionRecord starts from the address of LoadEffect,
 * finds the image that holds it, and lets VisitObject and ReadVersionNotes collect the fields from
 * its note segments.
 */
#include "ModuleLibrary.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdlib>
#include <cstring>

namespace hostkit {

namespace {
// dlerror returns null when no error is pending, and a std::string must not be built from null.
// Reading the message also clears it.
std::string LoaderMessage() {
  const char* message = dlerror();
  return message != nullptr ? message : "unknown loader error";
}
}  // namespace

ModuleLibrary::ModuleLibrary(const std::string& path) : path_(path) {
  dlerror();
  // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL keeps
  // the module's symbols from resolving those of libraries loaded later.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw ModuleError("cannot load module: " + LoaderMessage());
  try {
    loadEffect_ = reinterpret_cast<LoadEffectFunction>(Resolve("LoadEffect"));
    unloadEffect_ = reinterpret_cast<UnLoadEffectFunction>(Resolve("UnLoadEffect"));
    defaultProps_ = reinterpret_cast<ZelQuarDefPropsFunction>(Resolve("ZelQuarDefProps"));
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the handle is closed
    // here.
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

namespace {

constexpr char VersionOwner[] = "Brimvale-XF";

struct NoteSearch {
  uintptr_t base;
  std::map<std::string, std::string> fields;
};

// Rounds up to a multiple of 4, the alignment of note names and descriptions: 5 becomes 8, 8 stays
// 8.
std::size_t Padded(std::size_t n) {
  return (n + 3) & ~std::size_t{3};
}

void ReadVersionNotes(const unsigned char* at, std::size_t size, NoteSearch& search) {
  std::size_t offset = 0;
  while (offset + sizeof(ElfW(Nhdr)) <= size) {
    ElfW(Nhdr) header;
    std::memcpy(&header, at + offset, sizeof header);
    const std::size_t nameAt = offset + sizeof header;
    const std::size_t descAt = nameAt + Padded(header.n_namesz);
    const std::size_t next = descAt + Padded(header.n_descsz);
    // A note that claims more bytes than the segment has ends the walk before its name or
    // description is touched.
    if (next > size) return;
    const char* name = reinterpret_cast<const char*>(at + nameAt);
    // Both sizes count the terminating NUL, so a longer owner name with the same beginning does
    // not match.
    if (header.n_namesz == sizeof VersionOwner &&
        std::memcmp(name, VersionOwner, sizeof VersionOwner) == 0) {
      const char* text = reinterpret_cast<const char*>(at + descAt);
      const char* end = text + header.n_descsz;
      while (text < end) {
        const std::string field(text, strnlen(text, end - text));
        if (const auto equals = field.find('='); equals != std::string::npos) {
          search.fields[field.substr(0, equals)] = field.substr(equals + 1);
        }
        text += field.size() + 1;
      }
    }
    offset = next;
  }
}

int VisitObject(dl_phdr_info* info, std::size_t, void* data) {
  auto& search = *static_cast<NoteSearch*>(data);
  // Returning 0 lets dl_iterate_phdr go on to the next object, and the 1 below stops it once the
  // module has been read.
  if (info->dlpi_addr != search.base) return 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_NOTE) continue;
    ReadVersionNotes(reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr),
                     segment.p_memsz, search);
  }
  return 1;
}

}  // namespace

std::map<std::string, std::string> ModuleLibrary::VersionRecord() const {
  Dl_info where;
  if (dladdr(reinterpret_cast<void*>(loadEffect_), &where) == 0) return {};
  NoteSearch search{reinterpret_cast<uintptr_t>(where.dli_fbase), {}};
  dl_iterate_phdr(&VisitObject, &search);
  return search.fields;
}

std::optional<std::string> ModulePathFromEnvironment() {
  const char* path = std::getenv(ModulePathVariable);
  if (path == nullptr || *path == '\0') return std::nullopt;
  return path;
}

std::string DefaultModulePath() {
  return ModulePathFromEnvironment().value_or(BRIMVALE_BUILT_MODULE);
}

}  // namespace hostkit
