// SPDX-License-Identifier: MIT
// The serial port and the thread services the link needs from the OS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>

namespace kavrel::platform {

using PortHandle = intptr_t;
constexpr PortHandle kInvalidPort = -1;

// Line set-up steps, for the failure trace of the step that failed.
enum class PortStep { kNone, kGetState, kSetState, kGetTimeouts, kSetTimeouts };

// Opens the controller's port at path (port_rule decides which) for exclusive
// use: no other handle, in this or any other process, may open a serial
// device while we hold it. On POSIX a path that names a Unix socket is a
// connection to the service that shares the controller (no line settings, no
// lock). On Windows a name the system does not open as given is tried again
// in the device namespace (\\.\COM12), which also reaches ports numbered
// above 9. Returns 0 and sets *port, or the system error code.
int OpenPortAt(const char* path, PortHandle* port);

// The port number for the trace ("Connect to COM6.").
constexpr int kPortNumber = 6;

// Raw 115200 8N1, no flow control, modem lines DTR and RTS inactive where the
// device has them. Returns kNone, or the failed step with its error in *error.
PortStep ConfigurePort(PortHandle port, int* error);

// Discards pending input and output. Returns 0 or the system error code.
int PurgePort(PortHandle port);

void ClosePort(PortHandle port);

// Writes all bytes, giving up after timeoutMs. Returns 0 or the system error code.
int WritePort(PortHandle port, const uint8_t* data, size_t len, int timeoutMs);

// The receiver's view of the port: it sleeps until bytes arrive, the device goes
// away, or Wake() is called from another thread. No periodic wake-ups. One
// watcher serves one port for its whole life.
class PortWatcher {
 public:
  enum Result { kData, kWoken, kGone };

  PortWatcher();
  ~PortWatcher();
  PortWatcher(const PortWatcher&) = delete;
  PortWatcher& operator=(const PortWatcher&) = delete;

  // False when the wake-up channel or the waiting set could not be created.
  bool Valid() const;

  // Blocks until one of the three; on kData, *got (> 0) bytes are in buf.
  Result WaitAndRead(PortHandle port, uint8_t* buf, size_t cap, size_t* got);

  // Blocks until Wake() only (after the device went away).
  void WaitForWake();

  // Thread-safe; makes the current or next wait return kWoken.
  void Wake();

 private:
  bool Watch(PortHandle port);

  intptr_t wake_;
  intptr_t poller_ = -1;
  PortHandle watched_ = kInvalidPort;
  bool mayHaveMore_ = false;  // the last read filled the buffer: read again before waiting
};

// Raises the thread to the highest priority the OS grants for time-critical
// work. Returns true and the priority read back, or false when refused.
bool RaiseThreadPriority(std::thread& thread, int* priority);

// Puts the calling thread on the OS's normal scheduling: threads that the
// receiver starts inherit its priority, and the application's callbacks must
// not run at it.
void UseNormalPriority();

}  // namespace kavrel::platform
