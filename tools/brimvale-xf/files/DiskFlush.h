#pragma once

#include <string>

namespace cli {

// Durable replacement of a file: the new file's data is flushed to the disk before it is
// renamed over the old one, and the folder after the rename, so that a power cut or a
// crash of the system right after the program returns leaves either the old file or the
// whole new one, never a new name on missing data.

// Flushes what was written through fd to the disk (fsync). Only regular files and block
// devices are flushed: pipes, terminals and other character devices hold nothing to flush
// (fsync fails there with EINVAL), and neither does a file system that cannot flush
// (EINVAL as well). Returns 0, or the errno of the failure.
int FlushToDisk(int fd);

// Starts writing to the disk what was written through fd so far, without waiting for it,
// so that the disk works while the program goes on and the final FlushToDisk has little
// left to wait for. Advisory: a file that cannot do it (a device, another system) is left
// to FlushToDisk.
void StartWriteBack(int fd);

// Flushes the folder that holds path after a rename into it. The new file is in place by
// then, so a failure is a warning on standard error that names shown, not an error.
void FlushFolderOf(const std::string& path, const std::string& shown);

}  // namespace cli
