// SPDX-License-Identifier: MIT
// Which port a program reaches the controller on: one rule for the library's
// Connect, kavrelctl, the utility and kavreld.
//   1. The port KAVREL_SERIAL_PORT names, when it is set and not empty.
//   2. Else kavreld's control socket.
//   3. When that refuses the user (not in its group), kavreld's read-only
//      socket: queries are answered there, settings are refused.
//   4. When nothing answers on the control socket, the controller's device.
// Windows has no service: there the rule is the variable, else the device.
#pragma once

#include <functional>
#include <string>

namespace kavrel::port_rule {

constexpr const char* kPortVariable = "KAVREL_SERIAL_PORT";

// The ports the rule falls back on. A platform without kavreld leaves the
// sockets empty.
struct PortPlaces {
  std::string controlSocket;
  std::string readOnlySocket;
  std::string device;
};

// This platform's places: /run/kavrel/kavreld.sock, /run/kavrel/kavreld-ro.sock
// and /dev/ttyS5; on Windows COM6 alone.
const PortPlaces& DefaultPlaces();

enum class PortKind { kNamed, kControlSocket, kReadOnlySocket, kDevice };

struct PortChoice {
  PortKind kind = PortKind::kDevice;
  std::string path;
  int error = 0;  // what trying the port gave: 0, or the system error code
};

// Tries the port at path: 0, or the system error code.
using PortTry = std::function<int(const std::string& path)>;

// Applies the rule, trying each port in its turn, and returns the port it
// stopped at with what trying it gave.
PortChoice ChoosePort(const PortTry& tryPort, const PortPlaces& places = DefaultPlaces());

// The port Connect uses, found by looking at the files alone: a missing one
// gives ENOENT, a socket closed to the user EACCES. Only connecting tells
// whether anyone answers on a socket, so a socket file left by a kavreld that
// ended is taken for the service here, where Connect goes on to the device.
PortChoice FindPort(const PortPlaces& places = DefaultPlaces());

#ifndef _WIN32
// What connecting to the socket at path gives: 0 when someone answers, else
// the system error code. Nothing stays open.
int ConnectProbe(const std::string& path);
#endif

// The port KAVREL_SERIAL_PORT names, or empty.
std::string NamedPort();

// Names the port for the library and the rule in this process: the library's
// exports take no port, so the name goes through KAVREL_SERIAL_PORT.
void NamePort(const std::string& path);

}  // namespace kavrel::port_rule
