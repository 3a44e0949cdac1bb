// SPDX-License-Identifier: MIT
#include "profiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "log.h"
#include "child_process.h"

namespace kavreld {

namespace {

using Json = nlohmann::ordered_json;

// Applies the profiles of a directory by running kavrelctl once for each, one at a time, driven by
// the event loop. Enforce lists the files and StartNext spawns the first; when it exits, OnExit
// has Finish read its pipes and log the outcome, EndRun release the run, and StartNext take the
// next. The single run_ holds the process, and a positive pid in it marks a round in progress. A
// profile that cannot be started is logged and skipped, so it does not hold up the rest.
constexpr const char* kErrorPrefix = "kavrelctl: ";
constexpr int kExitUsage = 2;  // kavrelctl's: the profile did not pass its checks

// The kavrelctl installed beside kavreld.
std::string Kavrelctl() {
  // If the link cannot be read, the path is empty and the result is the bare name kavrelctl.
  std::error_code error;
  return (std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "kavrelctl").string();
}

std::deque<std::string> ProfilesIn(const std::string& directory) {
  std::vector<std::string> files;
  // With an error code instead of exceptions, a missing or unreadable directory gives an empty
  // list and thus a round that does nothing.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (entry.path().extension() == ".json" && entry.is_regular_file(error)) files.push_back(entry.path().string());
  }
  // Directory order is unspecified. This sorts by bytes, not by number: 10-fan.json comes before
  // 9-fan.json.
  std::sort(files.begin(), files.end());
  return {files.begin(), files.end()};
}

// Everything the program wrote to a pipe. It has ended, so the pipe holds all
// of it (a report is a few kilobytes, far less than a pipe's buffer, which the
// program would otherwise have waited on) and reading never waits.
std::string Drain(int fd) {
  std::string text;
  char block[4096];
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    // Includes EAGAIN from the non-blocking pipe: should a process still hold the write end,
    // reading stops with what has arrived instead of waiting for the end of file.
    if (n < 0) break;
    text.append(block, static_cast<size_t>(n));
  }
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    // The log line gets its own "profile ...:" prefix, so the program's name is dropped.
    if (line.rfind(kErrorPrefix, 0) == 0) line.erase(0, std::strlen(kErrorPrefix));
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// "power Enable -> Disable, wifi Enable -> Disable"
std::string ChangeText(const Json& item) {
  std::string text;
  const Json& after = item.value("after", Json::object());
  const Json& before = item.value("before", Json::object());
  for (auto field = after.begin(); field != after.end(); ++field) {
    if (!text.empty()) text += ", ";
    text += field.key() + " ";
    // A field without a known earlier value shows only the new one. A value that is not a string
    // throws here; Finish catches it.
    if (before.contains(field.key())) text += before[field.key()].get<std::string>() + " -> ";
    text += field->get<std::string>();
  }
  return text;
}

int PriorityOf(const std::string& result) {
  if (result == "changed") return LOG_NOTICE;
  if (result == "restored" || result == "skipped") return LOG_WARNING;
  // A result not named above, even an empty one, counts as a failure.
  return LOG_ERR;
}

void LogItems(const std::string& profile, const std::string& occasion, const Json& report) {
  for (const Json& item : report.value("items", Json::array())) {
    const std::string key = item.value("item", "");
    const std::string index = item.contains("index") ? std::to_string(item["index"].get<int>()) : "";
    const std::string result = item.value("result", "");
    Log(PriorityOf(result),
        "profile " + profile + ": " + key + (index.empty() ? "" : " " + index) + " " + ChangeText(item) + ": " + result,
        {{"KAVREL_PROFILE", profile},
         {"KAVREL_OCCASION", occasion},
         {"KAVREL_ITEM", key},
         {"KAVREL_INDEX", index},
         {"KAVREL_BEFORE", item.value("before", Json::object()).dump()},
         {"KAVREL_AFTER", item.value("after", Json::object()).dump()},
         {"KAVREL_DISRUPTIVE", item.value("disruptive", false) ? "yes" : "no"},
         {"KAVREL_RESULT", result}});
  }
  for (const Json& warning : report.value("warnings", Json::array())) {
    Log(LOG_WARNING, "profile " + profile + ": " + warning.get<std::string>(),
        {{"KAVREL_PROFILE", profile}, {"KAVREL_OCCASION", occasion}});
  }
}

std::string Summary(const Json& report) {
  if (!report.is_object()) return "kavrelctl reported nothing";
  size_t changed = 0;
  for (const Json& item : report.value("items", Json::array())) changed += item.value("result", "") == "changed";
  if (changed == 0) return "the controller already matches it";
  return std::to_string(changed) + (changed == 1 ? " item" : " items") + " changed" +
         (report.value("saved", false) ? ", flash written" : ", flash not written");
}

void ClosePipe(int& fd) {
  if (fd >= 0) ::close(fd);
  // Marking it closed makes a second call harmless and keeps a reused descriptor number from being
  // closed by mistake.
  fd = -1;
}

}  // namespace

