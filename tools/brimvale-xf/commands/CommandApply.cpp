// Streams files through one filter for all of a file's channels, a chunk at a time, so
// memory stays the same whatever a file's length.

#include <sched.h>
#include <sndfile.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "AudioTags.h"
#include "ChannelFilter.h"
#include "ChunkPipeline.h"
#include "CliError.h"
#include "Commands.h"
#include "CommonOptions.h"
#include "InputFile.h"
#include "Interrupt.h"
#include "ModulationSource.h"
#include "OutputFile.h"
#include "OutputFormat.h"
#include "PluginPath.h"
#include "Preset.h"
#include "Progress.h"
#include "PropertyAccess.h"
#include "Report.h"
#include "SampleEncoder.h"
#include "SampleRuns.h"
#include "params/PinTypeRecord.h"
#include "params/PropertyId.h"

namespace cli {

namespace {

class Apply final : public Command {
 public:
  CLI::App& Register(CLI::App& program) override {
    CLI::App& command = *program.add_subcommand("apply", "Stream IN through the filter into OUT");
    command
        .add_option("FILES", options_.files,
                    "IN OUT, or the inputs with --output-dir; '-' is standard input or output")
        ->type_name("FILE")
        ->required();
    command
        .add_option("--output-dir", options_.outputDir,
                    "Write each input into DIR under its own name")
        ->type_name("DIR");
    AddSettingOptions(command, settings_);
    command
        .add_option("--save-preset", options_.savePreset,
                    "Write the settings in force to FILE (JSON)")
        ->type_name("FILE");
    command
        .add_option("--cutoff-mod", options_.cutoffMod,
                    "Drive \"CutOff Osc\" (it then overrides --set cutoff): a mono file "
                    "at IN's rate (+-1.0 sweeps cutoff-range) or "
                    "lfo:RATE_HZ[:SHAPE[:DEPTH]] (sine, triangle, saw, square)")
        ->type_name("SRC");
    command.add_option("--q-mod", options_.qMod, "Drive \"Q Osc\", as --cutoff-mod")
        ->type_name("SRC");
    command.add_option("--gain-mod", options_.gainMod, "Drive \"Gain Osc\", as --cutoff-mod")
        ->type_name("SRC");
    command
        .add_option("--in-rate", options_.inRate,
                    "Read IN as raw (headerless) audio at this rate; with --in-channels and "
                    "--in-type, for a stream such as sox's -t raw or ffmpeg's -f s16le")
        ->transform(Decimal())
        ->type_name("HZ");
    command.add_option("--in-channels", options_.inChannels, "Channels of a raw IN")
        ->transform(Decimal())
        ->type_name("N");
    command
        .add_option("--in-type", options_.inType,
                    "Sample type of a raw IN, little-endian and interleaved: pcm8, pcmu8, "
                    "pcm16, pcm24, pcm32, float, double")
        ->type_name("TYPE");
    command
        .add_option("--type", options_.type,
                    "Format of OUT (wav, flac, ogg, opus, aiff, caf, w64, rf64, au, mp3, ...); "
                    "default: from OUT's extension, IN's for '-'")
        ->type_name("FORMAT");
    command
        .add_option("--out-type", options_.outType,
                    "Sample type of OUT: pcm8, pcmu8, pcm16, pcm24, pcm32, float, double "
                    "(default: IN's, where the format holds it)")
        ->type_name("TYPE");
    command.add_flag("--no-dither", options_.noDither, NoDitherHelp);
    command
        .add_option("--non-finite", options_.nonFinite,
                    "What NaN and infinite output samples become: zero, clip (full scale), "
                    "keep (float outputs), fail")
        ->type_name("WHAT")
        ->capture_default_str();
    command.add_option("--block", options_.block, "Samples per block (1 to 65536)")
        ->transform(Decimal())
        ->type_name("N")
        ->capture_default_str();
    command
        .add_option("--pin-format", options_.pinFormat,
                    "Samples handed to the module: double, float, int32, int16")
        ->type_name("FORMAT")
        ->capture_default_str();
    command
        .add_option("--resolution", options_.resolution,
                    "Host resolution, 16 or 32 bits (the module's full scale)")
        ->transform(Decimal())
        ->type_name("BITS")
        ->capture_default_str();
    command
        .add_option("--threads", options_.threads,
                    "Threads for multi-channel files (default: one per core)")
        ->transform(Decimal())
        ->type_name("COUNT");
    command.add_flag("--quiet,-q", options_.quiet, "No progress bar and no summary line");
    AddPluginOption(command, options_.plugin);
    command.footer(
        "Examples:\n"
        "  brimvale-xf apply in.wav out.wav --set cutoff=1200 --set q=6\n"
        "  brimvale-xf apply in.flac out.flac --set cutoff-range=200:4000 --cutoff-mod "
        "lfo:0.25:triangle\n"
        "  brimvale-xf apply in.wav out.wav --pin-format int16 --out-type float\n"
        "  brimvale-xf apply a.wav b.wav --output-dir out --type flac");
    return command;
  }

