// SPDX-License-Identifier: MIT
// kavrelctl: the command line over the Kavrel library.
#include <signal.h>

#include <cstring>
#include <string>

#include "cli.h"
#include "commands.h"
#include "items.h"
#include "output.h"
#include "suggest.h"
#include "vocabulary.h"

namespace {

using namespace kavrelctl;

// Whether -j/--json was typed, for reporting a parse error in JSON.
bool JsonWanted(int argc, char** argv) {
  // Reads the raw arguments because a failed parse may stop before it sets options.json. Only the
  // exact words count, so main also checks options.json.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-j") == 0 || std::strcmp(argv[i], "--json") == 0) return true;
  }
  return false;
}

std::vector<std::string> OptionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    // An empty group is how CLI11 hides an option, so hidden ones are not suggested. get_lnames()
    // gives names without dashes.
    if (option->get_group().empty()) continue;
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

// An unknown option or command, with the names it may have meant: an item
// typed as a command suggests get.
std::string UnexpectedWordMessage(const CLI::App& app, const std::string& word) {
  // The empty test must come first, as word[0] is then a real character.
  if (!word.empty() && word[0] == '-') return "unknown option \"" + word + "\"" + DidYouMean(word, OptionNames(app));
  if (FindItem(word) != nullptr) return "unknown command \"" + word + "\" (did you mean get " + word + "?)";
  return "unknown command \"" + word + "\"" + DidYouMean(word, CommandNames());
}

// Builds its own Context because Run is not reached. Leftover words take precedence over the
// parser's own message, since they allow a suggestion; only the first is reported.
int ParseFailure(const CLI::App& app, const CLI::ParseError& error, bool json) {
  const Context reporter(json, "");
  const std::vector<std::string> extras = app.remaining();
  if (!extras.empty()) return reporter.UsageError(UnexpectedWordMessage(app, extras.front()));
  return reporter.UsageError(error.what());
}

int RunHelp(const CLI::App& app, const Options& options, Context& ctx) {
  const std::string command = options.args.empty() ? "" : options.args.front();
  if (options.args.size() > 1) return ctx.UsageError("help takes at most one command");
  const std::string text = HelpText(app, command);
  // HelpText returns an empty text for a command it does not know.
  if (text.empty()) return ctx.UsageError(UnexpectedWordMessage(app, command));
  Print(text);
  return kExitOk;
}

int Run(const CLI::App& app, const Options& options) {
  SeparateTraceFromOutput(options.trace);
  Context ctx(options.json, options.port, options.profile);
  // These texts are printed before any command is looked up, so one typed alongside is ignored.
  if (options.man || options.completion || options.jsonSchema || options.profileSchema) {
    Print(options.man            ? ManPage(app)
          : options.completion   ? BashCompletion(app)
          : options.profileSchema ? ProfileSchema()
                                 : JsonSchema());
    return kExitOk;
  }
  if (options.version) return RunVersion(ctx, {});
  // help is handled apart from the table because it needs the parser, which command.run does not
  // receive.
  if (options.command == "help") return RunHelp(app, options, ctx);
  for (const Command& command : Commands()) {
    if (options.command == command.name) return command.run(ctx, options.args);
  }
  // Reached when the command is empty or not in the table.
  return ctx.UsageError("name a command");
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away (kavrelctl status | head -1) must not kill the
  // process in the middle of a transaction.
  ::signal(SIGPIPE, SIG_IGN);
  // Declared before app so that it outlives the parser built on it.
  Options options;
  const std::unique_ptr<CLI::App> app = BuildParser(options);
  try {
    // CallForHelp derives from ParseError, so its handler must stay first or a request for help
    // would be reported as a usage error.
    app->parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    Print(app->get_subcommands().empty() ? app->help() : app->get_subcommands().front()->help());
    return kExitOk;
  } catch (const CLI::ParseError& error) {
    return ParseFailure(*app, error, JsonWanted(argc, argv) || options.json);
  }
  return Run(*app, options);
}
