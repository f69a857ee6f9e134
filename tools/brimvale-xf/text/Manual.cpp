/*
 * Builds the program's manual page as roff source, from its CLI11 definition and fixed texts.
 * ManualPage appends the sections in order to one string: synopses, command entries and options
 * come from walking the App and its visible subcommands, while exit statuses and examples are cut
 * out of the help footers by paragraph title. Two sorts of text meet here and must not be mixed:
 * plain text from the definition goes through Roff before it is appended, whereas the constants
 * and the results of Synopsis, OptionEntry and CommandBlock are roff already and go in as they
 * are.
 */
#include "Manual.h"

#include <CLI/CLI.hpp>

#include <sstream>
#include <vector>

#include "CommonOptions.h"
#include "Version.h"

namespace cli {

namespace {

// Text as roff shows it: backslashes and hyphens as themselves (a plain "-" may become a
// typographic hyphen, which cannot be typed back), and a line that would start with a
// control character made plain.
std::string Roff(const std::string& text) {
  // For example "-3 dB" on one line and ".wav" on the next become "\-3 dB" and "\&.wav". The \&
  // prints nothing, so it does no harm where the result lands in mid-line.
  std::string out;
  bool lineStart = true;
  for (const char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
    lineStart = c == '\n';
  }
  return out;
}

// The lines of the footer's paragraph titled `title` ("Examples:"), without their indent.
std::vector<std::string> FooterParagraph(const std::string& footer, const std::string& title) {
  std::vector<std::string> lines;
  std::istringstream in(footer);
  // The title must match a whole line, indent included. The paragraph runs to the first empty line
  // or the end of the footer, and a title that is not found gives an empty list.
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!inside) {
      inside = line == title;
      continue;
    }
    if (line.empty()) break;
    lines.push_back(line.substr(line.find_first_not_of(' ')));
  }
  return lines;
}

std::vector<std::string> Examples(const CLI::App& command) {
  auto lines = FooterParagraph(command.get_footer(), "Examples:");
  if (lines.empty()) lines = FooterParagraph(command.get_footer(), "Example:");
  return lines;
}

// A command line in a literal block, broken with "\" continuations before it would pass
// the 80 columns of a terminal (less the page's indent and the block's), never between an
// option and its value.
std::string CommandBlock(const std::string& command) {
  constexpr std::size_t width = 69;
  std::vector<std::string> units;
  std::istringstream words(command);
  for (std::string word; words >> word;) {
    // A word joins the unit before it when that is a long option still without a value, so "--set
    // cutoff=800" moves as one. A flag followed by a file name is joined as well, which only rules
    // out a break between the two.
    const bool value = !units.empty() && units.back().starts_with("--") &&
                       units.back().find(' ') == std::string::npos && !word.starts_with("-");
    if (value)
      units.back() += " " + word;
    else
      units.push_back(word);
  }
  std::string out = ".PP\n.RS 4\n.nf\n";
  std::string line;
  for (const std::string& word : units) {
    // The sum counts the blank before the unit and the " \" that may follow: a line of 50
    // characters takes a unit of 16 (50 + 1 + 16 + 2 = 69) but not one of 17. Lengths are taken
    // before Roff, whose escapes add no columns in print.
    if (!line.empty() && line.size() + 1 + word.size() + 2 > width) {
      out += Roff(line) + " \\e\n";
      line = "    ";
    } else if (!line.empty() && line != "    ") {
      line += ' ';
    }
    line += word;
  }
  return out + Roff(line) + "\n.fi\n.RE\n";
}

std::vector<const CLI::App*> Commands(const CLI::App& app) {
  std::vector<const CLI::App*> commands;
  // The empty filter gives every defined subcommand; the call without an argument would give those
  // used on the command line.
  for (const CLI::App* command : app.get_subcommands({})) {
    if (!command->get_group().empty()) commands.push_back(command);  // "" is hidden
  }
  return commands;
}

std::string Synopsis(const CLI::App& command) {
  std::string line = "\\fBbrimvale\\-xf " + Roff(command.get_name()) + "\\fR [\\fIOPTIONS\\fR]";
  for (const CLI::Option* option : command.get_options()) {
    if (!option->get_positional()) continue;
    std::string name = "\\fI" + Roff(option->get_name()) + "\\fR";
    if (option->get_items_expected_max() > 1) name += "...";
    line += " " + (option->get_required() ? name : "[" + name + "]");
  }
  return line;
}

