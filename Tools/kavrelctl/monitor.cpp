// SPDX-License-Identifier: MIT
// monitor: one line per notification of the controller (sleep key, system
// alarm, battery module event), time-stamped, until interrupted.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "Kavrel.h"
#include "commands.h"
#include "output.h"
#include "vocabulary.h"

namespace kavrelctl {

namespace {

// The vocabulary's bit tables are constant arrays without destructors:
// callbacks may still read them on library threads while the process exits.
constexpr EventBit kKeyBits[] = {kSleepKey};

// How often the link is probed: a hang-up shows as a failing query.
constexpr long kProbeIntervalNs = 500L * 1000 * 1000;

std::mutex g_printing;
bool g_json = false;

// "2024-05-01T08:05:03.123+02:00": local time with its offset.
std::string Timestamp() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  char seconds[32];
  char zone[8];
  std::strftime(seconds, sizeof seconds, "%Y-%m-%dT%H:%M:%S", &local);
  std::strftime(zone, sizeof zone, "%z", &local);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%s.%03ld", seconds, now.tv_nsec / 1000000);
  const std::string offset = zone;
  return std::string(stamp) + offset.substr(0, 3) + ":" + offset.substr(3);
}

void PrintEvent(const char* event, const int* value, const std::vector<std::string>& texts) {
  const std::lock_guard<std::mutex> lock(g_printing);
  if (g_json) {
    Json json = {{"time", Timestamp()}, {"event", event}};
    if (value != nullptr) json["value"] = *value;
    json["texts"] = texts;
    PrintJson(json);
  } else {
    std::string line = Timestamp() + " " + event;
    if (value != nullptr) {
      char hex[8];
      std::snprintf(hex, sizeof hex, " 0x%02X", *value & 0xFF);
      line += hex;
    }
    for (size_t i = 0; i < texts.size(); ++i) line += (i == 0 ? " " : ", ") + texts[i];
    Print(line + "\n");
  }
  // Nobody reads any more (a closed pipe): end the monitor.
  if (OutputClosed()) ::kill(::getpid(), SIGTERM);
}

void OnKey() { PrintEvent("key", nullptr, TextsOfSetBits(kKeyBits, kSleepKeyValue)); }
void OnAlarm(int alarm) { PrintEvent("alarm", &alarm, TextsOfSetBits(kSystemAlarmBits, alarm)); }
void OnBattery(int event) { PrintEvent("battery", &event, TextsOfSetBits(kBatteryAlarmBits, event)); }

void RegisterCallbacks(bool on) {
  RegisterKeyCallBackFunction(on ? OnKey : nullptr);
  RegisterSystemAlarmCallBackFunction(on ? OnAlarm : nullptr);
  ExBat_RegisterBatteryCallBackFunction(on ? OnBattery : nullptr);
}

bool IsSocket(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The library reaches the controller through kavreld: the port is its socket.
bool ThroughService(const Context& ctx) { return IsSocket(ctx.Port()); }

// A failed write or a link marked lost: the device or the service is gone. A
// time-out only means the controller did not answer this once.
bool LinkGone(int result) { return result == RESULT_WRITE_FAILED || result == RESULT_NOT_CONNECTED; }

bool ProbeLink() {
  int version = 0;
  return !LinkGone(GetMCUVersion(&version));
}

// Waits for a stop signal for one probe interval: true when one came.
bool StopRequested(const sigset_t& stop) {
  const timespec interval{0, kProbeIntervalNs};
  return sigtimedwait(&stop, nullptr, &interval) > 0;
}

}  // namespace

int RunMonitor(Context& ctx, const Args& args) {
  if (!args.empty()) return ctx.UsageError("monitor takes no arguments");
  // The stop signals are blocked in every thread (the library's threads inherit
  // the mask) and taken here, so the link is closed before the process ends.
  sigset_t stop;
  sigemptyset(&stop);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, sig);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  g_json = ctx.json();
  RegisterCallbacks(true);
  if (const int code = ctx.Connect(); code != kExitOk) return code;
  const bool service = ThroughService(ctx);
  PrintError("monitoring; interrupt to stop");

  bool serviceLost = false;
  while (!StopRequested(stop)) {
    if (serviceLost ? ctx.Reopen() : ProbeLink()) {
      if (serviceLost) PrintEvent("service-back", nullptr, {"the service on " + ctx.Port() + " answers again"});
      serviceLost = false;
      continue;
    }
    if (!service) {
      RegisterCallbacks(false);
      const std::lock_guard<std::mutex> lock(g_printing);
      return ctx.Report(kExitNoPort, "monitor: the device on " + ctx.Port() + " went away (hang-up)",
                        {{"result", ResultName(RESULT_NOT_CONNECTED)},
                         {"code", RESULT_NOT_CONNECTED},
                         {"problem", "device-gone"},
                         {"port", ctx.Port()}});
    }
    if (!serviceLost) PrintEvent("service-lost", nullptr, {"the service on " + ctx.Port() + " dropped; reconnecting"});
    serviceLost = true;
  }
  RegisterCallbacks(false);
  return kExitOk;
}

}  // namespace kavrelctl
