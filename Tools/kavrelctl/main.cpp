// kavrelctl: the command line over the Kavrel library.
#include <signal.h>

#include <string>

#include "commands.h"
#include "items.h"
#include "output.h"
#include "vocabulary.h"

namespace {

using namespace kavrelctl;

struct Options {
  bool json = false;
  bool trace = false;
  bool help = false;
  std::string port;
  Args command;  // the command word and its arguments
  std::string error;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--json") {
      options.json = true;
    } else if (word == "--trace") {
      options.trace = true;
    } else if (word == "-h" || word == "--help") {
      options.help = true;
    } else if (word == "--port") {
      if (i + 1 == argc) {
        options.error = "--port needs a path";
        return options;
      }
      options.port = argv[++i];
    } else if (word.rfind("--port=", 0) == 0) {
      options.port = word.substr(7);
    } else if (!word.empty() && word[0] == '-') {
      options.error = "unknown option \"" + word + "\"";
      return options;
    } else {
      break;
    }
  }
  options.command.assign(argv + i, argv + argc);
  for (const std::string& word : options.command) options.help = options.help || word == "--help";
  return options;
}

struct Command {
  const char* name;
  int (*run)(Context&, const Args&);
};

const Command kCommands[] = {
    {"status", RunStatus},   {"get", RunGet},         {"set", RunSet},
    {"battery", RunBattery}, {"poe", RunPoe},         {"gsensor", RunGsensor},
    {"monitor", RunMonitor}, {"bios-version", RunBiosVersion}, {"version", RunVersion},
    {"help", RunHelp},
};

int Run(Context& ctx, const Args& words) {
  if (words.empty()) return ctx.UsageError("name a command");
  const Args args(words.begin() + 1, words.end());
  for (const Command& command : kCommands) {
    if (words[0] == command.name) return command.run(ctx, args);
  }
  if (FindAction(words[0]) != nullptr && words[0].find('.') == std::string::npos) return RunAction(ctx, words);
  return ctx.UsageError("unknown command \"" + words[0] + "\"");
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away (kavrelctl status | head -1) must not kill the
  // process in the middle of a transaction.
  ::signal(SIGPIPE, SIG_IGN);
  const Options options = ParseOptions(argc, argv);
  SeparateTraceFromOutput(options.trace);
  Context ctx(options.json, options.port);
  if (!options.error.empty()) return ctx.UsageError(options.error);
  if (options.help) return RunHelp(ctx, {});
  return Run(ctx, options.command);
}
