// SPDX-License-Identifier: MIT
// The command line as CLI11 knows it, built from the command table: options
// anywhere, -h/--help for each command. The manual page, the shell
// completion and the JSON Schema are written from the same parser and tables.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "context.h"

namespace kavrelctl {

struct Options {
  bool json = false;
  bool trace = false;
  bool version = false;
  bool man = false;
  bool completion = false;
  bool jsonSchema = false;
  bool profileSchema = false;
  std::string port;
  std::string command;  // as the command table names it
  Args args;
  ProfileOptions profile;
};

std::unique_ptr<CLI::App> BuildParser(Options& options);

// The options of the profile command that the parser's subcommand stands
// for; none for the other commands.
void AddProfileOptions(CLI::App& command, ProfileOptions& options);

// The help of the tool, or of one of its commands.
std::string HelpText(const CLI::App& app, const std::string& command);

// kavrelctl.1 in roff, the bash completion script, the JSON Schema of the
// --json documents and that of settings profiles.
std::string ManPage(const CLI::App& app);
std::string BashCompletion(const CLI::App& app);
std::string JsonSchema();
std::string ProfileSchema();

}  // namespace kavrelctl
