// SPDX-License-Identifier: MIT
#include "link.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <thread>

#include "Kavrel.h"
#include "dispatch.h"
#include "frame_reader.h"
#include "notify.h"
#include "platform/console.h"
#include "platform/module.h"
#include "platform/serial_port.h"
#include "port_rule/port_rule.h"
#include "slots.h"
#include "trace.h"

namespace kavrel::link {

namespace {

using platform::PortHandle;
using platform::PortStep;

constexpr int kWriteTimeoutMs = 1500;
constexpr auto kThreadStartWait = std::chrono::milliseconds(5000);
// Trace text of a partial frame is held back until the frame ends, so a frame is
// one write; garbage without frames is written out past this size.
constexpr size_t kTraceFlushSize = 4096;

// The link's state lives as long as the process: a host may exit without
// Disconnect, and the receiver must not find its state destroyed under it (nor
// may a still-running thread object be destroyed, which ends the process).
struct LinkState {
  // Connect and Disconnect run one at a time, from any thread.
  std::mutex connectMutex;
  // Writers share the port; closing it waits for them, so a frame is never
  // written to a descriptor that was closed and reused under it.
  std::shared_mutex portMutex;
  std::atomic<PortHandle> port{platform::kInvalidPort};
  // The device went away: commands fail at once until Disconnect.
  std::atomic<bool> lost{false};
  std::atomic<bool> running{false};
  std::thread receiver;
  std::unique_ptr<platform::PortWatcher> watcher;
  std::mutex startMutex;
  std::condition_variable started;
};

LinkState& State() {
  static LinkState* state = new LinkState;
  return *state;
}

void FlushTrace(std::string& trace) {
  TraceText(trace);
  trace.clear();
}

void FeedBytes(FrameReader& reader, const uint8_t* bytes, size_t n, std::string& trace) {
  for (size_t i = 0; i < n; ++i) {
    const FrameReader::Result result = reader.Feed(bytes[i], trace);
    if (result == FrameReader::kMore) continue;
    FlushTrace(trace);
    if (result == FrameReader::kPacket) Dispatch(reader.packet());
  }
  if (!reader.InFrame() || trace.size() > kTraceFlushSize) FlushTrace(trace);
}

void ReceiverThread(PortHandle port, platform::PortWatcher* watcher) {
  TraceText("Thread Start.");
  LinkState& state = State();
  {
    std::lock_guard<std::mutex> lock(state.startMutex);
    state.running.store(true);
  }
  state.started.notify_all();

  auto reader = std::make_unique<FrameReader>();
  std::string trace;
  uint8_t buf[4096];
  while (state.running.load()) {
    size_t got = 0;
    const auto result = watcher->WaitAndRead(port, buf, sizeof buf, &got);
    if (result == platform::PortWatcher::kWoken) break;
    if (result == platform::PortWatcher::kGone) {
      // The device went away: nothing more will come. Commands now fail at
      // once; the receiver sleeps until Disconnect instead of spinning on a
      // dead descriptor.
      FlushTrace(trace);
      TraceText("\r\nDevice lost: hang-up or read error on the port.\r\n");
      state.lost.store(true);
      InterruptWaits();
      watcher->WaitForWake();
      break;
    }
    FeedBytes(*reader, buf, got, trace);
  }
  FlushTrace(trace);
  TraceText("Thread End.");
}

void StopReceiver() {
  LinkState& state = State();
  if (!state.receiver.joinable()) return;
  state.running.store(false);
  state.watcher->Wake();
  state.receiver.join();
  state.watcher.reset();
}

void ClosePortHandle() {
  LinkState& state = State();
  std::unique_lock<std::shared_mutex> lock(state.portMutex);
  platform::ClosePort(state.port.exchange(platform::kInvalidPort));
  state.lost.store(false);
}

// A command waiting for its reply ends at once, with RESULT_NOT_CONNECTED.
void CloseLink() {
  StopReceiver();
  ClosePortHandle();
  InterruptWaits();
}

// The set-up traces name the Win32 communications calls of the port's first
// platform; every platform writes them as they are, for the step that failed.
const char* StepFailureFormat(PortStep step) {
  switch (step) {
    case PortStep::kGetState: return "GetCommState failed with error %d.\n";
    case PortStep::kSetState: return "SetCommState failed with error %d.\n";
    case PortStep::kGetTimeouts: return "GetCommTimeouts failed with error %d.\n";
    case PortStep::kSetTimeouts: return "SetCommTimeouts failed with error %d.\n";
    case PortStep::kNone: break;
  }
  return "";
}

int FailConnect(int result) {
  ClosePortHandle();
  return result;
}

bool StartReceiver(PortHandle port) {
  auto watcher = std::make_unique<platform::PortWatcher>();
  if (!watcher->Valid()) return false;
  LinkState& state = State();
  try {
    state.running.store(false);
    state.receiver = std::thread(ReceiverThread, port, watcher.get());
  } catch (const std::system_error&) {
    return false;
  }
  state.watcher = std::move(watcher);
  return true;
}

void RaiseReceiverPriority() {
  int priority = 0;
  if (!platform::RaiseThreadPriority(State().receiver, &priority)) {
    TraceText("Set Thread Priority failed!!!\r\n");
    return;
  }
  TracePrintf("Current thread priority is 0x%x\r\n", static_cast<unsigned>(priority));
}

void WaitUntilReceiverRuns() {
  LinkState& state = State();
  std::unique_lock<std::mutex> lock(state.startMutex);
  state.started.wait_for(lock, kThreadStartWait, [&state] { return state.running.load(); });
}

}  // namespace

bool IsOpen() { return State().port.load() != platform::kInvalidPort && !State().lost.load(); }

bool WriteFrame(const uint8_t* frame, size_t len) {
  LinkState& state = State();
  std::shared_lock<std::shared_mutex> lock(state.portMutex);
  const PortHandle port = state.port.load();
  if (port == platform::kInvalidPort) return false;
  return platform::WritePort(port, frame, len, kWriteTimeoutMs) == 0;
}

}  // namespace kavrel::link

