// The library's version record, as an ELF note that standard tools print:
//   readelf -n Brimvale-XF.so            (the note, its text as hex)
//   readelf -p .note.version Brimvale-XF.so   (the same text as strings)

#include <cstddef>
#include <cstdint>

#include "EffectName.h"
#include "Version.h"

namespace {

constexpr char VersionText[] = "FileVersion=" BRIMVALE_VERSION
                               "\0"
                               "ProductVersion=" BRIMVALE_VERSION
                               "\0"
                               "FileDescription=Brimvale-XF\0"
                               "InternalName=Brimvale-XF\0"
                               "OriginalFilename=Brimvale-XF\0"
                               "ProductName=Brimvale-XF";

constexpr std::size_t PaddedTo4(std::size_t n) {
  return (n + 3) / 4 * 4;
}

constexpr uint32_t VersionNoteType = 1;

// ELF note layout: name size, descriptor size, type, then name and descriptor, each padded
// to four bytes.
struct VersionNote {
  uint32_t nameSize;
  uint32_t descSize;
  uint32_t type;
  char name[PaddedTo4(sizeof(EffectName))];
  char desc[PaddedTo4(sizeof(VersionText))];

  constexpr VersionNote()
      : nameSize(sizeof(EffectName)),
        descSize(sizeof(VersionText)),
        type(VersionNoteType),
        name{},
        desc{} {
    for (std::size_t i = 0; i < sizeof(EffectName); ++i) name[i] = EffectName[i];
    for (std::size_t i = 0; i < sizeof(VersionText); ++i) desc[i] = VersionText[i];
  }
};

[[gnu::used, gnu::section(".note.version"), gnu::aligned(4)]] constexpr VersionNote note{};

}  // namespace
