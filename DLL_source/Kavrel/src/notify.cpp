// SPDX-License-Identifier: MIT
#include "notify.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "Kavrel.h"
#include "frame.h"
#include "platform/serial_port.h"
#include "trace.h"

namespace kavrel {

namespace {

constexpr uint8_t kKeyAddress = 1;
constexpr uint8_t kAlarmAddress = 3;
constexpr uint8_t kSleepKey = 0x81;

std::atomic<KeyCallBackFunction> g_keyCallback{nullptr};
std::atomic<SystemAlarmCallBackFunction> g_alarmCallback{nullptr};
std::atomic<BatteryCallBackFunction> g_batteryCallback{nullptr};

// Runs callbacks on a few worker threads so the receiver never waits for the
// application. While the link is open one worker stays parked for the next
// notification, so even the first after a quiet hour needs no thread start.
// More workers start on demand, at most kMaxWorkers in all, and end after a
// second without work; beyond that, notifications queue up to kMaxQueued and
// further ones are dropped with a trace line.
class CallbackPool {
 public:
  void Post(std::function<void()> task) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (queue_.size() >= kMaxQueued) {
      lock.unlock();
      TraceText("Notification dropped: callback queue full.\r\n");
      return;
    }
    queue_.push_back(std::move(task));
    if (queue_.size() > idle_ && workers_ < kMaxWorkers) StartWorker();
    lock.unlock();
    ready_.notify_one();
  }

  // Connect: the parked worker.
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (resident_.joinable()) return;
    try {
      resident_ = std::thread([this, generation = generation_] { Work(generation); });
      ++workers_;
    } catch (const std::system_error&) {
      // Without it, workers start on demand.
    }
  }

  // Disconnect: the parked worker ends. It is joined when idle; one busy in a
  // callback (which may be waiting for the very thread that disconnects) is let
  // go, and ends when its queue is done. Never waits for a callback.
  void Close() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!resident_.joinable()) return;
    const bool busy = residentBusy_ || resident_.get_id() == std::this_thread::get_id();
    ++generation_;
    residentBusy_ = false;
    ready_.notify_all();
    if (busy) {
      resident_.detach();
      return;
    }
    std::thread resident = std::move(resident_);
    lock.unlock();
    resident.join();
  }

 private:
  static constexpr size_t kMaxWorkers = 4;
  static constexpr size_t kMaxQueued = 1024;
  static constexpr auto kIdleExit = std::chrono::seconds(1);
  static constexpr unsigned kOnDemand = ~0u;

  void StartWorker() {
    try {
      std::thread([this] { Work(kOnDemand); }).detach();
      ++workers_;
    } catch (const std::system_error&) {
      // No thread now: the queued task runs on an existing worker, or on the
      // next one that starts.
    }
  }

  // A parked worker of `generation` waits without a time limit until
  // Disconnect moves the generation on; an on-demand worker waits a second.
  void Work(unsigned generation) {
    platform::UseNormalPriority();
    const bool parked = generation != kOnDemand;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++idle_;
      bool woke;
      if (parked) {
        ready_.wait(lock, [&] { return !queue_.empty() || generation != generation_; });
        woke = generation == generation_;
      } else {
        woke = ready_.wait_for(lock, kIdleExit, [this] { return !queue_.empty(); });
      }
      --idle_;
      if (!woke) break;
      std::function<void()> task = std::move(queue_.front());
      queue_.pop_front();
      if (parked) residentBusy_ = true;
      lock.unlock();
      task();
      lock.lock();
      // A worker let go by Disconnect no longer speaks for the parked one.
      if (parked && generation == generation_) residentBusy_ = false;
    }
    --workers_;
    // A parked worker leaving on Disconnect hands what is left to the others.
    if (!queue_.empty() && idle_ == 0) StartWorker();
    ready_.notify_one();
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  size_t workers_ = 0;
  size_t idle_ = 0;
  std::thread resident_;
  bool residentBusy_ = false;
  unsigned generation_ = 0;
};

// Never destroyed: detached workers may still be running when the process exits.
CallbackPool& Pool() {
  static CallbackPool* pool = new CallbackPool;
  return *pool;
}

// The callback is taken when the notification arrives, so one replaced or
// removed afterwards is not called for it.
template <typename Callback, typename... Args>
void CallBack(const std::atomic<Callback>& slot, Args... args) {
  if (Callback callback = slot.load()) Pool().Post([callback, args...] { callback(args...); });
}

}  // namespace

void StartCallbackWorker() { Pool().Open(); }

void StopCallbackWorker() { Pool().Close(); }

void HandleNotification(const Packet& p) {
  if (p.nDataLen != 1) return;
  const uint8_t value = p.byData[0];
  if (p.byAddress == kKeyAddress && value == kSleepKey) CallBack(g_keyCallback);
  if (p.byAddress == kAlarmAddress) CallBack(g_alarmCallback, static_cast<int>(value));
}

bool HandleBatteryNotification(const Packet& p) {
  // d0, then the module's own frame F1 0A 04 01 v c F2.
  const uint8_t* d = p.byData;
  if (p.nDataLen != 8 || d[1] != kFrameStart || d[2] != DEVICE_BATTERY || d[3] != COMMAND_NOTIFY ||
      d[4] != 1 || d[7] != kFrameEnd) {
    return false;
  }
  if (Crc8(d + 2, 4) == d[6]) CallBack(g_batteryCallback, static_cast<int>(d[5]));
  return true;
}

}  // namespace kavrel

using namespace kavrel;

extern "C" {
void RegisterKeyCallBackFunction(KeyCallBackFunction pfnCallBack) { g_keyCallback.store(pfnCallBack); }
void RegisterSystemAlarmCallBackFunction(SystemAlarmCallBackFunction pfnCallBack) {
  g_alarmCallback.store(pfnCallBack);
}
void ExBat_RegisterBatteryCallBackFunction(BatteryCallBackFunction pfnCallBack) {
  g_batteryCallback.store(pfnCallBack);
}
}
