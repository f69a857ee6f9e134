#pragma once

#include <cstdint>
#include <string>

namespace cli {

// Choosing what an output file holds: its container from the name's extension (or an
// explicit --type), its sample type from --out-type or else the input's, and whether a
// stream can carry it.

// The libsndfile format (major and subtype) that a container name or an extension stands
// for: libsndfile's own list of formats and extensions, plus the usual names it lists
// otherwise ("ogg" for Vorbis, "opus", "mp3", "aif"). The subtype is set only for
// containers that carry one codec (Vorbis, Opus, MP3); 0 for an unknown name.
int FormatForName(const std::string& name);

// The format for a path's extension, or 0 when the extension names no format.
int FormatForPath(const std::string& path);

// The libsndfile subtype for --out-type (pcm16, pcm24, pcm32, float, double); throws
// UsageError for another name.
int ParseSampleType(const std::string& name);

// The name --out-type and the summary use for a subtype ("pcm16", ..., "vorbis").
std::string SampleTypeName(int subtype);

// The whole output format: the container of `container` (a FormatForName result); the
// subtype asked (0: none asked), else the container's own codec, else `preferred` when the
// container holds it, else the closest it holds (float becomes pcm24, for instance).
// Throws UsageError when the container cannot hold the asked subtype, channels or rate.
int ChooseFormat(int container, int asked, int preferred, int channels, int sampleRate);

// The output's format: --type when given, else from OUT's extension, else (for "-") the
// fallback container; then ChooseFormat. Throws UsageError.
int OutputFormatFor(const std::string& output, const std::string& type, const std::string& outType,
                    int fallbackContainer, int preferredSubtype, int channels, int sampleRate);

// A WAV file keeps its sizes in 32-bit fields: data past 4 GiB (less room for the header
// and metadata) needs RF64. frames < 0: the length is not known in advance.
bool WavNeedsRf64(int format, int channels, int64_t frames);

// The bytes a sample of the format's subtype takes, or 0 for a codec whose samples have no
// fixed size (GSM, ADPCM, FLAC, Vorbis, ...).
int SampleBytes(int format);

// Whether libsndfile can write the format to a pipe (a stream that cannot seek back):
// AU, FLAC, Ogg, raw; and WAV, whose header then declares an unknown length.
bool StreamsToPipe(int format);

}  // namespace cli