using namespace kavrel;
using namespace kavrel::link;

namespace {

int OpenLink() {
  platform::KeepLoaded();
  if (StartTrace(std::getenv("KAVREL_TRACE"))) platform::AttachTraceConsole();
  CloseLink();

  PortHandle port = platform::kInvalidPort;
  const port_rule::PortChoice choice =
      port_rule::ChoosePort([&port](const std::string& path) { return platform::OpenPortAt(path.c_str(), &port); });
  if (choice.error != 0) {
    TracePrintf("CreateFile failed with error %d.\n", choice.error);
    return RESULT_NOT_CONNECTED;
  }
  State().port.store(port);
  TracePrintf("Connect to COM%d.\r\n", platform::kPortNumber);

  int error = 0;
  if (const PortStep failed = platform::ConfigurePort(port, &error); failed != PortStep::kNone) {
    TracePrintf(StepFailureFormat(failed), error);
    return FailConnect(RESULT_NOT_CONNECTED);
  }
  if (const int purgeError = platform::PurgePort(port); purgeError != 0) {
    TracePrintf("PurgeComm failed with error %d.\n", purgeError);
  }
  if (!StartReceiver(port)) {
    TraceText("_beginthreadex() Failed!!!\r\n");
    return FailConnect(RESULT_THREAD_FAILED);
  }
  RaiseReceiverPriority();
  WaitUntilReceiverRuns();
  StartCallbackWorker();
  return RESULT_OK;
}

}  // namespace

// Nothing may escape to the caller: a failure to lock or to start a thread
// ends the call with its result code.
extern "C" int Connect(void) {
  try {
    std::lock_guard<std::mutex> lock(State().connectMutex);
    return OpenLink();
  } catch (...) {
    return RESULT_THREAD_FAILED;
  }
}

extern "C" void Disconnect(void) {
  try {
    std::lock_guard<std::mutex> lock(State().connectMutex);
    TraceText("Disconnect.\r\n");
    CloseLink();
    StopCallbackWorker();
    StopTrace();
  } catch (...) {
  }
}
