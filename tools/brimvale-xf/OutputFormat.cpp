/*
 * Turns the user's wishes for the output (a type name, a path's extension, a sample type) into one
 * libsndfile format code, which joins a container (the major bits) and a sample type or codec (the
 * subtype bits). OutputFormatFor settles the container first, then ChooseFormat settles the
 * subtype, testing each candidate with libsndfile's own check. A subtype of 0 means "not decided
 * yet" throughout, and a wish that cannot be met ends in UsageError. The last three functions
 * answer questions about a finished code, which the file reader and writer ask about sizes and
 * pipes.
 */
#include "OutputFormat.h"

#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "CliError.h"

namespace cli {

namespace {

// The cast to unsigned char matters: tolower is undefined for the negative values that non-ASCII
// bytes take where char is signed.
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

// Asks libsndfile whether container, subtype, channel count and rate go together, without opening
// a file.
bool Holds(int format, int channels, int sampleRate) {
  SF_INFO info{0, sampleRate, channels, format, 0, 0};
  return sf_format_check(&info) != 0;
}

}  // namespace

// Returns 0 for an unknown name. The Ogg and MP3 names carry a codec in their subtype bits, which
// ChooseFormat then treats as fixed; the other names give a container alone.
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
    // The field works both ways: the index goes in, and libsndfile overwrites it with the format
    // code returned below.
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
    // The first word only, so "WAVEX (Microsoft)" answers to "wavex"; without a space, find gives
    // npos and the whole name is compared.
    if (full.substr(0, full.find(' ')) == name) return entry.format;
  }
  return 0;
}

// "take.WAV" gives ".WAV", then "WAV", which FormatForName lowers. No extension, or a bare final
// dot, gives 0.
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

// Takes a full format code as well, since the container bits are masked off. Subtypes outside the
// table get libsndfile's description.
std::string SampleTypeName(int subtype) {
  for (const auto& entry : sampleTypes) {
    if ((subtype & SF_FORMAT_SUBMASK) == entry.subtype) return entry.name;
  }
  SF_FORMAT_INFO entry{};
  entry.format = subtype & SF_FORMAT_SUBMASK;
  sf_command(nullptr, SFC_GET_FORMAT_INFO, &entry, sizeof entry);
  return entry.name != nullptr ? entry.name : "unknown";
}

// An asked type is taken or refused, never replaced; a codec fixed by the container is likewise
// kept or refused. Only when neither is given does the preferred subtype start a search.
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
      throw UsageError("the output's format cannot hold " + std::to_string(channels) +
                       " channels at " + std::to_string(sampleRate) + " Hz");
    }
    // Returned whole, with any byte-order bits it carries; the other returns are built from major
    // and subtype alone.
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
  // A double source going to FLAC fails on double and float and ends at pcm24. The source type may
  // appear twice in the order, which only repeats a failed check.
  for (int subtype : floating
                         ? std::vector<int>{SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE, SF_FORMAT_PCM_24,
                                            SF_FORMAT_PCM_32, SF_FORMAT_PCM_16}
                         : std::vector<int>{SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_PCM_32,
                                            SF_FORMAT_FLOAT}) {
    order.push_back(subtype);
  }
  for (int subtype : order) {
    // A preferred subtype of 0 is skipped, as it would name no sample type.
    if (subtype != 0 && Holds(major | subtype, channels, sampleRate)) return major | subtype;
  }
  throw UsageError("the output's format cannot hold " + std::to_string(channels) + " channels at " +
                   std::to_string(sampleRate) + " Hz");
}

// An explicit type wins over the extension, and also over the fallback container, which serves
// only for "-".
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
    // Only the container bits are swapped; the subtype stays for ChooseFormat to see.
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

// An unknown length counts as too long, since the header's kind must be chosen before the first
// sample; OutputFile then asks libsndfile to downgrade at the close.
bool WavNeedsRf64(int format, int channels, int64_t frames) {
  if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV) return false;
  if (frames < 0) return true;
  // Subtypes without a fixed sample size are reckoned at 4 bytes.
  const int64_t bytes = SampleBytes(format) != 0 ? SampleBytes(format) : 4;
  // Room for the header and the metadata chunks around the samples.
  constexpr int64_t headerRoom = 1 << 20;
  constexpr int64_t limit = (int64_t{1} << 32) - 1;
  // Dividing the limit avoids overflow from a huge frame count. For 16-bit stereo, 4293918719 / 4
  // allows 1073479679 frames; one more needs RF64. Channels must be at least 1.
  return frames > (limit - headerRoom) / (bytes * channels);
}

// Returns 0 where a sample has no fixed whole number of bytes listed here, so callers must test
// for it before dividing: InputFile does, and WavNeedsRf64 substitutes 4.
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

// Looks at the container only. The extensible and RF64 variants give false, which is why
// OutputFormatFor turns them into plain WAV for "-". A container added here goes through
// libsndfile's own descriptor writer, as OutputFile holds back the header for plain WAV alone.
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
