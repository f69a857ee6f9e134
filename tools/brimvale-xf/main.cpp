// brimvale-xf: a command-line host for the Brimvale-XF filter module. It loads the module
// through its three exports and drives it only through the effect interface.
//
// Standard output carries data only (audio for "-", info, response tables); every report
// goes to standard error. Exit statuses: CliError.h.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "CliError.h"
#include "Commands.h"
#include "Completion.h"
#include "Manual.h"
#include "Nearest.h"
#include "Preset.h"
#include "Report.h"
#include "UsageMessage.h"
#include "Version.h"

namespace {

// Closes the footer of the top-level help. The signal statuses follow from the numbers of the
// signals: SIGINT is 2, so Ctrl-C gives 130, and SIGTERM is 15, which gives 143.
constexpr const char* ExitStatuses =
    "Exit status:\n"
    "  0    done\n"
    "  1    the module failed, or its output was refused (--non-finite fail)\n"
    "  2    usage: the command line asks for something that cannot be done\n"
    "  3    an input (audio, modulation or preset file) cannot be read\n"
    "  4    an output cannot be written\n"
    "  130  interrupted (Ctrl-C; 128 + the signal for SIGHUP, SIGTERM, SIGUSR1,\n"
    "       SIGUSR2, SIGALRM): nothing partial is left\n";

// Shared by info, apply and response, the commands that take a module. The default is told in
// words because it is worked out at run time; path stays as it was when the option is absent.
void AddPlugin(CLI::App& command, std::string& path) {
  command
      .add_option("--plugin", path,
                  "Module to load (default: $BRIMVALE_XF_PLUGIN, else Brimvale-XF.so next to "
                  "this program)")
      ->type_name("PATH");
}

// The settings of one command as typed, kept apart by source until Merge joins them. Each command
// that takes settings has its own instance, since its options are bound to these fields.
struct SettingOptions {
  std::vector<std::string> set;
  std::string preset;
};

// Gives info, apply and response the same settings. The texts are only collected here: no check is
// attached, so the parser accepts a NAME=VALUE without looking into it.
void AddSettings(CLI::App& command, SettingOptions& options) {
  // TakeAll gathers repeated uses in the order typed: "--set cutoff=800 --set q=4 in.wav" leaves
  // two entries in options.set, and in.wav goes to the command's files.
  command
      .add_option("--set", options.set,
                  "cutoff, q, gain, order, mix, feedback, mute, bypass, or cutoff-range, "
                  "q-range, gain-range as MIN:MAX; once per setting. Applied ranges first, then "
                  "order, cutoff, q, gain, mix, feedback, mute, bypass")
      ->type_name("NAME=VALUE")
      ->expected(1)
      // One value per --set: the words after it are files, not more settings.
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command
      .add_option("--preset", options.preset,
                  "Settings file (JSON, as --save-preset writes); --set wins over it")
      ->type_name("FILE");
}

// The preset's settings, then the command line's, so that the latter win.
std::vector<std::string> Merge(const SettingOptions& options) {
  std::vector<std::string> settings;
  // An empty name means that --preset was not given. The file is read after parsing, inside main's
  // second try, so a failure to read it ends in ReportFailure.
  if (!options.preset.empty()) settings = cli::ReadPreset(options.preset);
  // Nothing is removed: with cutoff=500 in the preset and --set cutoff=800 the list holds both,
  // the preset's first. The order alone carries the precedence, so the two sources must not be
  // swapped.
  settings.insert(settings.end(), options.set.begin(), options.set.end());
  return settings;
}

}  // namespace

// Both commands that write audio take it.
constexpr const char* NoDitherHelp =
    "Do not dither outputs of 16 bits or fewer (TPDF, on by default)";

