// SPDX-License-Identifier: MIT
// A real kavreld process on a simulated controller: every test gets its own
// temporary directory (device link, sockets, configuration, logs), the
// simulator on its own pseudo-terminal, and helpers for the clients: raw
// socket clients that speak frames, and child processes (library clients,
// kavrelctl).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../frame_packet.h"
#include "frame_reader.h"
#include "simulator.h"

namespace kavreld_test {

// Waits for the condition, checking every few milliseconds; false when it
// still does not hold after timeoutMs.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs);

std::string ReadFile(const std::string& path);
// How many times what occurs in text.
size_t Occurrences(const std::string& text, const std::string& what);
void WriteFile(const std::string& path, const std::string& text, int mode = 0644);

// A child process with standard output and error in one file.
class Child {
 public:
  Child() = default;
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
        const std::string& outputPath);
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  ~Child();

  // The exit code, or -1 if it did not end within timeoutMs (it is then
  // killed), or 128 + signal.
  int Wait(int timeoutMs);
  bool Running();
  void Signal(int signal) const;
  std::string Output() const { return ReadFile(outputPath_); }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string outputPath_;
  int status_ = -1;
};

// A client that writes frames to a kavreld socket and reads what comes back.
class RawClient {
 public:
  explicit RawClient(const std::string& socketPath);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  // The packet without its checksum; the checksum is added and the frame sent.
  void SendPacket(const Bytes& packet);
  void SendBytes(const Bytes& bytes);
  // The next packet (checksum included), or nothing within timeoutMs.
  std::optional<Bytes> ReadPacket(int timeoutMs);
  // True when kavreld closed the connection within timeoutMs (what it sent
  // before is read and dropped).
  bool WaitClosed(int timeoutMs);
  void Close();

 private:
  int fd_ = -1;
  kavrel::FrameReader reader_;
  std::string trace_;
  Bytes pending_;
};

// Request packets (checksum excluded) of common commands.
Bytes ReadRequest(uint8_t address);                  // main board read
Bytes WriteRequest(uint8_t address, uint8_t value);  // main board write of one byte
// A battery module request: inner device, command, address and data, wrapped
// in a pass-through packet.
Bytes BatteryRequest(uint8_t device, uint8_t command, uint8_t address, const Bytes& data = {});

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The configuration file kavreld starts with; tests override it.
  virtual std::string ConfigText() const { return ""; }
  // False: the test starts kavreld itself.
  virtual bool StartsKavreld() const { return true; }
  std::vector<std::string> KavreldArguments() const;

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string ControlSocket() const { return Path("kavreld.sock"); }
  std::string ReadOnlySocket() const { return Path("kavreld-ro.sock"); }
  std::string DeviceLink() const { return Path("tty"); }
  std::string Log() const { return ReadFile(Path("kavreld.log")); }
  bool WaitForLog(const std::string& text, int timeoutMs = 10000) const;

  void StartKavreld();
  // SIGTERM; the exit code.
  int StopKavreld();

  // Points the device link at the simulator's current terminal.
  void LinkDevice();
  std::string Sim(const std::string& line);

  // A program of the build, as a child process, with the library pointed at
  // the socket and its trace off.
  Child Run(const std::vector<std::string>& argv, const std::string& socket, const std::string& outputName);
  Child RunLibraryClient(const std::vector<std::string>& args, const std::string& outputName,
                         const std::string& socket = "");
  Child RunKavrelctl(const std::vector<std::string>& args, const std::string& outputName,
                     const std::string& socket = "");
  // flood_client (one request over and over, count 0: until kavreld closes
  // the connection) as user nobody, the way any local user could; on the
  // control socket, nobody in the socket's group.
  Child RunFloodAsNobody(const Bytes& packet, long count, const std::string& outputName,
                         const std::string& socket = "");

  kavrel::sim::Simulator sim_;
  std::vector<std::string> kavreldEnvironment_;  // added to kavreld's environment
  Child kavreld_;
  std::string dir_;
  bool stopped_ = false;
};

}  // namespace kavreld_test
