// SPDX-License-Identifier: MIT
// The controller's COM port through the Win32 communications API.
//
// The port is opened for overlapped I/O so that the receiver can wait for input
// and for its wake-up event at once: an idle link sleeps in the driver, and
// Disconnect ends the wait immediately. The port's read time-outs (interval
// 500, multiplier 100, constant 500 ms) are the ones the controller's protocol
// was designed with; the receiver never depends on how a driver applies them:
//  - input that is already queued is read with the exact queued count, which
//    every driver completes at once;
//  - the wait for input is WaitCommEvent on EV_RXCHAR, and after it a one-byte
//    read, which ends when a byte arrives or after the time-outs (600 ms) with
//    nothing. The read keeps a driver that cannot wait for line events from
//    making the receiver spin (Wine's driver on a pseudo-terminal ends the wait
//    at once as cancelled); such a driver is served by one-byte reads until
//    the line goes idle.
#include <windows.h>
#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

// windows.h maps ConfigurePort to the print spooler's ConfigurePortA.
#undef ConfigurePort

#include "platform/serial_port.h"

namespace kavrel::platform {

namespace {

constexpr DWORD kBaudRate = CBR_115200;
constexpr BYTE kDataBits = 8;
constexpr COMMTIMEOUTS kPortTimeouts = {
    500,   // ReadIntervalTimeout
    100,   // ReadTotalTimeoutMultiplier
    500,   // ReadTotalTimeoutConstant
    0,     // WriteTotalTimeoutMultiplier
    1500,  // WriteTotalTimeoutConstant
};
constexpr DWORD kReceiveEvents = EV_RXCHAR;

// The prefix of the device-namespace form of a port's name, which also
// reaches ports numbered above 9.
constexpr const char* kDeviceNamespace = "\\\\.\\";

HANDLE Handle(PortHandle port) { return reinterpret_cast<HANDLE>(port); }

HANDLE OpenByName(const char* name) {
  return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
}

int LastError() {
  const DWORD error = GetLastError();
  return error != 0 ? static_cast<int>(error) : static_cast<int>(ERROR_GEN_FAILURE);
}

PortStep Failed(PortStep step, int* error) {
  *error = LastError();
  return step;
}

// An overlapped operation's own manual-reset event, for one caller at a time.
class IoEvent {
 public:
  IoEvent() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~IoEvent() {
    if (event_ != nullptr) CloseHandle(event_);
  }
  IoEvent(const IoEvent&) = delete;
  IoEvent& operator=(const IoEvent&) = delete;

  HANDLE get() const { return event_; }

  // A fresh OVERLAPPED bound to the event.
  OVERLAPPED Start() {
    ResetEvent(event_);
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_;
    return overlapped;
  }

 private:
  HANDLE event_;
};

}  // namespace

int OpenPortAt(const char* path, PortHandle* port) {
  HANDLE handle = OpenByName(path);
  if (handle == INVALID_HANDLE_VALUE && std::strncmp(path, kDeviceNamespace, std::strlen(kDeviceNamespace)) != 0) {
    handle = OpenByName((std::string(kDeviceNamespace) + path).c_str());
  }
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  *port = reinterpret_cast<PortHandle>(handle);
  return 0;
}

PortStep ConfigurePort(PortHandle port, int* error) {
  const HANDLE handle = Handle(port);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(handle, &dcb)) return Failed(PortStep::kGetState, error);
  dcb.BaudRate = kBaudRate;
  dcb.ByteSize = kDataBits;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fParity = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  if (!SetCommState(handle, &dcb)) return Failed(PortStep::kSetState, error);

  COMMTIMEOUTS CommTimeOuts{};
  if (!GetCommTimeouts(handle, &CommTimeOuts)) return Failed(PortStep::kGetTimeouts, error);
  CommTimeOuts = kPortTimeouts;
  if (!SetCommTimeouts(handle, &CommTimeOuts)) return Failed(PortStep::kSetTimeouts, error);
  return PortStep::kNone;
}

int PurgePort(PortHandle port) {
  return PurgeComm(Handle(port), PURGE_RXCLEAR | PURGE_TXCLEAR) ? 0 : LastError();
}

void ClosePort(PortHandle port) {
  if (port != kInvalidPort) CloseHandle(Handle(port));
}

