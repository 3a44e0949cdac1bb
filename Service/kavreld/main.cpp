// SPDX-License-Identifier: MIT
// kavreld: owns the controller's serial line and shares it among every program
// through Unix sockets.
#include <CLI/CLI.hpp>

#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config.h"
#include "config_reader.h"
#include "service.h"

namespace {

using kavreld::Key;

struct KeyOption {
  const Key* key;
  CLI::Option* option;
};

std::string HelpOf(const Key& key) {
  const std::string fallback = kavreld::DefaultText(key);
  return fallback.empty() ? key.help : key.help + " Default: " + fallback + ".";
}

// The keys that are also options: --NAME VALUE, or --NAME alone for a switch.
std::vector<KeyOption> AddKeyOptions(CLI::App& app, std::map<std::string, std::string>& values) {
  std::vector<KeyOption> options;
  for (const Key& key : kavreld::Keys()) {
    if (!key.onCommandLine) continue;
    const std::string flag = "--" + key.name;
    CLI::Option* option = key.form == kavreld::kYesNo
                              ? app.add_flag(flag)->description(HelpOf(key))
                              : app.add_option(flag, values[key.name], HelpOf(key))->type_name(key.form);
    options.push_back({&key, option});
  }
  return options;
}

std::vector<kavreld::Assignment> CommandLineAssignments(const std::vector<KeyOption>& options,
                                                        const std::map<std::string, std::string>& values) {
  std::vector<kavreld::Assignment> assignments;
  for (const KeyOption& given : options) {
    if (given.option->count() == 0) continue;
    const bool isSwitch = given.key->form == kavreld::kYesNo;
    assignments.push_back({given.key->name, isSwitch ? "yes" : values.at(given.key->name), kavreld::kCommandLine});
  }
  return assignments;
}

// --check-config: the configuration in use on standard output, or each
// problem on standard error.
int CheckConfig(const kavreld::LoadedConfig& loaded) {
  for (const kavreld::Problem& problem : loaded.problems) std::cerr << problem.Text() << "\n";
  if (!loaded.problems.empty()) return 1;
  std::cout << kavreld::EffectiveConfig(loaded);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "kavreld: owns the Kavrel controller's serial line and serves every program that uses the Kavrel library\n"
      "through a control socket and a read-only socket. Runs in the foreground and logs to standard error.\n"
      "Each option but --config and --check-config sets the key of the same name of kavreld.conf(5)."};
  app.set_version_flag("--version", std::string("kavreld ") + KAVRELD_VERSION);
  std::string file = kavreld::kDefaultConfigFile;
  CLI::Option* config = app.add_option(
      "--config", file, std::string("The configuration file; when named here it must exist (default: ") + file + ")");
  bool checkConfig = false;
  app.add_flag("--check-config", checkConfig,
               "Read the configuration as a start would, print every key with its value and where it comes from, "
               "and exit: 1 with a line per problem when there is one");
  std::map<std::string, std::string> values;
  const std::vector<KeyOption> keyOptions = AddKeyOptions(app, values);
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);  // --help or --version
  } catch (const CLI::ParseError& e) {
    std::cerr << "kavreld: " << e.what() << " (see kavreld --help)" << std::endl;
    return 2;
  }

  kavreld::Sources sources{file, config->count() > 0, CommandLineAssignments(keyOptions, values)};
  kavreld::LoadedConfig loaded = kavreld::ReadConfig(sources);
  if (checkConfig) return CheckConfig(loaded);
  bool usageError = false;
  for (const kavreld::Problem& problem : loaded.problems) {
    if (!problem.FromCommandLine()) continue;
    std::cerr << "kavreld: " << problem.what << std::endl;
    usageError = true;
  }
  if (usageError) return 2;
  kavreld::Service service(std::move(sources));
  return service.Run(std::move(loaded));
}
