// SPDX-License-Identifier: MIT
// Reads kavreld's configuration through the key table, the same way at start,
// on reload and for --check-config: the defaults, the environment, the file,
// then the command line, each value checked once where it is read.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "config.h"

namespace kavreld {

constexpr const char* kCommandLine = "command line";

// A value for a key and where it comes from: "default", "environment
// KAVREL_SERIAL_PORT", "FILE:LINE" or "command line".
struct Assignment {
  std::string key;
  std::string value;
  std::string origin;
};

struct Sources {
  std::string file;           // empty: none
  bool fileRequired = false;  // named on the command line: it must exist
  std::vector<Assignment> commandLine;
};

// A line or value that cannot be used, and the part of kavreld it stops.
struct Problem {
  std::string origin;  // "FILE:LINE", "FILE", "default" or "command line"
  std::string what;    // "max-clients needs a number from 1 to 1048576", or "--poll: needs ..."
  Part part;

  std::string Text() const { return origin + ": " + what; }
  bool FromCommandLine() const { return origin == kCommandLine; }
  bool Fatal() const { return part == Part::kService; }
};

struct LoadedConfig {
  Config config;                               // every part with a problem switched off
  std::map<std::string, std::string> origins;  // by key
  std::vector<Problem> problems;

  bool Fatal() const;
};

LoadedConfig ReadConfig(const Sources& sources);

// The configuration in use, one key a line in the table's order, as the file
// would give it, with where each value comes from: "KEY = VALUE  # ORIGIN".
std::string EffectiveConfig(const LoadedConfig& loaded);

}  // namespace kavreld