  int Run() override {
    options_.settings = MergedSettings(settings_);
    return RunApply(options_);
  }

 private:
  ApplyOptions options_;
  SettingOptions settings_;
};

}  // namespace

std::unique_ptr<Command> ApplyCommand() {
  return std::make_unique<Apply>();
}

namespace {

namespace fs = std::filesystem;

// Frames per chunk: many blocks, so that threads are started rarely.
constexpr int64_t ChunkFrames = 1 << 17;
constexpr int32_t MaxBlock = 1 << 16;
// Bytes of doubles in a piece of a chunk while it is filtered and encoded: well within a
// core's second-level cache, with the filter's own state beside it.
constexpr int64_t PieceBytes = 128 << 10;

void Validate(const ApplyOptions& options, PinFormat format) {
  if (options.block < 1 || options.block > MaxBlock) {
    throw UsageError("--block: " + std::to_string(options.block) + " is not between 1 and " +
                     std::to_string(MaxBlock));
  }
  if (format != PinFormat::Double && options.block < MinConvertedPinLength) {
    throw UsageError("--block: pin format " + options.pinFormat + " needs blocks of at least " +
                     std::to_string(MinConvertedPinLength) + " samples");
  }
  if (options.resolution != 16 && options.resolution != 32) {
    throw UsageError("--resolution: expected 16 or 32");
  }
  if (format == PinFormat::Int16 && options.resolution == 32) {
    throw UsageError("--pin-format int16 cannot carry --resolution 32 samples");
  }
}

struct Job {
  std::string input;
  std::string output;
};

// IN OUT, or with --output-dir each input into the folder under its own name (with the
// extension of --type when given).
std::vector<Job> PlanJobs(const ApplyOptions& options) {
  std::vector<Job> jobs;
  if (options.outputDir.empty()) {
    if (options.files.size() != 2) {
      throw UsageError("expected IN OUT (or several inputs with --output-dir), got " +
                       Counted(static_cast<int64_t>(options.files.size()), "file"));
    }
    jobs.push_back({options.files[0], options.files[1]});
  } else {
    std::error_code error;
    if (!fs::is_directory(options.outputDir, error)) {
      throw OutputError("--output-dir: '" + options.outputDir + "' is not a folder");
    }
    std::string extension;
    if (!options.type.empty()) extension = options.type;  // as the user names the format
    std::set<std::string> names;
    for (const std::string& input : options.files) {
      if (input == "-") throw UsageError("--output-dir takes files, not standard input");
      const fs::path path(input);
      const std::string name =
          extension.empty() ? path.filename().string() : path.stem().string() + "." + extension;
      if (!names.insert(name).second) {
        throw UsageError("two inputs would both be written to " + name + " in " +
                         options.outputDir);
      }
      jobs.push_back({input, (fs::path(options.outputDir) / name).string()});
    }
  }
  for (const Job& job : jobs) {
    if (job.output != "-" && SameFile(job.input, FollowLinks(job.output))) {
      throw UsageError("'" + job.output + "' is the input '" + job.input +
                       "' itself; choose another output");
    }
  }
  return jobs;
}

// The processors this process may run on.
unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return std::max(1u, std::thread::hardware_concurrency());
  }
  return static_cast<unsigned>(CPU_COUNT(&set));
}

std::string Hz(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g Hz", value);
  return text;
}

