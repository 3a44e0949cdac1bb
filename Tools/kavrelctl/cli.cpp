// SPDX-License-Identifier: MIT
#include "cli.h"

#include "commands.h"

namespace kavrelctl {

namespace {

// CLI11's help lists the positional arguments by this name.
constexpr const char* kArgumentsName = "arguments";

// Changes only the usage line; the rest of the help is CLI11's own.
class Formatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string name) const override {
    // Only the program itself has no parent. A subcommand takes its arguments from the command
    // table, and one that is not in the table falls back to CLI11's line.
    if (app->get_parent() == nullptr) return "Usage: kavrelctl [OPTIONS] COMMAND [ARGUMENTS...]\n";
    for (const Command& command : Commands()) {
      if (app->get_name() == command.name) {
        return std::string("Usage: kavrelctl [OPTIONS] ") + command.name + " " + command.arguments + "\n";
      }
    }
    return CLI::Formatter::make_usage(app, name);
  }
};

}  // namespace

// The parser keeps references to the fields of options and fills them while parsing, so options
// must outlive the returned parser.
std::unique_ptr<CLI::App> BuildParser(Options& options) {
  auto app = std::make_unique<CLI::App>("kavrelctl - command-line client of the Kavrel management controller",
                                        "kavrelctl");
  auto formatter = std::make_shared<Formatter>();
  formatter->label("Subcommands", "Commands");
  formatter->label("Positionals", "Arguments");
  app->formatter(formatter);
  app->add_option("-p,--port", options.port, "serial port or service socket (else $KAVREL_SERIAL_PORT)")
      ->type_name("PATH");
  app->add_flag("-j,--json", options.json, "one JSON document on standard output (monitor: one per line)");
  app->add_flag("--trace", options.trace, "the library's frame trace on standard error");
  app->add_flag("-V,--version", options.version, "versions of kavrelctl and of the library");
  // An empty group hides an option from the help; the completion script skips such options as
  // well.
  app->add_flag("--man", options.man, "write the manual page in roff")->group("");
  app->add_flag("--bash-completion", options.completion, "write the bash completion script")->group("");
  app->add_flag("--json-schema", options.jsonSchema, "write the JSON Schema of the --json documents")->group("");
  app->add_flag("--profile-schema", options.profileSchema, "write the JSON Schema of settings profiles")->group("");
  app->footer("Run kavrelctl COMMAND --help for a command's items and values, man kavrelctl for the manual.");
  // No command at all is accepted, so that --version or --man can stand alone.
  app->require_subcommand(0, 1);
  // Lets a program option follow the command, as in "kavrelctl status --json". A subcommand
  // inherits this, the case rule and the formatter when it is added, so all three are set before
  // the loop.
  app->fallthrough();
  app->ignore_case();
  for (const Command& command : Commands()) {
    CLI::App* sub = app->add_subcommand(command.name, command.summary);
    // All commands share one argument list, as no more than one of them can be given.
    if (*command.arguments != '\0') sub->add_option(kArgumentsName, options.args, command.arguments);
    AddProfileOptions(*sub, options.profile);
    sub->footer(CommandDetails(command.name));
    // Stores the table's spelling even when the user typed another case. The name is copied
    // because the callback runs long after the loop.
    sub->callback([&options, name = std::string(command.name)] { options.command = name; });
  }
  return app;
}

std::string HelpText(const CLI::App& app, const std::string& command) {
  if (command.empty()) return app.help();
  // The empty filter lists every subcommand; without an argument CLI11 would return only those
  // that were parsed.
  for (const CLI::App* sub : app.get_subcommands({})) {
    // check_name follows the parser's case rule, so "STATUS" finds status. An unknown command
    // gives an empty text.
    if (sub->check_name(command)) return sub->help();
  }
  return "";
}

}  // namespace kavrelctl