int WritePort(PortHandle port, const uint8_t* data, size_t len, int timeoutMs) {
  const HANDLE handle = Handle(port);
  IoEvent done;
  if (done.get() == nullptr) return LastError();
  OVERLAPPED overlapped = done.Start();
  if (!WriteFile(handle, data, static_cast<DWORD>(len), nullptr, &overlapped)) {
    if (GetLastError() != ERROR_IO_PENDING) return LastError();
    // The driver's write time-out normally ends the write; this bound also
    // holds for a driver that ignores it.
    if (WaitForSingleObject(done.get(), static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
      CancelIoEx(handle, &overlapped);
    }
  }
  DWORD written = 0;
  if (!GetOverlappedResult(handle, &overlapped, &written, TRUE)) return LastError();
  return written == len ? 0 : static_cast<int>(ERROR_TIMEOUT);
}

namespace {

// The receiver's side of the port. Everything an overlapped operation touches
// lives here, outside any stack frame, and every operation has completed before
// WaitAndRead returns.
struct ReceiverPort {
  enum Outcome { kCompleted, kFailed, kStopped };

  HANDLE wake = nullptr;  // manual reset: set by Wake(), never reset
  IoEvent io;
  OVERLAPPED overlapped{};
  DWORD events = 0;
  bool eventMaskSet = false;
  // After a line-event wait the next wait is a one-byte read; after a read,
  // a line-event wait again unless line events failed and the line is busy.
  bool nextWaitIsLineEvent = true;
  bool lineEventsFailed = false;

  // Waits until the pending operation completes or Wake() is called. On a wake
  // the operation is ended and its completion awaited before returning: a new
  // event mask ends a pending WaitCommEvent in every driver (Wine's polling one
  // included), and CancelIoEx ends a read.
  Outcome Await(HANDLE port, DWORD* transferred) {
    const HANDLE waits[] = {wake, io.get()};
    const bool woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0;
    if (woken) {
      SetCommMask(port, kReceiveEvents);
      CancelIoEx(port, &overlapped);
    }
    const BOOL ok = GetOverlappedResult(port, &overlapped, transferred, TRUE);
    if (woken) return kStopped;
    // A read ended by its time-outs: Windows reports success with the bytes
    // that came, Wine reports ERROR_TIMEOUT.
    return ok || GetLastError() == ERROR_TIMEOUT ? kCompleted : kFailed;
  }

  Outcome WaitForLineEvent(HANDLE port) {
    if (!eventMaskSet) eventMaskSet = SetCommMask(port, kReceiveEvents) != FALSE;
    if (!eventMaskSet) return kFailed;
    overlapped = io.Start();
    if (!WaitCommEvent(port, &events, &overlapped) && GetLastError() != ERROR_IO_PENDING) return kFailed;
    DWORD unused = 0;
    return Await(port, &unused);
  }

  Outcome Read(HANDLE port, uint8_t* buf, DWORD count, DWORD* got) {
    overlapped = io.Start();
    if (!ReadFile(port, buf, count, nullptr, &overlapped) && GetLastError() != ERROR_IO_PENDING) return kFailed;
    return Await(port, got);
  }
};

ReceiverPort* Receiver(intptr_t state) { return reinterpret_cast<ReceiverPort*>(state); }

// The count of bytes in the driver's input queue; false when the port is gone.
// Also acknowledges line errors, which some drivers require before the next read.
bool QueuedInput(HANDLE port, DWORD* queued) {
  DWORD errors = 0;
  COMSTAT comSTAT{};
  if (!ClearCommError(port, &errors, &comSTAT)) return false;
  *queued = comSTAT.cbInQue;
  return true;
}

}  // namespace

// wake_ holds the receiver's ReceiverPort: its wake-up event and its I/O state.
PortWatcher::PortWatcher() : wake_(0) {
  auto* receiver = new (std::nothrow) ReceiverPort;
  if (receiver == nullptr) return;
  receiver->wake = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  wake_ = reinterpret_cast<intptr_t>(receiver);
}

PortWatcher::~PortWatcher() {
  ReceiverPort* receiver = Receiver(wake_);
  if (receiver == nullptr) return;
  if (receiver->wake != nullptr) CloseHandle(receiver->wake);
  delete receiver;
}

bool PortWatcher::Valid() const {
  const ReceiverPort* receiver = Receiver(wake_);
  return receiver != nullptr && receiver->wake != nullptr && receiver->io.get() != nullptr;
}

PortWatcher::Result PortWatcher::WaitAndRead(PortHandle port, uint8_t* buf, size_t cap, size_t* got) {
  ReceiverPort& receiver = *Receiver(wake_);
  const HANDLE handle = Handle(port);
  const DWORD capacity = static_cast<DWORD>(std::min<size_t>(cap, MAXDWORD));
  for (;;) {
    DWORD queued = 0;
    if (!QueuedInput(handle, &queued)) return kGone;
    DWORD count = 0;
    ReceiverPort::Outcome outcome;
    if (queued > 0) {
      // Exactly what is queued: completes at once whatever the read time-outs.
      outcome = receiver.Read(handle, buf, std::min(queued, capacity), &count);
    } else if (receiver.nextWaitIsLineEvent) {
      outcome = receiver.WaitForLineEvent(handle);
      receiver.nextWaitIsLineEvent = false;
      receiver.lineEventsFailed = outcome == ReceiverPort::kFailed;
      if (outcome != ReceiverPort::kStopped) continue;
    } else {
      outcome = receiver.Read(handle, buf, 1, &count);
      receiver.nextWaitIsLineEvent = count == 0 || !receiver.lineEventsFailed;
    }
    if (outcome == ReceiverPort::kStopped) return kWoken;
    if (outcome == ReceiverPort::kFailed) return kGone;
    if (count > 0) {
      *got = count;
      return kData;
    }
  }
}

void PortWatcher::WaitForWake() { WaitForSingleObject(Receiver(wake_)->wake, INFINITE); }

void PortWatcher::Wake() { SetEvent(Receiver(wake_)->wake); }

bool RaiseThreadPriority(std::thread& thread, int* priority) {
  const HANDLE handle = static_cast<HANDLE>(pthread_gethandle(thread.native_handle()));
  if (handle == nullptr || !SetThreadPriority(handle, THREAD_PRIORITY_TIME_CRITICAL)) return false;
  const int readBack = GetThreadPriority(handle);
  if (readBack == THREAD_PRIORITY_ERROR_RETURN) return false;
  *priority = readBack;
  return true;
}

void UseNormalPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL); }

}  // namespace kavrel::platform