// Works in three stages: declare the commands and bind their options to local structs, parse, then
// run the one command that was named. help, completion and manual print text made from the command
// tree and return before the filter commands are considered, so they read no preset. Parse errors
// and failures of a running command have separate try blocks because the first need the command
// tree and the typed words to be explained.
int main(int argc, char** argv) {
  CLI::App app{
      "brimvale-xf: filter audio files through the Brimvale-XF module and draw its "
      "response",
      "brimvale-xf"};
  // The two literals are joined by the compiler, so BRIMVALE_VERSION has to expand to a string
  // literal.
  app.set_version_flag("--version", "brimvale-xf " BRIMVALE_VERSION);
  // Exactly one command: none is a parse error. The upper limit also lets "help apply" pass apply
  // to help as its argument, where it would otherwise start a second command.
  app.require_subcommand(1);
  // The examples are made a std::string first because ExitStatuses is a pointer, and + cannot join
  // a literal to a pointer.
  app.footer(std::string("Examples:\n"
                         "  brimvale-xf info --set cutoff=800 --json\n"
                         "  brimvale-xf apply in.wav out.flac --set cutoff=800 --set q=4\n"
                         "  brimvale-xf apply *.wav --output-dir filtered --preset warm.json\n"
                         "  sox in.wav -t wav - | brimvale-xf apply - - --set q=2 | play -\n"
                         "  brimvale-xf response --set q=1 --set cutoff=1000 --plot response.png\n"
                         "\n") +
             ExitStatuses);

  // CLI11 keeps references to the fields bound below and fills them during parse, so these structs
  // must stay in scope, and in place, until the command has run. The same holds for those of the
  // other commands.
  cli::InfoOptions info;
  SettingOptions infoSettings;
  CLI::App* infoCommand = app.add_subcommand("info",
                                             "Show the module's name, version, pins and "
                                             "properties as a host sees them (after --set)");
  AddSettings(*infoCommand, infoSettings);
  infoCommand->add_flag("--json", info.json, "Print it as JSON");
  infoCommand
      ->add_option("--save-preset", info.savePreset, "Write the settings in force to FILE (JSON)")
      ->type_name("FILE");
  AddPlugin(*infoCommand, info.plugin);
  infoCommand->footer(
      "Examples:\n"
      "  brimvale-xf info --json\n"
      "  brimvale-xf info --set cutoff=800 --set q=4 --save-preset warm.json");

  cli::ApplyOptions apply;
  SettingOptions applySettings;
  CLI::App* applyCommand = app.add_subcommand("apply", "Stream IN through the filter into OUT");
  // The parser only asks for at least one name. Whether the last one is an output or one more
  // input depends on --output-dir, which may come before or after the names, so that can be
  // settled only after parsing.
  applyCommand
      ->add_option("FILES", apply.files,
                   "IN OUT, or the inputs with --output-dir; '-' is standard input or output")
      ->type_name("FILE")
      ->required();
  applyCommand
      ->add_option("--output-dir", apply.outputDir, "Write each input into DIR under its own name")
      ->type_name("DIR");
  AddSettings(*applyCommand, applySettings);
  applyCommand
      ->add_option("--save-preset", apply.savePreset, "Write the settings in force to FILE (JSON)")
      ->type_name("FILE");
  applyCommand
      ->add_option("--cutoff-mod", apply.cutoffMod,
                   "Drive \"CutOff Osc\" (it then overrides --set cutoff): a mono file "
                   "at IN's rate (+-1.0 sweeps cutoff-range) or "
                   "lfo:RATE_HZ[:SHAPE[:DEPTH]] (sine, triangle, saw, square)")
      ->type_name("SRC");
  applyCommand->add_option("--q-mod", apply.qMod, "Drive \"Q Osc\", as --cutoff-mod")
      ->type_name("SRC");
  applyCommand->add_option("--gain-mod", apply.gainMod, "Drive \"Gain Osc\", as --cutoff-mod")
      ->type_name("SRC");
  applyCommand
      ->add_option("--in-rate", apply.inRate,
                   "Read IN as raw (headerless) audio at this rate; with --in-channels and "
                   "--in-type, for a stream such as sox's -t raw or ffmpeg's -f s16le")
      ->type_name("HZ");
  applyCommand->add_option("--in-channels", apply.inChannels, "Channels of a raw IN")
      ->type_name("N");
  applyCommand
      ->add_option("--in-type", apply.inType,
                   "Sample type of a raw IN, little-endian and interleaved: pcm8, pcmu8, "
                   "pcm16, pcm24, pcm32, float, double")
      ->type_name("TYPE");
  applyCommand
      ->add_option("--type", apply.type,
                   "Format of OUT (wav, flac, ogg, opus, aiff, caf, w64, rf64, au, mp3, ...); "
                   "default: from OUT's extension, IN's for '-'")
      ->type_name("FORMAT");
  applyCommand
      ->add_option("--out-type", apply.outType,
                   "Sample type of OUT: pcm8, pcmu8, pcm16, pcm24, pcm32, float, double "
                   "(default: IN's, where the format holds it)")
      ->type_name("TYPE");
  applyCommand->add_flag("--no-dither", apply.noDither, NoDitherHelp);
  // capture_default_str copies the value the field holds at this moment into the help text. The
  // defaults therefore live in the options struct alone, and a field changed after this call would
  // be shown with its old value.
  applyCommand
      ->add_option("--non-finite", apply.nonFinite,
                   "What NaN and infinite output samples become: zero, clip (full scale), "
                   "keep (float outputs), fail")
      ->type_name("WHAT")
      ->capture_default_str();
  applyCommand->add_option("--block", apply.block, "Samples per block (1 to 65536)")
      ->type_name("N")
      ->capture_default_str();
  applyCommand
      ->add_option("--pin-format", apply.pinFormat,
                   "Samples handed to the module: double, float, int32, int16")
      ->type_name("FORMAT")
      ->capture_default_str();
  applyCommand
      ->add_option("--resolution", apply.resolution,
                   "Host resolution, 16 or 32 bits (the module's full scale)")
      ->type_name("BITS")
      ->capture_default_str();
  applyCommand
      ->add_option("--threads", apply.threads,
                   "Threads for multi-channel files (default: one per core)")
      ->type_name("COUNT");
  applyCommand->add_flag("--quiet,-q", apply.quiet, "No progress bar and no summary line");
  AddPlugin(*applyCommand, apply.plugin);
  applyCommand->footer(
      "Examples:\n"
      "  brimvale-xf apply in.wav out.wav --set cutoff=1200 --set q=6\n"
      "  brimvale-xf apply in.flac out.flac --set cutoff-range=200:4000 --cutoff-mod "
      "lfo:0.25:triangle\n"
      "  brimvale-xf apply in.wav out.wav --pin-format int16 --out-type float\n"
      "  brimvale-xf apply a.wav b.wav --output-dir out --type flac");

  cli::ResponseOptions response;
  SettingOptions responseSettings;
  CLI::App* responseCommand =
      app.add_subcommand("response", "Measure the filter's magnitude and phase response");
  AddSettings(*responseCommand, responseSettings);
  responseCommand->add_option("--rate", response.rate, "Sample rate in Hz")
      ->type_name("HZ")
      ->capture_default_str();
  responseCommand->add_option("--length", response.length, "Impulse response length in samples")
      ->type_name("N")
      ->capture_default_str();
  responseCommand
      ->add_option("--plot", response.plot, "Draw the response into FILE.png or FILE.svg")
      ->type_name("FILE");
  responseCommand->add_option("--csv", response.csv, "Write every bin to FILE as CSV")
      ->type_name("FILE");
  responseCommand
      ->add_option("--magnitude-range", response.magnitudeRange,
                   "Magnitude axis of the plot, LOW:HIGH in dB (default: 96 dB from the top)")
      ->type_name("LOW:HIGH");
  AddPlugin(*responseCommand, response.plugin);
  responseCommand->footer(
      "Examples:\n"
      "  brimvale-xf response --set cutoff=1000 --set q=1\n"
      "  brimvale-xf response --set order=10 --set q=5 --plot resonant.svg --csv resonant.csv");

  // Takes neither settings nor a module, hence no AddSettings, no AddPlugin and no Merge before it
  // runs.
  cli::GenerateOptions generate;
  CLI::App* generateCommand =
      app.add_subcommand("generate", "Write a test signal to listen to the filter with");
  generateCommand
      ->add_option("OUT", generate.output, "Audio file to write (.wav, .flac, ...; '-': stdout)")
      ->type_name("FILE")
      ->required();
  generateCommand->add_option("--signal", generate.signal, "chord, noise or sweep")
      ->type_name("NAME")
      ->capture_default_str();
  generateCommand->add_option("--seconds", generate.seconds, "Length in seconds")
      ->type_name("S")
      ->capture_default_str();
  generateCommand->add_option("--rate", generate.rate, "Sample rate in Hz")
      ->type_name("HZ")
      ->capture_default_str();
  generateCommand->add_option("--channels", generate.channels, "Channels")
      ->type_name("N")
      ->capture_default_str();
  generateCommand->add_option("--type", generate.type, "Format of OUT, as for apply")
      ->type_name("FORMAT");
  generateCommand
      ->add_option("--out-type", generate.outType,
                   "Sample type of OUT (default: float, else pcm24, else the format's own; "
                   "16 bits or fewer are dithered)")
      ->type_name("TYPE");
  generateCommand->add_flag("--no-dither", generate.noDither, NoDitherHelp);
  generateCommand->add_flag("--quiet,-q", generate.quiet, "No summary line");
  generateCommand->footer("Example:\n  brimvale-xf generate chord.wav --seconds 4");

  std::string helpTopic;
  CLI::App* helpCommand = app.add_subcommand("help", "Show this help, or a command's");
  // Not required: "brimvale-xf help" alone leaves helpTopic empty, which selects the top-level
  // help.
  helpCommand->add_option("COMMAND", helpTopic, "info, apply, response or generate")
      ->type_name("COMMAND");
  // A subcommand starts with a copy of its parent's footer; the empty one keeps the general
  // examples and the exit statuses out of this command's own help.
  helpCommand->footer("");
  // For the build: print the bash completion script and the manual page made from these
  // options.
  CLI::App* completionCommand = app.add_subcommand("completion", "")->group("");
  // An empty group hides a command from the help listing, yet it is still parsed like the others.
  CLI::App* manualCommand = app.add_subcommand("manual", "")->group("");

  // Parsing would only complain of a missing command, so the whole help is shown instead. It goes
  // to standard error, with the usage status, because no data was asked for and a pipe behind the
  // program should receive none.
  if (argc <= 1) {
    std::fputs(app.help().c_str(), stderr);
    return cli::ExitUsage;
  }
  // The requests for help and for the version are themselves derived from ParseError, so their
  // handlers have to come first; after it, --help would be reported as a usage error with status
  // 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // exit prints the requested text on standard output and returns 0.
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // The words as typed, without the program's name. App::exit is not used for real errors: it
    // would print the library's own message and return one of its own error codes rather than
    // ExitUsage.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::fprintf(stderr, "brimvale-xf: %s\n", cli::UsageMessage(app, e, arguments).c_str());
    return cli::ExitUsage;
  }

  // An App converts to true once its name was met on the command line.
  if (*helpCommand) {
    if (helpTopic.empty()) {
      std::fputs(app.help().c_str(), stdout);
      return cli::ExitOk;
    }
    // The name is checked first because get_subcommand throws for an unknown one, and this code
    // stands outside both try blocks: the exception would end the program without a message of its
    // own or a usage status.
    const std::vector<std::string> commands = cli::CommandNames(app);
    if (std::find(commands.begin(), commands.end(), helpTopic) == commands.end()) {
      std::fprintf(stderr, "brimvale-xf: help: unknown command '%s'%s\n", helpTopic.c_str(),
                   cli::DidYouMean(helpTopic, commands).c_str());
      return cli::ExitUsage;
    }
    // As `brimvale-xf COMMAND --help` shows it: "Usage: brimvale-xf COMMAND ...".
    std::fputs(app.get_subcommand(helpTopic)->help("brimvale-xf").c_str(), stdout);
    return cli::ExitOk;
  }
  if (*completionCommand) {
    std::fputs(cli::BashCompletion(app).c_str(), stdout);
    return cli::ExitOk;
  }
  if (*manualCommand) {
    std::fputs(cli::ManualPage(app).c_str(), stdout);
    return cli::ExitOk;
  }

  // Covers Merge as well as the commands, since reading a preset can fail too. Only the chosen
  // command's settings are merged, so no other preset is opened.
  try {
    if (*infoCommand) {
      info.settings = Merge(infoSettings);
      return cli::RunInfo(info);
    }
    if (*applyCommand) {
      apply.settings = Merge(applySettings);
      return cli::RunApply(apply);
    }
    if (*responseCommand) {
      response.settings = Merge(responseSettings);
      return cli::RunResponse(response);
    }
    if (*generateCommand) return cli::RunGenerate(generate);
  } catch (...) {
    // The handler has to catch everything: Interruption has no base class, so a handler for
    // std::exception would let it through. current_exception hands the active exception on with
    // its type intact, for ReportFailure to tell the cases apart.
    return cli::ReportFailure(std::current_exception());
  }
  // The limit of one required command leaves nothing to arrive here; the return keeps the status
  // defined should a command be added without a branch above.
  return cli::ExitUsage;
}
