// Streams a file through one module instance per channel, a chunk at a time, so memory
// stays the same whatever the file's length.

#include <sndfile.hh>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "ChannelFilter.h"
#include "CliError.h"
#include "Commands.h"
#include "Interrupt.h"
#include "ModulationSource.h"
#include "OutputFile.h"
#include "PluginPath.h"
#include "Progress.h"

namespace cli {

namespace {

// Frames per chunk: many blocks, so that threads are started rarely.
constexpr sf_count_t ChunkFrames = 1 << 17;
constexpr int32_t MaxBlock = 1 << 16;
// Non-double pin types are accepted only for blocks longer than this.
constexpr int32_t MinConvertedBlock = 17;

void Validate(const ApplyOptions& options, PinFormat format) {
  if (options.block < 1 || options.block > MaxBlock) {
    throw UsageError("--block: " + std::to_string(options.block) + " is not between 1 and " +
                     std::to_string(MaxBlock));
  }
  if (format != PinFormat::Double && options.block < MinConvertedBlock) {
    throw UsageError("--block: pin format " + options.pinFormat + " needs blocks of at least " +
                     std::to_string(MinConvertedBlock) + " samples");
  }
  if (options.resolution != 16 && options.resolution != 32) {
    throw UsageError("--resolution: expected 16 or 32");
  }
  if (format == PinFormat::Int16 && options.resolution == 32) {
    throw UsageError("--pin-format int16 cannot carry --resolution 32 samples");
  }
}

}  // namespace

int RunApply(const ApplyOptions& options) {
  const PinFormat pinFormat = ParsePinFormat(options.pinFormat);
  Validate(options, pinFormat);
  const PropertySettings settings = PropertySettings::Parse(options.settings);
  const int outType = options.outType.empty() ? 0 : ParseSampleType(options.outType);

  SndfileHandle input(options.input);
  if (input.error() != SF_ERR_NO_ERROR) {
    throw RunError("cannot read '" + options.input + "': " + input.strError());
  }
  if (SameFile(options.input, options.output)) {
    throw UsageError("OUT names the same file as IN; choose another output");
  }
  const int channels = input.channels();
  const int32_t rate = input.samplerate();
  const sf_count_t frames = input.frames();

  std::unique_ptr<ModulationSource> sources[3];
  const std::string* sourceNames[3] = {&options.cutoffMod, &options.qMod, &options.gainMod};
  const char* what[3] = {"--cutoff-mod", "--q-mod", "--gain-mod"};
  for (int i = 0; i < 3; ++i) {
    if (!sourceNames[i]->empty())
      sources[i] = OpenModulation(what[i], *sourceNames[i], rate, frames);
  }

  const hostkit::ModuleLibrary module(FindPlugin(options.plugin));
  const FilterSetup setup{rate, options.block, pinFormat, options.resolution};
  std::vector<std::unique_ptr<ChannelFilter>> filters;
  for (int c = 0; c < channels; ++c) {
    filters.push_back(std::make_unique<ChannelFilter>(module, setup, settings));
  }
  for (const std::string& line : filters[0]->clampReports()) std::printf("%s\n", line.c_str());

  int format = input.format();
  if (outType != 0) format = (format & SF_FORMAT_TYPEMASK) | outType;
  SF_INFO check{0, rate, channels, format, 0, 0};
  if (sf_format_check(&check) == 0) {
    throw UsageError("the output cannot hold --out-type " + options.outType + " in this container");
  }
  InterruptGuard interrupts;
  OutputFile output(options.output, format, channels, rate);

  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned threads =
      std::min<unsigned>(options.threads == 0 ? cores : options.threads, channels);
  // Float files are read and written as floats, which libsndfile moves without a conversion
  // pass of its own; the values are the same as through doubles (float to double is exact,
  // double to float rounds to nearest either way).
  const bool floatIn = (input.format() & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
  const bool floatOut = (format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
  // Buffers no longer than the file and only those used: every page touched costs a
  // fault, which for a short file is most of its running time.
  const sf_count_t chunkFrames = std::clamp<sf_count_t>(frames, 1, ChunkFrames);
  std::vector<double> interleaved(floatIn && floatOut ? 0 : chunkFrames * channels);
  std::vector<float> interleavedFloat(floatIn || floatOut ? chunkFrames * channels : 0);
  std::vector<std::vector<double>> planar(channels), control(3);
  for (auto& channel : planar) channel.resize(chunkFrames);
  for (int i = 0; i < 3; ++i) control[i].resize(sources[i] ? chunkFrames : 0);
  Progress progress(frames, channels, !options.quiet);

  for (sf_count_t done = 0;;) {
    const sf_count_t got = floatIn ? input.readf(interleavedFloat.data(), chunkFrames)
                                   : input.readf(interleaved.data(), chunkFrames);
    if (got <= 0) break;
    const auto count = static_cast<std::size_t>(got);
    for (int c = 0; c < channels; ++c) {
      for (std::size_t i = 0; i < count; ++i) {
        planar[c][i] = floatIn ? interleavedFloat[i * channels + c] : interleaved[i * channels + c];
      }
    }
    const double* mods[3] = {};
    for (int i = 0; i < 3; ++i) {
      if (!sources[i]) continue;
      sources[i]->Read(control[i].data(), count);
      mods[i] = control[i].data();
    }
    // Channels are independent instances; each thread takes every threads-th channel.
    const auto work = [&](unsigned first) {
      for (int c = static_cast<int>(first); c < channels; c += static_cast<int>(threads)) {
        filters[c]->Process(planar[c].data(), mods[0], mods[1], mods[2], count);
      }
    };
    {
      std::vector<std::jthread> workers;
      for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work, t);
      work(0);
    }
    sf_count_t written = 0;
    if (floatOut) {
      for (int c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < count; ++i) {
          interleavedFloat[i * channels + c] = static_cast<float>(planar[c][i]);
        }
      }
      written = output.handle().writef(interleavedFloat.data(), got);
    } else {
      for (int c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < count; ++i) interleaved[i * channels + c] = planar[c][i];
      }
      written = output.handle().writef(interleaved.data(), got);
    }
    if (written != got) {
      throw RunError("cannot write " + options.output + ": " + output.handle().strError());
    }
    done += got;
    progress.Update(done);
    if (InterruptGuard::Interrupted())
      throw RunError("interrupted; " + options.output + " not written");
  }
  if (input.error() != SF_ERR_NO_ERROR) {
    throw RunError("cannot read '" + options.input + "': " + input.strError());
  }
  output.Commit();
  progress.Finish();
  return ExitOk;
}

}  // namespace cli
