// SPDX-License-Identifier: MIT
#include "harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace telemetry_test {

// Runs the real programs the telemetry tests talk to, a mosquitto broker and a Prometheus server,
// and gathers what they deliver. Broker and Prometheus each take a free loopback port, write their
// configuration into a TempDir, start a Process and poll with WaitFor until it answers, throwing
// if it does not. Subscriber collects messages on the client library's thread, and tests read them
// under its mutex. The command-line helpers go through RunCapture, which turns a shell command
// into its output and exit code.
bool WaitFor(const std::function<bool()>& done, Clock::duration limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last look after the deadline, so that a condition met during the final sleep still counts.
  return done();
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base ? base : "/tmp") + "/kavrel-telemetry-" + std::to_string(getpid()) + "-XXXXXX";
  // mkdtemp replaces the X's in the buffer itself, so the path is taken from the pattern only
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure instead of throwing, which a destructor must
  // not do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, const std::string& text) const {
  std::ofstream file(File(name));
  file << text;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Binding to port 0 makes the kernel pick an unused port, which getsockname then reads back. The
// socket is closed so that the server under test can bind the number itself.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

bool PortOpen(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool open = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return open;
}

// The argument pointers refer to the strings in argv and are built before the fork, so the child
// has only system calls left to make. The log is opened for appending, so a restarted program adds
// to what its predecessor wrote.
Process::Process(const std::vector<std::string>& argv, const std::string& logFile) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    // A signal mask survives exec. Without clearing it, a program started from a thread that
    // blocks SIGTERM would never see the one Stop sends.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvp(args[0], args.data());
    // Reached only if exec failed. _exit skips the exit handlers and stdio buffers copied from the
    // parent, and 127 is the shell's code for a command not found.
    _exit(127);
  }
}

Process::~Process() {
  if (Running()) Stop(SIGKILL);
}

// The source gives up its pid, so its destructor does not kill the process that now belongs here.
Process::Process(Process&& other) noexcept : pid_(other.pid_), status_(other.status_) { other.pid_ = -1; }

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    if (Running()) Stop(SIGKILL);
    pid_ = other.pid_;
    status_ = other.status_;
    other.pid_ = -1;
  }
  return *this;
}

// Asking also reaps: once the process has ended, its status is kept for Stop and the pid is
// cleared, since the system may reuse that number.
bool Process::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = status;
    pid_ = -1;
    return false;
  }
  return true;
}

void Process::Signal(int signal) {
  // The guard matters: kill with pid -1 would signal every process the user may signal.
  if (pid_ > 0) kill(pid_, signal);
}

// Blocks until the process has ended. The result follows the shell: the exit code, or 128 plus the
// signal number, so a process killed by SIGKILL (9) gives 137. If Running has already reaped the
// process, the stored status is used.
int Process::Stop(int signal) {
  if (pid_ > 0) {
    kill(pid_, signal);
    waitpid(pid_, &status_, 0);
    pid_ = -1;
  }
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
  return -1;
}

void MakeCertificates(const TempDir& dir) {
  const std::string command = std::string(KAVREL_MAKE_CERTIFICATES) + " " + dir.path();
  if (std::system(command.c_str()) != 0) throw std::runtime_error("no test certificates: " + command);
}

// The -c option creates the file anew, so a second call for the same directory replaces the first
// user.
std::string MakePasswordFile(const TempDir& dir, const std::string& user, const std::string& password) {
  const std::string file = dir.File("passwords");
  const std::string command = "mosquitto_passwd -b -c " + file + " " + user + " " + password;
  if (std::system(command.c_str()) != 0) throw std::runtime_error("no password file: " + command);
  return file;
}

Broker::Broker(const TempDir& dir, const std::string& name, const std::string& listenerOptions)
    : dir_(dir), name_(name), port_(FreePort()) {
  // Started as root, mosquitto would switch to its own user, which cannot
  // save sessions in this directory.
  const std::string user = geteuid() == 0 ? "user root\n" : "";
  dir_.Write(name_ + ".conf", "listener " + std::to_string(port_) + " 127.0.0.1\n" + listenerOptions +
                                  "persistence true\npersistence_location " + dir_.path() + "/\npersistence_file " +
                                  name_ + ".db\n" + user);
  Start();
}