// One option as a tagged paragraph: its names, its value, its help and its default.
std::string OptionEntry(const CLI::Option& option) {
  std::string names;
  for (const std::string& name : option.get_snames()) names += "\\fB\\-" + Roff(name) + "\\fR, ";
  for (const std::string& name : option.get_lnames()) names += "\\fB\\-\\-" + Roff(name) + "\\fR, ";
  // Each name left a comma and a blank behind, and the last pair is cut. This needs at least one
  // short or long name, so a purely positional option must not come here.
  names.resize(names.size() - 2);
  if (option.get_items_expected_max() > 0) names += " \\fI" + Roff(option.get_type_name()) + "\\fR";
  std::string text = option.get_description();
  if (!option.get_default_str().empty()) text += " (default: " + option.get_default_str() + ")";
  return ".TP\n" + names + "\n" + Roff(text) + "\n";
}

// What no option says. Written in roff; \- is a hyphen that stays one.
constexpr const char* Description = R"(.B brimvale\-xf
loads the Brimvale\-XF module, a resonant low\-pass filter of order 2 to 10 with
per\-sample modulation of its cutoff, Q and gain, through the module's own binary
interface, exactly as any host does, and drives it with audio files, streams and test
signals.
Each channel of a file gives, to the bit, what an instance of its own would give;
channels run on parallel threads with identical results whatever the thread count.
.PP
Settings are given as
.BI \-\-set " NAME" = VALUE
(or read from a preset); whatever their order on the command line they are applied
)";

// After the order the settings are applied in.
constexpr const char* DescriptionEnd =
    R"(A value the module clamps is reported with the value it stored.
.PP
Standard output carries data only: audio for
.BR \- ,
the output of
.B info
and the table of
.BR response .
Every report goes to standard error, one line per failure.
)";

// Roff source, copied in unescaped: a line that starts with a period or an apostrophe is a
// request, so wrapped prose must not begin with either. .BR sets its arguments in bold and roman
// by turns with no blank between, which keeps the comma against the extension, and \(dq prints a
// double quote inside a quoted argument.
constexpr const char* Formats = R"(OUT's extension chooses its format:
.BR .wav ,
.BR .flac ,
.B .ogg
(Vorbis),
.BR .opus ,
.BR .aiff / .aif ,
.BR .caf ,
.BR .w64 ,
.BR .rf64 ,
.BR .au ,
.BR .mp3 ,
and any other extension libsndfile knows;
.B \-\-type
overrides it (needed for
.B \-
or an unknown extension).
.B \-\-out\-type
chooses the sample type within the format; without it OUT keeps IN's where the format
holds it, else the closest (a float input goes to FLAC as 24 bits).
A WAV output that would pass 4 GiB is written as RF64; one of unknown length (from
standard input) as RF64 that becomes plain WAV at the close when it fits.
.PP
Integer outputs are rounded to nearest.
Outputs of 16 bits or fewer are dithered with triangular (TPDF) noise of one step either
way, independent for each channel, unless
.BR \-\-no\-dither .
Samples beyond full scale are clipped and counted; float outputs keep them and say how
many.
NaN and infinite samples become what
.B \-\-non\-finite
says, and are counted.
.PP
The speaker layout and the text fields of IN go to OUT as far as OUT's format holds them.
The layout (a channel mask) goes into WAV (as WAVE_FORMAT_EXTENSIBLE when it is more than
mono or left and right), RF64, FLAC, CAF and AIFF.
A FLAC output gets every Vorbis comment of a FLAC input, repeated names included; a
format that holds one of each field gets a repeated name's values joined with
.BR "\(dq; \(dq" .
)";

// Fixed text, not derived from the definition, so a change in how streams are handled has to be
// carried over by hand.
constexpr const char* Streams = R"(A file name of
.B \-
is standard input (as IN) or standard output (as OUT).
Standard input may hold any format libsndfile reads.
Into a pipe only formats that can stream are written: WAV (its header then gives no real
length, as streaming writers do), FLAC, Ogg Vorbis and Opus, AU and raw; AIFF, CAF, W64,
RF64 and MP3 need a file, or a redirection to one.
A stream that ends before the length its header declares is reported, with a non\-zero
status; what already went to standard output then is incomplete, and the message says so.
Standard output is never a terminal: audio there needs a redirection or a pipe.
)";

constexpr const char* FilesAndSafety = R"(An output file is never written in place.
It is written under a temporary name in the same folder,
.BI . OUT . PID @ HOST . XXXXXX .brimvale\-xf\-partial ,
so the folder must be writable (a temporary file is made beside OUT); every write and the
close are checked, the file is flushed to the disk, and only then is it renamed over OUT,
after which the folder is flushed too.
When OUT is a symbolic link, the temporary is made beside its target and the link stays.
OUT keeps its permissions.
.PP
A full disk, a disk that fails to flush, an input with no audio or cut short, an
interruption or any other failure leave an existing OUT as it was.
A power cut or a system crash right after the command leaves either the old OUT or the
whole new one.
A run that is killed leaves its temporary behind; the next run on the same machine that
writes into that folder removes it once the process it names is gone (only regular files
of this pattern owned by the same user).
.PP
A device such as
.I /dev/null
or a named pipe is written into, never replaced.
.BR \-\-save\-preset ,
and
.BR response 's
.B \-\-csv
and
.BR \-\-plot ,
replace their files the same way.
)";