// Notes on settings that do not do what they seem to: a value a modulation pin overrides,
// a cutoff at or above half the sample rate (the sections' design then breaks down and the
// output is silent, or non-finite under modulation).
void WarnAboutSettings(const ApplyOptions& options, const PropertySettings& settings,
                       ZelEffect* effect, int32_t rate, const ModulationSource* cutoffMod) {
  const std::pair<const char*, const std::string*> pins[] = {
      {"cutoff", &options.cutoffMod}, {"q", &options.qMod}, {"gain", &options.gainMod}};
  for (const auto& [name, source] : pins) {
    if (source->empty() || !settings.Has(name)) continue;
    SayOnce(std::string("note: --") + name + "-mod drives " + name + " across " + name +
            "-range, so --set " + name + "=" + settings.Asked(name) + " has no effect");
  }
  if (hostkit::Get<int32_t>(effect, PropBypass) != 0 ||
      hostkit::Get<int32_t>(effect, PropMute) != 0)
    return;
  const double nyquist = rate / 2.0;
  if (cutoffMod == nullptr) {
    const double cutoff = hostkit::Get<double>(effect, PropCutoff);
    if (cutoff >= nyquist) {
      SayOnce("warning: the cutoff, " + Hz(cutoff) + ", is at or above half the sample rate (" +
              Hz(nyquist) + "): the output is silence");
    }
    return;
  }
  const hostkit::RangeValue range = hostkit::GetRange(effect, PropCutoffRange);
  const double middle = (range.minimum + range.maximum) / 2;
  const double half = (range.maximum - range.minimum) / 2;
  const double top = middle + half * cutoffMod->Reach();
  if (top >= nyquist) {
    SayOnce("warning: --cutoff-mod takes the cutoff up to " + Hz(top) +
            ", at or above half the sample rate (" + Hz(nyquist) +
            "): the output is silent or not finite while it is there");
  }
}

std::string FormatName(int format) {
  SF_FORMAT_INFO entry{};
  entry.format = format & SF_FORMAT_TYPEMASK;
  sf_command(nullptr, SFC_GET_FORMAT_INFO, &entry, sizeof entry);
  std::string name = entry.name != nullptr ? entry.name : "audio";
  return name.substr(0, name.find(' ')) + " " + SampleTypeName(format);
}

// The run's shared parts: the module, the parsed options, what was already said.
struct Session {
  const ApplyOptions& options;
  const hostkit::ModuleLibrary& module;
  PinFormat pinFormat;
  PropertySettings settings;
  NonFinite nonFinite;
  bool presetSaved = false;
};

