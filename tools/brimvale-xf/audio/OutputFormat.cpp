#include "OutputFormat.h"

#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "CliError.h"

namespace cli {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

struct SampleTypeEntry {
  const char* name;
  int subtype;
};

const SampleTypeEntry sampleTypes[] = {
    {"pcm16", SF_FORMAT_PCM_16},       {"pcm24", SF_FORMAT_PCM_24},  {"pcm32", SF_FORMAT_PCM_32},
    {"float", SF_FORMAT_FLOAT},        {"double", SF_FORMAT_DOUBLE}, {"pcm8", SF_FORMAT_PCM_S8},
    {"pcmu8", SF_FORMAT_PCM_U8},       {"vorbis", SF_FORMAT_VORBIS}, {"opus", SF_FORMAT_OPUS},
    {"mp3", SF_FORMAT_MPEG_LAYER_III},
};

// The name a user knows a format by: its codec for the lossy ones ("Opus", "MP3"), else
// libsndfile's name of its container ("WAV", "FLAC").
std::string FormatTitle(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_OPUS:
      return "Opus";
    case SF_FORMAT_VORBIS:
      return "Ogg Vorbis";
    case SF_FORMAT_MPEG_LAYER_III:
      return "MP3";
    default:
      break;
  }
  SF_FORMAT_INFO entry{};
  entry.format = format & SF_FORMAT_TYPEMASK;
  sf_command(nullptr, SFC_GET_FORMAT_INFO, &entry, sizeof entry);
  const std::string name = entry.name != nullptr ? entry.name : "the output's format";
  return name.substr(0, name.find(' '));
}

// The rates a codec's encoder takes, where it takes only some (libsndfile's format check
// does not know them: its encoder refuses the others when the file is opened).
std::vector<int> CodecRates(int subtype) {
  switch (subtype) {
    case SF_FORMAT_OPUS:
      return {8000, 12000, 16000, 24000, 48000};
    case SF_FORMAT_MPEG_LAYER_III:
      return {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    default:
      return {};
  }
}

bool Holds(int format, int channels, int sampleRate) {
  SF_INFO info{0, sampleRate, channels, format, 0, 0};
  const std::vector<int> rates = CodecRates(format & SF_FORMAT_SUBMASK);
  if (!rates.empty() && std::find(rates.begin(), rates.end(), sampleRate) == rates.end()) {
    return false;
  }
  return sf_format_check(&info) != 0;
}

// Why `format` cannot take the input: "Opus takes 8000, 12000, 16000, 24000 or 48000 Hz,
// not 44100 Hz" where the rate is the cause, else "MP3 cannot hold 6 channels at 48000 Hz".
std::string Refusal(int format, int channels, int sampleRate) {
  const std::vector<int> rates = CodecRates(format & SF_FORMAT_SUBMASK);
  if (!rates.empty() && std::find(rates.begin(), rates.end(), sampleRate) == rates.end()) {
    std::string message = FormatTitle(format) + " takes ";
    for (std::size_t i = 0; i < rates.size(); ++i) {
      message += (i == 0 ? "" : i + 1 == rates.size() ? " or " : ", ") + std::to_string(rates[i]);
    }
    return message + " Hz, not " + std::to_string(sampleRate) + " Hz";
  }
  return FormatTitle(format) + " cannot hold " + std::to_string(channels) +
         (channels == 1 ? " channel" : " channels") + " at " + std::to_string(sampleRate) + " Hz";
}

}  // namespace

int FormatForName(const std::string& text) {
  const std::string name = Lower(text);
  if (name == "ogg" || name == "oga" || name == "vorbis") return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  if (name == "opus") return SF_FORMAT_OGG | SF_FORMAT_OPUS;
  if (name == "mp3") return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  if (name == "aif" || name == "aifc") return SF_FORMAT_AIFF;
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  // The first entry for an extension is the common one (Microsoft WAV before NIST's).
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO entry{};
    entry.format = i;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &entry, sizeof entry);
    if (entry.extension != nullptr && name == entry.extension) return entry.format;
  }
  // A container named by libsndfile's own name for it ("wavex", "rf64", "w64" ...).
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO entry{};
    entry.format = i;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &entry, sizeof entry);
    const std::string full = Lower(entry.name);
    if (full.substr(0, full.find(' ')) == name) return entry.format;
  }
  return 0;
}

int FormatForPath(const std::string& path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  return extension.size() > 1 ? FormatForName(extension.substr(1)) : 0;
}

int ParseSampleType(const std::string& name) {
  for (const auto& entry : sampleTypes) {
    if (name == entry.name) return entry.subtype;
  }
  throw UsageError("--out-type: '" + name +
                   "' is not one of pcm8, pcmu8, pcm16, pcm24, pcm32, float, double");
}

