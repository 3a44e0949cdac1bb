// SPDX-License-Identifier: MIT
#include "thread_probe.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kavrel::bench {

namespace {

std::string TaskFile(pid_t tid, const char* name) {
  return "/proc/self/task/" + std::to_string(tid) + "/" + name;
}

// The number after "key:" in a "key: value" file, summed over the keys.
long long SumOfKeys(const std::string& path, std::initializer_list<const char*> keys) {
  std::ifstream in(path);
  long long sum = 0;
  std::string line;
  while (std::getline(in, line)) {
    for (const char* key : keys) {
      // Matches at the start of the line only, so "voluntary_ctxt_switches:" is not also found
      // inside "nonvoluntary_ctxt_switches:". atoll skips the blanks before the number.
      if (line.rfind(key, 0) == 0) sum += std::atoll(line.c_str() + std::char_traits<char>::length(key));
    }
  }
  return sum;
}

}  // namespace

std::vector<pid_t> ThreadIds() {
  std::vector<pid_t> ids;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(dir)) {
      // Leaves out "." and ".."; the other entries are named by thread id.
      if (entry->d_name[0] != '.') ids.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
    }
    closedir(dir);
  }
  // NewThread searches such a list by halves and needs it in ascending order.
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The kernel's thread id, the one that names the directories under /proc/self/task, unlike
// pthread_self.
pid_t ThisThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// `before` must be sorted, as ThreadIds returns it. With `after` sorted too, the lowest new id
// wins.
pid_t NewThread(const std::vector<pid_t>& before, const std::vector<pid_t>& after) {
  for (pid_t id : after) {
    if (!std::binary_search(before.begin(), before.end(), id)) return id;
  }
  return 0;
}

ThreadCounters ReadCounters(pid_t tid) {
  ThreadCounters counters;
  counters.switches =
      SumOfKeys(TaskFile(tid, "status"), {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"});
  counters.writeCalls = SumOfKeys(TaskFile(tid, "io"), {"syscw:"});
  // The first number in schedstat is the time on the CPU in nanoseconds; it stays 0 if the file
  // cannot be opened.
  std::ifstream(TaskFile(tid, "schedstat")) >> counters.cpuNs;
  return counters;
}

ThreadCounters operator-(const ThreadCounters& a, const ThreadCounters& b) {
  return {a.switches - b.switches, a.cpuNs - b.cpuNs, a.writeCalls - b.writeCalls};
}

}  // namespace kavrel::bench
