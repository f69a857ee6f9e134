/*
 * Turns a CLI11 parse error into one line in this program's words, ending with the help command to
 * read. UsageMessage asks the app which command was parsed and hands it to Describe, which picks a
 * wording by the error's class. The names and values are cut out of the parser's own message text,
 * then looked up among the command's options for their type or description. A message that doesn't
 * have the expected form is passed on as the parser wrote it.
 */
#include "UsageMessage.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <sstream>

#include "Nearest.h"

namespace cli {

namespace {

// What a value of each of the help's value names must be.
std::string Expected(const std::string& typeName) {
  // These names must match the type names given to the options; one not listed here is shown as it
  // is, so NAME=VALUE reads "a NAME=VALUE".
  if (typeName == "N") return "a whole number";
  if (typeName == "COUNT") return "a whole number, 0 or more";
  if (typeName == "HZ") return "a whole number of hertz";
  if (typeName == "S") return "a number of seconds";
  if (typeName == "BITS") return "16 or 32";
  return "a " + typeName;
}

// The option of `command` that the parser names "--threads" (or "FILES").
const CLI::Option* FindOption(const CLI::App& command, const std::string& name) {
  for (const CLI::Option* option : command.get_options()) {
    if (option->check_name(name) || option->get_name() == name) return option;
  }
  return nullptr;
}

// Long names only, with the dashes put back because CLI11 keeps them without, so that they compare
// equal to what the user typed.
std::vector<std::string> OptionNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

// The text after the parser's "...: " lead-in.
std::string After(const std::string& text, const std::string& lead) {
  const auto at = text.find(lead);
  return at == std::string::npos ? "" : text.substr(at + lead.size());
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The order matters: the case without a command comes first because the later ones dereference
// command. Each later case returns only when it could make sense of the text; otherwise control
// falls through to the last line.
std::string Describe(const CLI::App& app, const CLI::App* command, const CLI::ParseError& error,
                     const std::vector<std::string>& arguments) {
  const std::string what = error.what();
  const std::string prefix = command != nullptr ? command->get_name() + ": " : "";

  // No command recognised: the first word that is not an option was meant to be one.
  if (command == nullptr) {
    std::string known;
    const std::vector<std::string> commands = CommandNames(app);
    for (std::size_t i = 0; i < commands.size(); ++i) {
      // Joins the names as a sentence would: three commands give "a, b and c", two give "a and b".
      known += (i == 0 ? "" : i + 1 == commands.size() ? " and " : ", ") + commands[i];
    }
    if (arguments.empty()) return "no command given; the commands are " + known;
    const std::string& word = arguments.front();
    if (word.starts_with("-")) {
      // Cuts off an attached value, so "--x=3" is reported as '--x'; without '=' find gives npos
      // and substr keeps the whole word.
      return "unknown option '" + word.substr(0, word.find('=')) +
             "'; options come after the command (" + known + ")";
    }
    const std::string nearest = DidYouMean(word, commands);
    return "unknown command '" + word + "'" +
           (nearest.empty() ? "; the commands are " + known : nearest);
  }

  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    const std::vector<std::string> extras = Words(After(what, "expected: "));
    for (const std::string& extra : extras) {
      // Options are looked for before plain words, since an unknown option leaves its value behind
      // as well: for "--sett q=2" the message should name --sett, not q=2.
      if (extra.starts_with("-")) {
        const std::string name = extra.substr(0, extra.find('='));
        const std::vector<std::string> names = OptionNames(*command);
        // Known to the command, so given before it: "--set q=2 apply ...".
        if (std::find(names.begin(), names.end(), name) != names.end()) {
          return name + " comes after the command: brimvale-xf " + command->get_name() + " " +
                 name + " ...";
        }
        return prefix + "unknown option '" + name + "'" + DidYouMean(name, names);
      }
    }
    if (!extras.empty()) return prefix + "unexpected argument '" + extras.front() + "'";
  }

  if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
    // "Could not convert: --threads = -1"
    const std::string rest = After(what, "convert: ");
    const auto equals = rest.find(" = ");
    if (equals != std::string::npos) {
      // For "--threads = -1" the name is "--threads" and the value "-1", 3 being the length of " =
      // ". With the type COUNT the line reads "--threads: '-1' is not a whole number, 0 or more".
      const std::string name = rest.substr(0, equals), value = rest.substr(equals + 3);
      if (const CLI::Option* option = FindOption(*command, name)) {
        return name + ": '" + value + "' is not " + Expected(option->get_type_name());
      }
    }
  }

  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    // "--set: 1 required NAME=VALUE missing"
    const std::string name = what.substr(0, what.find(':'));
    if (const CLI::Option* option = FindOption(*command, name)) {
      return name + " needs a value: " + option->get_type_name();
    }
  }

  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    // "FILES is required"
    const std::string name = what.substr(0, what.find(' '));
    // When the first word names no option, the requirement is about something else and the
    // parser's sentence is kept.
    if (const CLI::Option* option = FindOption(*command, name)) {
      return prefix + "missing " + name + " (" + option->get_description() + ")";
    }
  }
  return prefix + what;
}

}  // namespace

std::vector<std::string> CommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* command : app.get_subcommands({})) {
    // An empty group is how CLI11 hides a command from the help, so hidden ones are neither listed
    // nor suggested.
    if (!command->get_group().empty()) names.push_back(command->get_name());
  }
  return names;
}

std::string UsageMessage(const CLI::App& app, const CLI::ParseError& error,
                         const std::vector<std::string>& arguments) {
  // Without a filter argument this gives the subcommands met in parsing, unlike the call in
  // CommandNames, which gives those defined. It therefore has to run after the parse that threw
  // the error.
  const std::vector<CLI::App*> parsed = app.get_subcommands();
  const CLI::App* command = parsed.empty() ? nullptr : parsed.front();
  const std::string help =
      command != nullptr ? "brimvale-xf " + command->get_name() + " --help" : "brimvale-xf --help";
  return Describe(app, command, error, arguments) + " (see " + help + ")";
}

}  // namespace cli
