// SPDX-License-Identifier: MIT
// Real processes and clients for the telemetry tests: a per-test directory, a
// mosquitto broker and a Prometheus server started on free loopback ports with
// configurations written here, an MQTT subscriber, HTTP fetches and promtool.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace telemetry_test {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(30);  // generous: the test machine is loaded

// Polls `done` every 50 ms until it holds or `limit` passes.
bool WaitFor(const std::function<bool()>& done, Clock::duration limit = kPatience);

// A directory of this test alone, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);

// A loopback TCP port that was free a moment ago.
int FreePort();

// A child process with standard output and error in a file; killed (SIGKILL)
// when still running at destruction.
class Process {
 public:
  Process() = default;
  Process(const std::vector<std::string>& argv, const std::string& logFile);
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;

  pid_t pid() const { return pid_; }
  bool Running();
  void Signal(int signal);
  // Sends the signal and waits for the end; the exit status (or 128 + signal).
  int Stop(int signal);

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// True once something accepts TCP connections on the loopback port.
bool PortOpen(int port);

// The certificates make_certificates.sh describes, in dir.
void MakeCertificates(const TempDir& dir);
// A mosquitto password file in dir with one user.
std::string MakePasswordFile(const TempDir& dir, const std::string& user, const std::string& password);

class Broker {
 public:
  // A broker named for its files in dir; the options follow its listener line.
  explicit Broker(const TempDir& dir, const std::string& name = "mosquitto",
                  const std::string& listenerOptions = "allow_anonymous true\n");
  int port() const { return port_; }
  void Start();
  void Stop();  // SIGTERM, as an orderly broker shutdown
  // SIGSTOP and SIGCONT: a broker behind a network partition keeps its
  // connections open and answers nothing, then catches up.
  void Freeze();
  void Thaw();

 private:
  const TempDir& dir_;
  const std::string name_;
  int port_;
  Process process_;
};

struct MqttMessage {
  std::string topic;
  std::string payload;
  bool retain;
};

// Subscribes to kavrel/# with QoS 1 on a persistent session, so messages sent
// while it was away (or the broker restarted) still reach it.
class Subscriber {
 public:
  explicit Subscriber(int port);
  ~Subscriber();

  std::vector<MqttMessage> Messages();
  std::vector<MqttMessage> On(const std::string& topic);
  // Waits until a message on the topic satisfies the check.
  std::optional<MqttMessage> WaitOn(const std::string& topic, const std::function<bool(const MqttMessage&)>& check,
                                    Clock::duration limit = kPatience);
  bool WaitSubscribed(Clock::duration limit = kPatience);

 private:
  static void OnConnect(mosquitto* client, void* self, int rc);
  static void OnSubscribe(mosquitto* client, void* self, int mid, int count, const int* granted);
  static void OnMessage(mosquitto* client, void* self, const mosquitto_message* message);

  mosquitto* client_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool subscribed_ = false;
  std::vector<MqttMessage> messages_;
};

// The body of http://127.0.0.1:PORT/PATH, or nullopt when nothing answered.
std::optional<std::string> HttpGet(int port, const std::string& path);

// Validates every message against docs/kavrel-mqtt.schema.json (the topic
// names the definition): 0, or not 0 with each message that failed in *output.
// A subscriber checks what it received when it ends.
int SchemaCheck(const std::vector<MqttMessage>& messages, std::string* output);

// Runs `promtool check metrics` on the text: its exit code and output.
int PromtoolCheck(const std::string& metrics, std::string* output);

// A Prometheus server scraping 127.0.0.1:targetPort every second.
class Prometheus {
 public:
  Prometheus(const TempDir& dir, int targetPort);
  // The value of the instant query's first sample, when there is one.
  std::optional<double> Query(const std::string& expression);

 private:
  int port_;
  Process process_;
};

// The value of a sample in the text exposition: name{labels} value.
std::optional<double> SampleValue(const std::string& metrics, const std::string& series);

}  // namespace telemetry_test
