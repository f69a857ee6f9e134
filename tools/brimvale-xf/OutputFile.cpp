#include "OutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "CliError.h"

namespace cli {

OutputFile::OutputFile(const std::string& path, int format, int channels, int sampleRate)
    : path_(path) {
  const std::filesystem::path target(path);
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string pattern = (folder / ("." + target.filename().string() + ".partial-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int descriptor = mkstemp(name.data());
  if (descriptor < 0) {
    throw RunError("cannot write in " + folder.string() + ": " + std::strerror(errno));
  }
  temporary_ = name.data();
  handle_ = SndfileHandle(descriptor, true, SFM_WRITE, format, channels, sampleRate);
  if (handle_.error() != SF_ERR_NO_ERROR) {
    const std::string message = handle_.strError();
    handle_ = SndfileHandle();
    std::remove(temporary_.c_str());
    throw RunError("cannot write " + path + ": " + message);
  }
  // Values beyond full scale clip instead of wrapping around in integer files.
  handle_.command(SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

OutputFile::~OutputFile() {
  if (committed_) return;
  handle_ = SndfileHandle();
  std::remove(temporary_.c_str());
}

void OutputFile::Commit() {
  handle_ = SndfileHandle();  // closes the file, finishing its header
  // mkstemp made the file readable by its owner only; give it the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  chmod(temporary_.c_str(), 0666 & ~mask);
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    const std::string message = std::strerror(errno);
    std::remove(temporary_.c_str());
    throw RunError("cannot move the output into place at " + path_ + ": " + message);
  }
  committed_ = true;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

int ParseSampleType(const std::string& name) {
  if (name == "pcm16") return SF_FORMAT_PCM_16;
  if (name == "pcm24") return SF_FORMAT_PCM_24;
  if (name == "pcm32") return SF_FORMAT_PCM_32;
  if (name == "float") return SF_FORMAT_FLOAT;
  if (name == "double") return SF_FORMAT_DOUBLE;
  throw UsageError("--out-type: '" + name + "' is not one of pcm16, pcm24, pcm32, float, double");
}

int FormatForExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".wav") return SF_FORMAT_WAV;
  if (extension == ".flac") return SF_FORMAT_FLAC;
  if (extension == ".aif" || extension == ".aiff") return SF_FORMAT_AIFF;
  if (extension == ".ogg") return SF_FORMAT_OGG;
  if (extension == ".au") return SF_FORMAT_AU;
  if (extension == ".caf") return SF_FORMAT_CAF;
  if (extension == ".w64") return SF_FORMAT_W64;
  return 0;
}

}  // namespace cli
