// SPDX-License-Identifier: MIT
// kavrel-sim: the far end of the Kavrel serial line on a pseudo-terminal. It
// answers as the main-board controller, the PoE controller behind it and the
// battery module behind the pass-through channel, sends notifications and
// injects faults on command. Clients open SlavePath() as their serial port.
//
// State changes and faults go through one line-command language, Command();
// "help" lists it with every item's default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kavrel::sim {

struct Options {
  // 0: replies go out at once. Otherwise the line is modelled at this rate,
  // baud / 10 bytes per second each way: a request counts as received when
  // its last byte would have arrived, and output leaves at that pace.
  int baud = 0;
};

class Simulator {
 public:
  explicit Simulator(Options options = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Opens a new pseudo-terminal and starts serving it.
  bool Start(std::string* error);
  // Stops serving and closes the pseudo-terminal; the state is kept.
  void Stop();
  // The device vanishes: the line is closed and clients see a hang-up.
  void Hangup();
  bool Running() const;

  const std::string& SlavePath() const;

  // One control line; the reply is "ok", a value, or "error: ..." ("help"
  // answers with several lines).
  std::string Command(const std::string& line);
  static std::string Help();

  // Writes raw bytes to the line at once; false when the line is down.
  bool Send(const std::vector<uint8_t>& bytes);

  // Every complete request frame received, F1 to F2 as on the wire, in order
  // (also those dropped as malformed).
  std::vector<std::vector<uint8_t>> Requests() const;
  size_t RequestCount() const;
  // Bytes a client wrote that the simulator has not read yet.
  bool InputPending() const;
  bool WaitForRequests(size_t n, int timeoutMs) const;
  void ClearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kavrel::sim
