// Compares records written by two builds of the module (RecordFile.h): exits 0 when every
// entry matches, 1 at the first entry that does not (naming the last marker before it, which
// says where in the sessions it is), 2 on a usage or file error.

#include <cstdio>

#include "RecordFile.h"

int main(int argc, char** argv) {
  using record_file::Entry;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s RECORD_A RECORD_B\n", argv[0]);
    return 2;
  }
  record_file::Reader a(argv[1]), b(argv[2]);
  if (!a.ok() || !b.ok()) {
    std::fprintf(stderr, "cannot open %s\n", a.ok() ? argv[2] : argv[1]);
    return 2;
  }
  Entry ea, eb, marker;
  unsigned long long index = 0;
  for (;; ++index) {
    const bool moreA = a.Next(ea), moreB = b.Next(eb);
    if (!moreA && !moreB) break;
    if (moreA != moreB) {
      std::fprintf(stderr, "%s and %s differ in length: one ends at entry %llu\n", argv[1], argv[2],
                   index);
      return 1;
    }
    if (!record_file::Matches(ea, eb)) {
      std::fprintf(stderr, "entry %llu differs (after %s): %s against %s\n", index,
                   record_file::Describe(marker).c_str(), record_file::Describe(ea).c_str(),
                   record_file::Describe(eb).c_str());
      return 1;
    }
    if (ea.kind == record_file::Kind::Marker) marker = ea;
  }
  if (index == 0) {
    std::fprintf(stderr, "%s and %s are empty\n", argv[1], argv[2]);
    return 1;
  }
  std::printf("%llu entries identical in %s and %s\n", index, argv[1], argv[2]);
  return 0;
}
