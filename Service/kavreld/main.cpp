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
#include "port_rule.h"
#include "service.h"

namespace {

// Turns the command line into Settings and hands over to the Service, whose Run gives the exit
// status. Flags do not write into the configuration directly: they are kept here and applied by
// the overrides callback, and only those given on the command line replace a configured value.
// Telemetry flags are tried on a scratch Options first, so a bad value ends the program with
// status 2 before a Service exists.
struct CommandLine {
  std::string device, socket, readOnlySocket, config = kavreld::kDefaultConfigFile;
  bool debug = false;
  std::vector<std::pair<std::string, CLI::Option*>> telemetry;  // configuration key, flag
};

// The telemetry flags carry configuration keys of the same name.
void AddTelemetryFlags(CLI::App& app, CommandLine& line, std::map<std::string, std::string>& values) {
  static const std::pair<const char*, const char*> kFlags[] = {
      {"poll", "Seconds between two polls of the controller's values (default 10)"},
      {"metrics", "Serve Prometheus metrics on HOST:PORT (default: off)"},
      {"mqtt", "Publish to the MQTT broker mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (default: off)"},
      {"host-id", "This machine's name in MQTT topics (default: the machine id)"},
  };
  for (const auto& [key, help] : kFlags) {
    // CLI11 writes the parsed value through the reference to values[key]. A std::map does not move
    // its elements when others are added, so the earlier references stay valid; the map has to
    // outlive the parse.
    line.telemetry.emplace_back(key, app.add_option(std::string("--") + key, values[key], help));
  }
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  CLI::App app{
      "kavreld: owns the Kavrel controller's serial line and serves every program that uses the Kavrel library\n"
      "through a control socket and a read-only socket. Runs in the foreground and logs to standard error."};
  app.set_version_flag("--version", std::string("kavreld ") + KAVRELD_VERSION);
  const kavrel::port_rule::PortPlaces& places = kavrel::port_rule::DefaultPlaces();
  CLI::Option* device = app.add_option("--device", line.device,
                                       std::string("The controller's serial device (default: ") +
                                           kavrel::port_rule::kPortVariable + ", else " + places.device + ")");
  CLI::Option* socket =
      app.add_option("--socket", line.socket, "The control socket (default: " + places.controlSocket + ")");
  CLI::Option* readOnly = app.add_option("--read-only-socket", line.readOnlySocket,
                                         "The read-only socket (default: " + places.readOnlySocket + ")");
  CLI::Option* config =
      app.add_option("--config", line.config, "The configuration file (default: /etc/kavrel/kavreld.conf)");
  CLI::Option* debug = app.add_flag("--debug", line.debug, "Log every client's connection and more");
  std::map<std::string, std::string> telemetryValues;
  AddTelemetryFlags(app, line, telemetryValues);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 prints the help, version or error text in exit(), and its various error codes all
    // become 2.
    return app.exit(e) == 0 ? 0 : 2;  // --help and --version, or a usage error
  }
  const auto applyTelemetry = [&](kavreld::telemetry::Options& options, std::string* error) {
    for (const auto& [key, option] : line.telemetry) {
      bool known = true;
      // count() tells a flag that was given from one left out, whose entry in telemetryValues is
      // just an empty string.
      if (option->count() > 0 && !kavreld::telemetry::ApplyKey(options, key, telemetryValues[key], &known, error)) {
        return false;
      }
    }
    return true;
  };
  std::string error;
  kavreld::telemetry::Options checked;
  if (!applyTelemetry(checked, &error) || !kavreld::telemetry::Finish(checked, &error)) {
    std::cerr << "kavreld: " << error << std::endl;
    return 2;
  }

  kavreld::Settings settings;
  settings.configFile = line.config;
  // True only when the path was given by the user, not when it is the built-in default.
  settings.configRequired = config->count() > 0;
  // The copy of applyTelemetry still refers to line and telemetryValues in main, and the option
  // pointers belong to app. All three are declared before service and so outlive it.
  settings.overrides = [=](kavreld::Config& c) {
    if (device->count() > 0) c.device = line.device;
    if (socket->count() > 0) c.socket = line.socket;
    if (readOnly->count() > 0) c.readOnlySocket = line.readOnlySocket;
    if (debug->count() > 0) c.debug = true;
    // The same flag values already went through applyTelemetry above, where an error was reported.
    std::string ignored;
    applyTelemetry(c.telemetry, &ignored);
  };
  kavreld::Service service(std::move(settings));
  return service.Run();
}