void ApplyOne(Session& session, const Job& job) {
  const ApplyOptions& options = session.options;
  const auto started = std::chrono::steady_clock::now();
  InputFile input(job.input, RawAudio{options.inRate, options.inChannels, options.inType});
  const int channels = input.channels();
  const int32_t rate = input.sampleRate();
  const int64_t frames = input.frames();
  if (frames == 0) throw InputError("'" + job.input + "' holds no audio; nothing written");
  if (const std::string cut = input.CutShort(); !cut.empty()) {
    throw InputError("'" + job.input + "' is cut short: " + cut + "; nothing written");
  }

  std::unique_ptr<ModulationSource> sources[3];
  const std::string* sourceNames[3] = {&options.cutoffMod, &options.qMod, &options.gainMod};
  const char* what[3] = {"--cutoff-mod", "--q-mod", "--gain-mod"};
  for (int i = 0; i < 3; ++i) {
    if (!sourceNames[i]->empty())
      sources[i] = OpenModulation(what[i], *sourceNames[i], rate, frames);
  }

  const FilterSetup setup{rate, options.block, session.pinFormat, options.resolution};
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned threads =
      std::min<unsigned>(options.threads == 0 ? cores : options.threads, channels);
  // The channels share the settings and the modulation: one filter over interleaved frames.
  ChannelFilter filter(session.module, setup, session.settings, channels, threads);
  for (const std::string& line : filter.clampReports()) SayOnce(line);
  WarnAboutSettings(options, session.settings, filter.effect(), rate, sources[0].get());
  if (!options.savePreset.empty() && !session.presetSaved) {
    SavePreset(options.savePreset, filter.effect());
    session.presetSaved = true;
  }

  const int format =
      OutputFormatFor(job.output, options.type, options.outType,
                      input.format() & SF_FORMAT_TYPEMASK, input.format(), channels, rate);
  SampleEncoder encoder(format, channels, !options.noDither, session.nonFinite);
  OutputFile output(job.output, format, channels, rate, frames, input.tags());

  // Buffers no longer than the file and only those used: every page touched costs a
  // fault, which for a short file is most of its running time.
  // A chunk holds whole blocks, so that the blocks run on one grid over the whole file: the
  // module skips an all-zero block, so a grid restarted at every chunk would change the output.
  const int64_t wholeBlocks = std::max<int64_t>(1, ChunkFrames / options.block) * options.block;
  const int64_t chunkFrames = frames > 0 ? std::min(frames, wholeBlocks) : wholeBlocks;
  // Read ahead and written behind in threads of their own where neither end can keep a
  // thread waiting for ever (ChunkPipeline.h): the input and the modulation files regular
  // files, the output a file or the null device. Chunks in flight: as many as
  // keep each stage busy (4), fewer for many channels, so that they take at most about 16 MiB.
  // On one processor (an affinity mask, a container's limit) the stages could only take
  // turns: they run in turn in this thread, as they do with --threads 1.
  const bool threaded =
      options.threads != 1 && UsableProcessors() > 1 && input.NeverStuck() && output.NeverWaits() &&
      std::all_of(std::begin(sources), std::end(sources),
                  [](const auto& source) { return !source || source->Regular(); });
  // A chunk: the frames as read (floats as the file holds them, or doubles), its rows of
  // the three control pins, and the frames encoded for the output.
  const bool floats = input.HoldsFloats();
  struct Chunk {
    std::vector<float> floats;
    std::vector<double> samples;
    std::vector<double> control[3];
    SampleEncoder::Encoded encoded;
    std::size_t count = 0;
  };
  const int64_t chunkBytes =
      chunkFrames * channels *
      (static_cast<int64_t>(floats ? sizeof(float) : sizeof(double)) + encoder.encodedBytes());
  const std::size_t inFlight =
      threaded ? static_cast<std::size_t>(std::clamp<int64_t>((16 << 20) / chunkBytes, 2, 4)) : 1;
  // The work goes through a chunk a piece at a time: widened, filtered and encoded while the
  // piece is in the cache. A filter over several threads is handed whole chunks, so that
  // its threads start once a chunk.
  const int64_t pieceBlocks = std::max<int64_t>(1, PieceBytes / (channels * 8) / options.block);
  const auto pieceFrames = static_cast<std::size_t>(
      filter.groups() > 1 ? chunkFrames : std::min(chunkFrames, pieceBlocks * options.block));
  std::vector<double> piece(floats ? pieceFrames * channels : 0);
  output.FlushWhileWriting();
  std::vector<Chunk> chunks(inFlight);
  for (Chunk& chunk : chunks) {
    if (floats)
      chunk.floats.resize(chunkFrames * channels);
    else
      chunk.samples.resize(chunkFrames * channels);
    for (int i = 0; i < 3; ++i) chunk.control[i].resize(sources[i] ? chunkFrames : 0);
  }
  Progress progress(frames, channels, !options.quiet);

  int64_t done = 0;
  const auto read = [&](Chunk& chunk) {
    const int64_t got = floats ? input.Read(chunk.floats.data(), chunkFrames)
                               : input.Read(chunk.samples.data(), chunkFrames);
    if (got <= 0) return false;
    chunk.count = static_cast<std::size_t>(got);
    for (int i = 0; i < 3; ++i) {
      if (sources[i]) sources[i]->Read(chunk.control[i].data(), chunk.count);
    }
    return true;
  };
  const auto filterChunk = [&](Chunk& chunk) {
    const auto width = static_cast<std::size_t>(channels);
    for (std::size_t at = 0; at < chunk.count; at += pieceFrames) {
      const std::size_t n = std::min(pieceFrames, chunk.count - at);
      double* samples = piece.data();
      if (floats)
        Widen(chunk.floats.data() + at * width, n * width, samples);
      else
        samples = chunk.samples.data() + at * width;
      const double* mods[3] = {};
      for (int i = 0; i < 3; ++i) {
        if (sources[i]) mods[i] = chunk.control[i].data() + at;
      }
      filter.Process(samples, mods[0], mods[1], mods[2], n);
      encoder.Encode(samples, n, chunk.encoded);
    }
    done += static_cast<int64_t>(chunk.count);
    progress.Update(done);
  };
  const auto write = [&](Chunk& chunk) { encoder.Write(chunk.encoded, output); };
  RunChunks(chunks, threaded, read, filterChunk, write, StopIfInterrupted);
  // A file output is only renamed into place on success; standard output has had every
  // chunk as it was filtered, and says so.
  const std::string outcome =
      job.output == "-" ? "; what went to standard output is incomplete" : "; nothing written";
  if (done == 0) throw InputError("'" + job.input + "' holds no audio" + outcome);
  if (const int64_t declared = input.declaredFrames(); declared > 0 && done < declared) {
    throw InputError("'" + job.input + "' ended after " + std::to_string(done) + " of its " +
                     Counted(declared, "frame") + outcome);
  }
  output.Commit();
  progress.Finish();
  if (const int64_t partial = input.PartialFrameBytes(); partial != 0) {
    std::fprintf(stderr, "brimvale-xf: %s: warning: %s after the last whole frame left out\n",
                 job.input == "-" ? "standard input" : job.input.c_str(),
                 Counted(partial, "byte").c_str());
  }

  const std::string out = job.output == "-" ? "standard output" : job.output;
  const auto nonFiniteInputs = static_cast<int64_t>(filter.nonFiniteInputs());
  if (nonFiniteInputs > 0) {
    std::fprintf(stderr, "brimvale-xf: %s: %s taken as 0\n",
                 job.input == "-" ? "standard input" : job.input.c_str(),
                 Counted(nonFiniteInputs, "non-finite input sample").c_str());
  }
  if (encoder.clipped() > 0) {
    std::fprintf(stderr, "brimvale-xf: %s: clipped %s\n", out.c_str(),
                 Counted(encoder.clipped(), "sample").c_str());
  }
  if (encoder.nonFinite() > 0) {
    const bool one = encoder.nonFinite() == 1;
    std::fprintf(stderr, "brimvale-xf: %s: %s written as %s (--non-finite)\n", out.c_str(),
                 Counted(encoder.nonFinite(), "non-finite sample").c_str(),
                 session.nonFinite == NonFinite::Keep   ? (one ? "it was" : "they were")
                 : session.nonFinite == NonFinite::Clip ? "full scale (NaN as 0)"
                                                        : "0");
  }
  if (encoder.beyond() > 0) {
    std::fprintf(stderr, "brimvale-xf: %s: %s beyond full scale, kept by the float output\n",
                 out.c_str(), Counted(encoder.beyond(), "sample").c_str());
  }
  if (!options.quiet) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "%s -> %s: %s (%.3f s), %d ch, %d Hz, %s%s, %.3f s\n",
                 job.input == "-" ? "standard input" : job.input.c_str(), out.c_str(),
                 Counted(done, "frame").c_str(), static_cast<double>(done) / rate, channels, rate,
                 FormatName(output.format()).c_str(), encoder.dithered() ? " dithered" : "",
                 seconds);
  }
}

}  // namespace

