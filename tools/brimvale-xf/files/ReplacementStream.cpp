/*
 * Adapts stdio to a FileReplacement: fopencookie routes the stream's buffered output to Write, and
 * the close callback records a close by either side, so that fclose runs only once.
 */
#include "ReplacementStream.h"

#include <cerrno>
#include <cstring>

#include "CliError.h"

namespace cli {

ReplacementStream::ReplacementStream(FileReplacement& file) : file_(file) {
  cookie_io_functions_t functions{};
  functions.write = [](void* self, const char* bytes, std::size_t count) -> ssize_t {
    auto& stream = *static_cast<ReplacementStream*>(self);
    return stream.file_.Write(bytes, count) ? static_cast<ssize_t>(count) : -1;
  };
  functions.close = [](void* self) {
    static_cast<ReplacementStream*>(self)->closed_ = true;
    return 0;
  };
  stream_ = fopencookie(this, "w", functions);
  if (stream_ == nullptr) {
    throw OutputError("cannot write " + file.path() + ": " + std::strerror(errno));
  }
}

void ReplacementStream::Close() {
  // fclose flushes through the write callback, so file_ must still be alive here.
  if (!closed_) std::fclose(stream_);
  closed_ = true;
}

}  // namespace cli