// Also restarts a stopped broker with the same port, configuration and persistence file. Stop must
// come first: the new process is forked before the assignment ends the old one, and both would
// want the port.
void Broker::Start() {
  process_ = Process({"mosquitto", "-c", dir_.File(name_ + ".conf")}, dir_.File(name_ + ".log"));
  if (!WaitFor([this] { return PortOpen(port_); })) throw std::runtime_error("mosquitto did not start");
}

// SIGTERM lets mosquitto save its sessions before it exits. A frozen broker has to be thawed
// first, because the signal stays pending while the process is stopped and the wait would not end.
void Broker::Stop() { process_.Stop(SIGTERM); }

// A stopped process keeps its connections open but answers nothing, so clients see silence rather
// than a disconnect.
void Broker::Freeze() { process_.Signal(SIGSTOP); }

void Broker::Thaw() { process_.Signal(SIGCONT); }

Subscriber::Subscriber(int port) {
  mosquitto_lib_init();
  const std::string id = "kavrel-test-" + std::to_string(getpid()) + "-" + std::to_string(port);
  // The false asks for a persistent session: the broker queues messages for this id while the
  // client is away. The id depends on process and port only, so two live subscribers to one broker
  // in the same process would push each other out.
  client_ = mosquitto_new(id.c_str(), false, this);
  mosquitto_connect_callback_set(client_, &Subscriber::OnConnect);
  mosquitto_subscribe_callback_set(client_, &Subscriber::OnSubscribe);
  mosquitto_message_callback_set(client_, &Subscriber::OnMessage);
  // Retries every second without backing off, so a restarted broker is found again quickly.
  mosquitto_reconnect_delay_set(client_, 1, 1, false);
  mosquitto_connect(client_, "127.0.0.1", port, 60);
  mosquitto_loop_start(client_);
}

Subscriber::~Subscriber() {
  mosquitto_disconnect(client_);
  // Once the network thread has been joined no callback can run, so the messages are read below
  // without the lock.
  mosquitto_loop_stop(client_, true);
  mosquitto_destroy(client_);
  std::string problems;
  EXPECT_EQ(SchemaCheck(messages_, &problems), 0) << problems;
}

// Subscribing here rather than once in the constructor renews the subscription after each
// reconnect.
void Subscriber::OnConnect(mosquitto* client, void*, int rc) {
  if (rc == 0) mosquitto_subscribe(client, nullptr, "kavrel/#", 1);
}

void Subscriber::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
  auto* subscriber = static_cast<Subscriber*>(self);
  std::lock_guard<std::mutex> lock(subscriber->mutex_);
  subscriber->subscribed_ = true;
  subscriber->changed_.notify_all();
}

void Subscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
  auto* subscriber = static_cast<Subscriber*>(self);
  std::lock_guard<std::mutex> lock(subscriber->mutex_);
  // The library frees the message after the callback, so topic and payload are copied. The payload
  // has a length and no terminating zero.
  subscriber->messages_.push_back(
      {message->topic, std::string(static_cast<const char*>(message->payload), static_cast<size_t>(message->payloadlen)),
       message->retain});
  subscriber->changed_.notify_all();
}

bool Subscriber::WaitSubscribed(Clock::duration limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return subscribed_; });
}

// Returns a copy, so the caller can walk through it while new messages arrive.
std::vector<MqttMessage> Subscriber::Messages() {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

std::vector<MqttMessage> Subscriber::On(const std::string& topic) {
  std::vector<MqttMessage> matching;
  for (const MqttMessage& message : Messages()) {
    if (message.topic == topic) matching.push_back(message);
  }
  return matching;
}

// Messages that came before the call count too, and the earliest match is returned; at the time
// limit the result is empty. The check runs with the mutex held, so it must not call Messages, On
// or another method that locks it.
std::optional<MqttMessage> Subscriber::WaitOn(const std::string& topic,
                                              const std::function<bool(const MqttMessage&)>& check,
                                              Clock::duration limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::optional<MqttMessage> found;
  changed_.wait_for(lock, limit, [&] {
    for (const MqttMessage& message : messages_) {
      if (message.topic == topic && check(message)) {
        found = message;
        return true;
      }
    }
    return false;
  });
  return found;
}

namespace {
// Output of a command, with its exit code.
std::string RunCapture(const std::string& command, int* code) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char block[4096];
  // Reads to the end before pclose, so the command is not cut off by a closed pipe. Only standard
  // output arrives here; callers that want errors add 2>&1.
  for (size_t n; (n = fread(block, 1, sizeof block, pipe)) > 0;) output.append(block, n);
  const int status = pclose(pipe);
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}
}  // namespace