std::string SampleTypeName(int subtype) {
  for (const auto& entry : sampleTypes) {
    if ((subtype & SF_FORMAT_SUBMASK) == entry.subtype) return entry.name;
  }
  SF_FORMAT_INFO entry{};
  entry.format = subtype & SF_FORMAT_SUBMASK;
  sf_command(nullptr, SFC_GET_FORMAT_INFO, &entry, sizeof entry);
  return entry.name != nullptr ? entry.name : "unknown";
}

int ChooseFormat(int container, int asked, int preferred, int channels, int sampleRate) {
  const int major = container & SF_FORMAT_TYPEMASK;
  const int codec = container & SF_FORMAT_SUBMASK;
  if (asked != 0) {
    if (codec != 0 && asked != codec) {
      throw UsageError("--out-type " + SampleTypeName(asked) + ": this container holds " +
                       SampleTypeName(codec) + " only");
    }
    if (!Holds(major | asked, channels, sampleRate)) {
      throw UsageError("the output cannot hold --out-type " + SampleTypeName(asked) +
                       " in this container");
    }
    return major | asked;
  }
  if (codec != 0) {
    if (!Holds(container, channels, sampleRate)) {
      throw UsageError(Refusal(container, channels, sampleRate));
    }
    return container;
  }
  // The closest sample type the container holds, in order of preference.
  const int source = preferred & SF_FORMAT_SUBMASK;
  const bool lossy =
      source == SF_FORMAT_VORBIS || source == SF_FORMAT_OPUS || source == SF_FORMAT_MPEG_LAYER_III;
  // A lossy codec stays in its own container only (above): libsndfile's check lets WAV
  // hold MP3, which it cannot write.
  std::vector<int> order;
  if (!lossy) order.push_back(source);
  // Floating-point and lossy sources keep floating point where they can.
  const bool floating = lossy || source == SF_FORMAT_FLOAT || source == SF_FORMAT_DOUBLE;
  for (int subtype : floating
                         ? std::vector<int>{SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE, SF_FORMAT_PCM_24,
                                            SF_FORMAT_PCM_32, SF_FORMAT_PCM_16}
                         : std::vector<int>{SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_PCM_32,
                                            SF_FORMAT_FLOAT}) {
    order.push_back(subtype);
  }
  for (int subtype : order) {
    if (subtype != 0 && Holds(major | subtype, channels, sampleRate)) return major | subtype;
  }
  throw UsageError(Refusal(container, channels, sampleRate));
}

int OutputFormatFor(const std::string& output, const std::string& type, const std::string& outType,
                    int fallbackContainer, int preferredSubtype, int channels, int sampleRate) {
  int container = 0;
  if (!type.empty()) {
    container = FormatForName(type);
    if (container == 0)
      throw UsageError("--type: '" + type + "' is not a format libsndfile writes");
  } else if (output == "-") {
    // The input's container, but a WAV variant as plain WAV: that header streams, the
    // extensible and 64-bit ones (sox writes the former for 24 bits or 3 channels) do not.
    const int major = fallbackContainer & SF_FORMAT_TYPEMASK;
    container = major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64
                    ? SF_FORMAT_WAV | (fallbackContainer & ~SF_FORMAT_TYPEMASK)
                    : fallbackContainer;
  } else {
    container = FormatForPath(output);
    if (container == 0) {
      throw UsageError("cannot tell the format of '" + output +
                       "' from its extension; name it with --type");
    }
  }
  const int asked = outType.empty() ? 0 : ParseSampleType(outType);
  return ChooseFormat(container, asked, preferredSubtype, channels, sampleRate);
}

bool WavNeedsRf64(int format, int channels, int64_t frames) {
  if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV) return false;
  if (frames < 0) return true;
  const int64_t bytes = SampleBytes(format) != 0 ? SampleBytes(format) : 4;
  // Room for the header and the metadata chunks around the samples.
  constexpr int64_t headerRoom = 1 << 20;
  constexpr int64_t limit = (int64_t{1} << 32) - 1;
  return frames > (limit - headerRoom) / (bytes * channels);
}

int SampleBytes(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_DPCM_8:
      return 1;
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_DPCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 4;
    case SF_FORMAT_DOUBLE:
      return 8;
    default:
      return 0;
  }
}

bool StreamsToPipe(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_AU:
    case SF_FORMAT_FLAC:
    case SF_FORMAT_OGG:
    case SF_FORMAT_RAW:
      return true;
    default:
      return false;
  }
}

}  // namespace cli
