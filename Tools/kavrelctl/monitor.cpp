// monitor: one line per notification of the controller (sleep key, system
// alarm, battery module event), time-stamped, until interrupted.
#include <pthread.h>
#include <signal.h>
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

struct Bit {
  int mask;
  const char* text;
};

// Constant arrays without destructors: callbacks may still read them on
// library threads while the process exits.
constexpr Bit kAlarmBits[] = {
    {0x01, "Over voltage"}, {0x02, "Lower voltage"}, {0x04, "Over temperature"},
    {0x08, "Lower temperature"}, {0x10, "Fan error"},
};
constexpr Bit kBatteryBits[] = {
    {0x01, "Low Backup Battery"}, {0x02, "Over Temperature"}, {0x04, "Under Temperature"}, {0x08, "Vin Lost"},
};
constexpr int kSleepKey = 0x81;
constexpr Bit kKeyBits[] = {{kSleepKey, "Sleep Key"}};

std::mutex g_printing;
bool g_json = false;

// "2024-05-01 08:05:03.123" for text, "2024-05-01T08:05:03.123+02:00" for JSON.
std::string Timestamp(bool iso) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  char seconds[32];
  char zone[8];
  std::strftime(seconds, sizeof seconds, iso ? "%Y-%m-%dT%H:%M:%S" : "%Y-%m-%d %H:%M:%S", &local);
  std::strftime(zone, sizeof zone, "%z", &local);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%s.%03ld", seconds, now.tv_nsec / 1000000);
  if (!iso) return stamp;
  const std::string offset = zone;
  return std::string(stamp) + offset.substr(0, 3) + ":" + offset.substr(3);
}

template <size_t N>
std::vector<std::string> TextsOf(const Bit (&bits)[N], int value) {
  std::vector<std::string> texts;
  for (const Bit& bit : bits) {
    if ((value & bit.mask) != 0) texts.push_back(bit.text);
  }
  return texts;
}

void PrintEvent(const char* event, const int* value, const std::vector<std::string>& texts) {
  const std::lock_guard<std::mutex> lock(g_printing);
  if (g_json) {
    JsonObject json;
    json.Text("time", Timestamp(true)).Text("event", event);
    if (value != nullptr) json.Number("value", *value);
    Print(json.Raw("texts", JsonStrings(texts)).str() + "\n");
  } else {
    std::string line = Timestamp(false) + " " + event;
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

void OnKey() { PrintEvent("key", nullptr, TextsOf(kKeyBits, kSleepKey)); }
void OnAlarm(int alarm) { PrintEvent("alarm", &alarm, TextsOf(kAlarmBits, alarm)); }
void OnBattery(int event) { PrintEvent("battery", &event, TextsOf(kBatteryBits, event)); }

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
  RegisterKeyCallBackFunction(OnKey);
  RegisterSystemAlarmCallBackFunction(OnAlarm);
  ExBat_RegisterBatteryCallBackFunction(OnBattery);
  if (const int code = ctx.Connect(); code != kExitOk) return code;
  PrintError("monitoring; interrupt to stop");

  int received = 0;
  sigwait(&stop, &received);
  RegisterKeyCallBackFunction(nullptr);
  RegisterSystemAlarmCallBackFunction(nullptr);
  ExBat_RegisterBatteryCallBackFunction(nullptr);
  return kExitOk;
}

}  // namespace kavrelctl