// With -f curl fails on HTTP errors, so a 404 gives an empty optional just as a refused connection
// does, while an empty page gives an empty string.
std::optional<std::string> HttpGet(int port, const std::string& path) {
  int code = 0;
  const std::string body = RunCapture(
      "curl -sf --max-time 10 'http://127.0.0.1:" + std::to_string(port) + path + "'", &code);
  if (code != 0) return std::nullopt;
  return body;
}

int SchemaCheck(const std::vector<MqttMessage>& messages, std::string* output) {
  TempDir dir;
  std::string lines;
  for (const MqttMessage& message : messages) {
    // dump escapes line breaks inside a payload, which keeps each message on one line of the file.
    lines += nlohmann::json{{"topic", message.topic}, {"payload", message.payload}}.dump() + "\n";
  }
  dir.Write("messages.jsonl", lines);
  int code = 0;
  *output = RunCapture(std::string("python3 '") + KAVREL_MQTT_SCHEMA_CHECK + "' '" + KAVREL_MQTT_SCHEMA + "' '" +
                           dir.File("messages.jsonl") + "' 2>&1",
                       &code);
  return code;
}

int PromtoolCheck(const std::string& metrics, std::string* output) {
  TempDir dir;
  dir.Write("metrics.txt", metrics);
  int code = 0;
  *output = RunCapture("promtool check metrics < '" + dir.File("metrics.txt") + "' 2>&1", &code);
  return code;
}

Prometheus::Prometheus(const TempDir& dir, int targetPort) : port_(FreePort()) {
  dir.Write("prometheus.yml",
            "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
            "scrape_configs:\n  - job_name: kavreld\n    static_configs:\n      - targets: ['127.0.0.1:" +
                std::to_string(targetPort) + "']\n");
  process_ = Process({"prometheus", "--config.file=" + dir.File("prometheus.yml"),
                      "--storage.tsdb.path=" + dir.File("tsdb"),
                      "--web.listen-address=127.0.0.1:" + std::to_string(port_)},
                     dir.File("prometheus.log"));
  // The ready page fails until Prometheus can serve queries, so a constructed object can be
  // queried at once, though its first scrape may still be to come.
  if (!WaitFor([this] { return HttpGet(port_, "/-/ready").has_value(); }, std::chrono::seconds(60))) {
    throw std::runtime_error("prometheus did not start");
  }
}

// The expression must give an instant vector, and only its first series is used. No matching
// series, a failed request and an unreadable reply all give an empty optional, so a test can poll
// this with WaitFor.
std::optional<double> Prometheus::Query(const std::string& expression) {
  int code = 0;
  const std::string body = RunCapture("curl -sfG --max-time 10 --data-urlencode 'query=" + expression +
                                          "' http://127.0.0.1:" + std::to_string(port_) + "/api/v1/query",
                                      &code);
  if (code != 0) return std::nullopt;
  const auto reply = nlohmann::json::parse(body, nullptr, false);
  if (reply.is_discarded() || reply.value("status", "") != "success") return std::nullopt;
  const auto& result = reply["data"]["result"];
  if (!result.is_array() || result.empty()) return std::nullopt;
  // Prometheus sends a sample as a pair of time and value, the value as a string: [1700000000,
  // "3.5"] gives 3.5.
  return std::stod(result[0]["value"][1].get<std::string>());
}

std::optional<double> SampleValue(const std::string& metrics, const std::string& series) {
  std::istringstream lines(metrics);
  for (std::string line; std::getline(lines, line);) {
    // The space closes the name: "up" matches the line "up 1" and gives 1, but not "up_total 5".
    // Labels must be written exactly as in the metrics text.
    if (line.rfind(series + " ", 0) == 0) return std::stod(line.substr(series.size() + 1));
  }
  return std::nullopt;
}

}  // namespace telemetry_test