ProfileEnforcer::ProfileEnforcer(sd_event* loop) : loop_(loop) {}

ProfileEnforcer::~ProfileEnforcer() {
  // The negative pid signals the whole process group. The check matters: with the idle value -1
  // this would be kill(1, ...).
  if (run_.pid > 0) ::kill(-run_.pid, SIGKILL);
  EndRun();
}

void ProfileEnforcer::Enforce(const std::string& occasion) {
  if (run_.pid > 0) {
    // However many requests come in during a round, they add up to one more round.
    again_ = true;
    return;
  }
  occasion_ = occasion;
  waiting_ = ProfilesIn(settings_.directory);
  StartNext();
}

void ProfileEnforcer::StartNext() {
  while (!waiting_.empty()) {
    run_.profile = waiting_.front();
    waiting_.pop_front();
    // Starting at -1 lets the cleanup below close just the ends that were opened, for instance
    // when only the second pipe fails.
    int output[2] = {-1, -1};
    int errors[2] = {-1, -1};
    if (::pipe2(output, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(errors, O_CLOEXEC | O_NONBLOCK) != 0) {
      Log(LOG_ERR, "profile " + run_.profile + " not applied: no pipe for kavrelctl: " + std::strerror(errno),
          {{"KAVREL_PROFILE", run_.profile}});
      for (int fd : {output[0], output[1], errors[0], errors[1]}) ClosePipe(fd);
      continue;
    }
    SpawnRequest request{{Kavrelctl(), "--port", settings_.socket, "--json", "apply"}, {}, output[1], errors[1]};
    if (settings_.allowWatchdog) request.argv.push_back("--allow-watchdog");
    request.argv.push_back(run_.profile);
    int error = 0;
    run_.pid = SpawnInOwnGroup(request, &error);
    // Once the parent's copies of the write ends are closed, the end of file depends only on the
    // processes that were started.
    ClosePipe(output[1]);
    ClosePipe(errors[1]);
    run_.output = output[0];
    run_.errors = errors[0];
    // The run counts as started only with both its exit and its time limit watched; otherwise it
    // is killed below and the loop goes on. If error is still 0 then, the message uses the text of
    // EAGAIN.
    if (run_.pid > 0 &&
        sd_event_add_child(loop_, &run_.exit, run_.pid, WEXITED, OnExit, this) >= 0 &&
        sd_event_add_time_relative(loop_, &run_.limit, CLOCK_MONOTONIC, kApplyTimeLimitUsec, 0, OnTimeLimit, this) >=
            0) {
      return;
    }
    Log(LOG_ERR, "profile " + run_.profile + " not applied: cannot run kavrelctl: " +
                     std::strerror(error != 0 ? error : EAGAIN),
        {{"KAVREL_PROFILE", run_.profile}});
    if (run_.pid > 0) ::kill(-run_.pid, SIGKILL);
    EndRun();
  }
  if (again_) {
    // Cleared before the call, since Enforce comes back into StartNext and would otherwise repeat
    // rounds without end. The directory is read anew.
    again_ = false;
    Enforce(occasion_);
  }
}

void ProfileEnforcer::Finish(int exitCode) {
  const std::string profile = run_.profile;
  // Parsing without exceptions: output that is not JSON gives a discarded value, for which
  // is_object() is false.
  Json report = Json::parse(Drain(run_.output), nullptr, false);
  const std::vector<std::string> lines = Lines(Drain(run_.errors));
  try {
    if (report.is_object()) LogItems(profile, occasion_, report);
  } catch (const Json::exception& error) {
    Log(LOG_ERR, "profile " + profile + ": kavrelctl's report is not what kavreld reads: " + error.what(),
        {{"KAVREL_PROFILE", profile}});
    // The lookups below then find an empty object instead of the values that just threw.
    report = Json::object();
  }
  const std::initializer_list<LogField> fields = {{"KAVREL_PROFILE", profile}, {"KAVREL_OCCASION", occasion_}};
  if (exitCode == 0) {
    Log(LOG_INFO, "profile " + profile + " applied (" + occasion_ + "): " + Summary(report), fields);
    return;
  }
  if (exitCode == kExitUsage) {
    for (const std::string& line : lines) Log(LOG_ERR, "profile " + profile + ": " + line, fields);
    Log(LOG_ERR, "profile " + profile + " is refused whole, nothing of it applied (" + occasion_ + ")", fields);
    return;
  }
  // The most specific reason wins: the report's error message, else the last line on standard
  // error, else the exit code. With no report and "kavrelctl: busy" on standard error, the log
  // says "busy".
  const std::string why = report.is_object() && report.contains("error") && report["error"].is_object()
                              ? report["error"].value("message", "")
                          : lines.empty() ? "kavrelctl ended with " + std::to_string(exitCode)
                                          : lines.back();
  Log(LOG_ERR, "profile " + profile + " not applied (" + occasion_ + "): " + why, fields);
}

void ProfileEnforcer::EndRun() {
  // sd_event_source_disable_unref accepts null and returns null, so this also works for a run that
  // was only partly set up.
  run_.exit = sd_event_source_disable_unref(run_.exit);
  run_.limit = sd_event_source_disable_unref(run_.limit);
  ClosePipe(run_.output);
  ClosePipe(run_.errors);
  run_.pid = -1;
}

int ProfileEnforcer::OnExit(sd_event_source*, const siginfo_t* info, void* self) {
  auto* enforcer = static_cast<ProfileEnforcer*>(self);
  // Not reaped yet, so its group cannot be another's: whatever it left ends too.
  ::kill(-enforcer->run_.pid, SIGKILL);
  // A death by signal is mapped as shells do it: SIGKILL (9) gives 137. Finish has to come before
  // EndRun, which closes the pipes it reads, and EndRun before StartNext, which refills run_.
  enforcer->Finish(info->si_code == CLD_EXITED ? info->si_status : 128 + info->si_status);
  enforcer->EndRun();
  enforcer->StartNext();
  return 0;
}

int ProfileEnforcer::OnTimeLimit(sd_event_source*, uint64_t, void* self) {
  // Only kills: the exit then reaches OnExit, which logs the outcome, cleans up and starts the
  // next profile.
  auto* enforcer = static_cast<ProfileEnforcer*>(self);
  Log(LOG_ERR,
      "profile " + enforcer->run_.profile + ": kavrelctl apply ran past " +
          std::to_string(kApplyTimeLimitUsec / 1000000) + " s; killing it",
      {{"KAVREL_PROFILE", enforcer->run_.profile}});
  ::kill(-enforcer->run_.pid, SIGKILL);
  return 0;
}

}  // namespace kavreld