int RunApply(const ApplyOptions& options) {
  const PinFormat pinFormat = ParsePinFormat(options.pinFormat);
  Validate(options, pinFormat);
  if (!options.outType.empty()) ParseSampleType(options.outType);
  if (!options.type.empty() && FormatForName(options.type) == 0) {
    throw UsageError("--type: '" + options.type + "' is not a format libsndfile writes");
  }
  if (const RawAudio raw{options.inRate, options.inChannels, options.inType}; raw.Given()) {
    raw.Info();  // refused before any input is opened
  }
  const std::vector<Job> jobs = PlanJobs(options);
  const hostkit::ModuleLibrary module(FindPlugin(options.plugin));
  Session session{options, module, pinFormat, PropertySettings::Parse(options.settings),
                  ParseNonFinite(options.nonFinite)};
  InterruptGuard interrupts;
  if (jobs.size() == 1) {
    ApplyOne(session, jobs[0]);
    return ExitOk;
  }
  // A batch goes on past a file that fails and ends with the first failure's status; an
  // interruption ends it at once.
  int status = ExitOk;
  for (const Job& job : jobs) {
    try {
      ApplyOne(session, job);
    } catch (const Interruption&) {
      throw;
    } catch (...) {
      const int failed = ReportFailure(std::current_exception());
      if (status == ExitOk) status = failed;
    }
  }
  return status;
}

}  // namespace cli