constexpr const char* Environment = R"(.TP
.B BRIMVALE_XF_PLUGIN
The module to load when no
.B \-\-plugin
is given (else
.I Brimvale\-XF.so
next to the program, or in
.I ../lib/brimvale\-xf/
beside it in an installed tree).
.TP
.B BRIMVALE_XF_PROCESSOR
Read by the module when it is loaded:
.B sse2
keeps it off its AVX2 code, on a processor that has it.
The results are the same bit for bit; only the speed differs.
)";

}  // namespace

std::string ManualPage(const CLI::App& app) {
  std::string page = ".\\\" The manual page of brimvale-xf, written by `brimvale-xf manual`.\n";
  // The third argument of .TH, the date, is left empty, so the page does not change from day to
  // day. BRIMVALE_VERSION must be a string literal, since it is joined to the literals on either
  // side.
  page += ".TH BRIMVALE\\-XF 1 \"\" \"brimvale\\-xf " BRIMVALE_VERSION "\" \"User Commands\"\n";
  // The form "name \- summary" on one line is what whatis and apropos index.
  page += ".SH NAME\nbrimvale\\-xf \\- " +
          Roff("filter audio files through the Brimvale-XF module") + "\n";

  const std::vector<const CLI::App*> commands = Commands(app);
  page += ".SH SYNOPSIS\n";
  for (const CLI::App* command : commands) page += Synopsis(*command) + "\n.br\n";
  page += "\\fBbrimvale\\-xf\\fR \\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n";

  page += ".SH DESCRIPTION\n";
  page += Description;
  // Finishes the sentence that Description breaks off at "they are applied", so the three pieces
  // have to stay in this order.
  page += Roff("ranges first, then " + SettingNames(false, " and ") + ".") + "\n";
  page += DescriptionEnd;

  page += ".SH COMMANDS\n";
  for (const CLI::App* command : commands) {
    // The period is added here, so descriptions in the definition must come without one; the same
    // holds for the positional arguments below.
    page += ".TP\n" + Synopsis(*command) + "\n" + Roff(command->get_description()) + ".\n";
    for (const CLI::Option* option : command->get_options()) {
      if (option->get_positional()) {
        page +=
            ".IR " + Roff(option->get_name()) + " :\n" + Roff(option->get_description()) + ".\n";
      }
    }
  }

  page += ".SH OPTIONS\n";
  page += "Every command takes\n.BR \\-h ,\n.B \\-\\-help\n(its own help).\n";
  // Help is described once by the line above, so the program's own help option is left out here by
  // name, and each command's further down by pointer.
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_name() != "--help" && option->get_name() != "-h,--help") {
      page += OptionEntry(*option);
    }
  }
  for (const CLI::App* command : commands) {
    std::string entries;
    for (const CLI::Option* option : command->get_options()) {
      if (option->get_positional() || option == command->get_help_ptr()) continue;
      entries += OptionEntry(*option);
    }
    // Entries are gathered first so that a command without options of its own gets no empty
    // heading.
    if (!entries.empty()) page += ".SS " + Roff(command->get_name()) + "\n" + entries;
  }

  page += ".SH FORMATS\n";
  page += Formats;
  page += ".SH STREAMS\n";
  page += Streams;
  page += ".SH \"FILES AND SAFETY\"\n";
  page += FilesAndSafety;
  page += ".SH ENVIRONMENT\n";
  page += Environment;

  page += ".SH \"EXIT STATUS\"\n";
  for (const std::string& line : FooterParagraph(app.get_footer(), "Exit status:")) {
    // "STATUS  meaning", or a line that goes on with the meaning above it.
    const auto gap = line.find("  ");
    // FooterParagraph has removed the indent, so two blanks can only stand after some text: "2
    // bad usage" has its gap at 1 and splits into the tag "2" and the meaning from position 3. A
    // line that continues a meaning must hold no double blank, or it would start an entry of its
    // own.
    if (gap == std::string::npos) {
      page += Roff(line) + "\n";
      continue;
    }
    page += ".TP\n.B " + Roff(line.substr(0, gap)) + "\n" +
            Roff(line.substr(line.find_first_not_of(' ', gap))) + "\n";
  }
  page +=
      ".PP\nA batch that meets a failure goes on with its other files and ends with the first "
      "failure's status.\n";

  page += ".SH EXAMPLES\n";
  for (const std::string& example : Examples(app)) page += CommandBlock(example);
  for (const CLI::App* command : commands) {
    for (const std::string& example : Examples(*command)) page += CommandBlock(example);
  }
  page += ".SH \"SEE ALSO\"\n.BR sox (1),\n.BR ffmpeg (1)\n";
  return page;
}

}  // namespace cli
