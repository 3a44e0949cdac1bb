// SPDX-License-Identifier: MIT
// A program using the real library through kavreld (KAVREL_SERIAL_PORT names
// the socket). Results go to standard error, one line each.
//
//   library_client loop ITEM COUNT     set ITEM to alternating values COUNT
//                                      times, reading each back; exit 0 when
//                                      every call succeeded with its own value
//   library_client listen COUNT MS     print notifications until COUNT came
//                                      (exit 0) or MS passed (exit 1); prints
//                                      "ready" once connected
//   library_client read COUNT          GetMCUVersion COUNT times; prints each
//                                      result code
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Kavrel.h"

namespace {

struct Item {
  const char* name;
  int values;  // the item takes 0..values-1
  int (*set)(int);
  int (*get)(int*);
};

int SetBatteryMDO(int v) { return ExBat_SetMDOControl(v, 1 - v); }
int GetBatteryMDO(int* v) {
  int other = 0;
  const int result = ExBat_GetMDOStatus(v, &other);
  return result == RESULT_OK && other != 1 - *v ? -100 : result;
}

const Item kItems[] = {
    {"bt", 2, SetBTControl, GetBTStatus},
    {"gps", 2, SetGPSControl, GetGPSStatus},
    {"wol", 2, SetWakeOnLanControl, GetWakeOnLanStatus},
    {"ext12v", 2, SetExternal12VControl, GetExternal12VStatus},
    {"rtc", 2, SetRTCControl, GetRTCStatus},
    {"startup", 4, SetStartupShutdownOption, GetStartupShutdownOption},
    {"battery-mdo", 2, SetBatteryMDO, GetBatteryMDO},
};

int Loop(const char* name, int count) {
  const Item* item = nullptr;
  for (const Item& i : kItems) {
    if (std::strcmp(i.name, name) == 0) item = &i;
  }
  if (item == nullptr) return std::fprintf(stderr, "unknown item %s\n", name), 2;
  if (Connect() != RESULT_OK) return std::fprintf(stderr, "connect failed\n"), 1;
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    const int want = i % item->values;
    const int set = item->set(want);
    int got = -1;
    const int get = item->get(&got);
    if (set != RESULT_OK || get != RESULT_OK || got != want) {
      std::fprintf(stderr, "%s round %d: set %d -> %d, get -> %d value %d\n", name, i, want, set, get, got);
      ++failures;
    }
  }
  Disconnect();
  std::fprintf(stderr, "%s: %d rounds, %d failures\n", name, count, failures);
  return failures == 0 ? 0 : 1;
}

std::mutex g_mutex;
std::condition_variable g_arrived;
int g_count = 0;

void Note(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::fprintf(stderr, "%s\n", line.c_str());
  ++g_count;
  g_arrived.notify_all();
}

void OnKey() { Note("key"); }
void OnAlarm(int value) { Note("alarm " + std::to_string(value)); }
void OnBattery(int value) { Note("battery " + std::to_string(value)); }

int Listen(int count, int ms) {
  RegisterKeyCallBackFunction(OnKey);
  RegisterSystemAlarmCallBackFunction(OnAlarm);
  ExBat_RegisterBatteryCallBackFunction(OnBattery);
  if (Connect() != RESULT_OK) return std::fprintf(stderr, "connect failed\n"), 1;
  std::fprintf(stderr, "ready\n");
  std::unique_lock<std::mutex> lock(g_mutex);
  const bool all = g_arrived.wait_for(lock, std::chrono::milliseconds(ms), [&] { return g_count >= count; });
  lock.unlock();
  Disconnect();
  return all ? 0 : 1;
}

int Read(int count) {
  if (Connect() != RESULT_OK) return std::fprintf(stderr, "connect failed\n"), 1;
  for (int i = 0; i < count; ++i) {
    int version = 0;
    std::fprintf(stderr, "result %d\n", GetMCUVersion(&version));
  }
  Disconnect();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "loop" && argc == 4) return Loop(argv[2], std::atoi(argv[3]));
  if (mode == "listen" && argc == 4) return Listen(std::atoi(argv[2]), std::atoi(argv[3]));
  if (mode == "read" && argc == 3) return Read(std::atoi(argv[2]));
  std::fprintf(stderr, "usage: library_client loop ITEM COUNT | listen COUNT MS | read COUNT\n");
  return 2;
}
