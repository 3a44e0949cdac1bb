// SPDX-License-Identifier: MIT
#include "service_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Kavrel.h"
#include "frame.h"

// Builds the surroundings of a service test: a simulated controller on a pseudo-terminal, a
// kavreld process that reaches it through a symbolic link, and clients that connect to kavreld's
// two sockets. SetUp makes the temporary directory, then the simulator, the link, the
// configuration and at last kavreld, because the later steps use what the earlier ones made;
// TearDown goes the other way. Child processes write their output to files in that directory, and
// waiting means polling those files or the process state through WaitFor. The stopped_ flag tells
// TearDown whether a kavreld is left whose exit code must be checked.
extern char** environ;

namespace kavreld_test {

namespace {

// Applies to one awaited log line; StartKavreld waits for two, so a start may take up to 40 s
// before it fails.
constexpr int kStartTimeoutMs = 20000;
constexpr int kStopTimeoutMs = 20000;

}  // namespace

// The condition is tested before the clock, so one that already holds succeeds even with a
// time-out of 0, and one that came true during the last sleep still counts.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  // The search goes on one character after the last match, so overlapping matches count too: "aa"
  // occurs twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// A file that does not exist reads as empty text, so a log can be polled before its writer has
// created it.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text, int mode) {
  // Written aside and renamed into place: a program reading the file while the
  // test rewrites it sees the old text or the new, never a part.
  const std::string aside = path + ".new";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is renamed.
  std::ofstream(aside, std::ios::binary) << text;
  ::chmod(aside.c_str(), static_cast<mode_t>(mode));
  ::rename(aside.c_str(), path.c_str());
}

// Spawns argv[0] with the test's own environment plus the given entries. A failed spawn is not
// reported here: pid_ stays -1, Running is false and Wait returns -1.
Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const std::string& outputPath)
    : outputPath_(outputPath) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The pointers are taken only after env has its final size; adding strings later could move them
  // and leave envp dangling.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Must come after descriptor 1 is opened on the file, since actions run in the order they were
  // added. Both descriptors then share one open file.
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  // A signal mask survives exec, so signals blocked in the test would be blocked in the child as
  // well, and SIGTERM would not end it.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  // posix_spawn does not search PATH, so argv[0] has to be a path. After a failure the content of
  // pid_ is unspecified, hence the reset.
  if (posix_spawn(&pid_, args[0], &files, &attributes, args.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
}

Child::Child(Child&& other) noexcept { *this = std::move(other); }

// Swapping hands the old process to the other object. When that is a temporary, as in
// StartKavreld, its destructor kills the old process if it still runs, after the new one was
// spawned.
Child& Child::operator=(Child&& other) noexcept {
  std::swap(pid_, other.pid_);
  std::swap(outputPath_, other.outputPath_);
  std::swap(status_, other.status_);
  return *this;
}

// Waits after the kill so that the process is reaped and no longer writes into the test's
// directory.
Child::~Child() {
  if (Running()) {
    Signal(SIGKILL);
    Wait(kStopTimeoutMs);
  }
}

bool Child::Running() {
  // A child can be reaped only once. After that waitpid fails, which the next test would take for
  // still running, so a stored status has to be checked first.
  if (pid_ < 0 || status_ >= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  // Follows the shell's convention: exit code 3 gives 3, an end by SIGKILL (9) gives 137.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

int Child::Wait(int timeoutMs) {
  if (pid_ < 0) return -1;
  if (!WaitFor([this] { return !Running(); }, timeoutMs)) {
    // The caller gets -1 for a time-out even though the killed process is reaped here and status_
    // then holds 137.
    Signal(SIGKILL);
    WaitFor([this] { return !Running(); }, kStopTimeoutMs);
    return -1;
  }
  return status_;
}

void Child::Signal(int signal) const {
  // kill with -1 would signal every process the user may signal, and the number of a reaped child
  // may already belong to another process; both are excluded here.
  if (pid_ > 0 && status_ < 0) ::kill(pid_, signal);
}

RawClient::RawClient(const std::string& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte less than the array is copied, so the zeroed structure keeps its terminator. A longer
  // path is cut off, which is why SetUp keeps the directory name short.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A failed connection leaves fd_ at -1: connected is false, sends do nothing and reads return
  // nothing.
  if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Close();
}

RawClient::~RawClient() { Close(); }

void RawClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void RawClient::SendPacket(const Bytes& packet) {
  Bytes withChecksum = packet;
  // The checksum covers the packet before escaping and is itself escaped along with it by
  // EncodeFrame.
  withChecksum.push_back(kavrel::Crc8(packet.data(), packet.size()));
  Bytes frame(kavrel::MaxFrameSize(withChecksum.size()));
  frame.resize(kavrel::EncodeFrame(frame.data(), withChecksum.data(), withChecksum.size()));
  SendBytes(frame);
}

void RawClient::SendBytes(const Bytes& bytes) {
  if (fd_ < 0) return;
  size_t sent = 0;
  while (sent < bytes.size()) {
    // kavreld may close the connection while a test is still sending; without MSG_NOSIGNAL the
    // resulting SIGPIPE would end the whole test program.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// One receive may bring several frames or part of one. Bytes after a finished packet stay in
// pending_ for the next call, and a partial frame stays in reader_, so calls can follow each other
// without losing data.
std::optional<Bytes> RawClient::ReadPacket(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    while (!pending_.empty()) {
      const uint8_t byte = pending_.front();
      pending_.erase(pending_.begin());
      if (reader_.Feed(byte, trace_) == kavrel::FrameReader::kPacket) {
        trace_.clear();
        return Bytes(reader_.bytes(), reader_.bytes() + reader_.length());
      }
    }
    trace_.clear();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (fd_ < 0 || left.count() <= 0) return std::nullopt;
    pollfd pfd{fd_, POLLIN, 0};
    // A time-out or an interrupted poll goes back to the deadline check, which alone decides when
    // to give up.
    if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
    uint8_t block[4096];
    const ssize_t n = ::recv(fd_, block, sizeof block, MSG_DONTWAIT);
    if (n == 0) return std::nullopt;
    if (n > 0) pending_.insert(pending_.end(), block, block + n);
  }
}

bool RawClient::WaitClosed(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (fd_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{fd_, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
    uint8_t block[65536];
    const ssize_t n = ::recv(fd_, block, sizeof block, MSG_DONTWAIT);
    // On Linux a Unix socket whose peer closed with unread requests reports ECONNRESET instead of
    // an orderly end, so both count as closed.
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
  }
  // Reached when there was no connection to watch: the connect failed or the client closed it
  // itself.
  return false;
}

Bytes ReadRequest(uint8_t address) { return {0x00, 0x02, address}; }
Bytes WriteRequest(uint8_t address, uint8_t value) { return {0x00, 0x03, address, value}; }

Bytes BatteryRequest(uint8_t device, uint8_t command, uint8_t address, const Bytes& data) {
  Bytes inner = {device, command, address};
  inner.insert(inner.end(), data.begin(), data.end());
  inner.push_back(kavrel::Crc8(inner.data(), inner.size()));
  Bytes frame(inner.size() + 2);
  kavrel::WrapInnerFrame(frame.data(), inner.data(), inner.size());
  // The length field counts the inner frame as it will appear on the wire. Reading address 1 of
  // device 0 gives F1 00 02 01 AC F2, six bytes; F1 and F2 are each escaped to two, so the field
  // is 8, sent as 08 00.
  const uint16_t escaped = kavrel::EscapedLength(frame.data(), frame.size());
  Bytes packet = {DEVICE_PASSTHROUGH, COMMAND_PASSTHROUGH, 0x01, static_cast<uint8_t>(escaped & 0xFF),
                  static_cast<uint8_t>(escaped >> 8)};
  packet.insert(packet.end(), frame.begin(), frame.end());
  return packet;
}

void ServiceTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string test = std::string(info->test_suite_name()) + "-" + info->name();
  for (char& c : test) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
  }
  // Socket paths must stay short: the name is only a hint, mkdtemp makes it unique.
  std::string name = "/tmp/kavreld-" + test.substr(0, 24) + "-XXXXXX";
  ASSERT_NE(::mkdtemp(name.data()), nullptr) << std::strerror(errno);
  // Set only once mkdtemp has filled in the name, so TearDown does not try to remove a directory
  // that was not made.
  dir_ = name;
  std::string error;
  ASSERT_TRUE(sim_.Start(&error)) << error;
  LinkDevice();
  WriteFile(Path("kavreld.conf"), ConfigText());
  if (StartsKavreld()) {
    StartKavreld();
  } else {
    // Nothing runs yet, so TearDown must not expect an exit code; StartKavreld clears the flag
    // when the test calls it.
    stopped_ = true;
  }
}

std::vector<std::string> ServiceTest::KavreldArguments() const {
  std::vector<std::string> argv = {KAVRELD_BIN, "--device", DeviceLink(), "--socket", ControlSocket(),
                                   "--read-only-socket", ReadOnlySocket(), "--config", Path("kavreld.conf"), "--debug"};
  // A program kavreld runs under, as under_filter.sh gives: it takes
  // kavreld's command line and executes it.
  const char* wrapper = std::getenv("KAVRELD_TEST_WRAPPER");
  // Put in front, so kavreld's own path becomes the wrapper's first argument.
  if (wrapper != nullptr && *wrapper != '\0') argv.insert(argv.begin(), wrapper);
  return argv;
}

void ServiceTest::StartKavreld() {
  // Starts from an empty log; after a restart, lines of the previous process would otherwise
  // satisfy the waits below at once.
  WriteFile(Path("kavreld.log"), "");
  kavreld_ = Child(KavreldArguments(), kavreldEnvironment_, Path("kavreld.log"));
  // Cleared before the assertions, so a kavreld that started but did not log what is expected is
  // still stopped by TearDown.
  stopped_ = false;
  // No probing connections: the tests count clients from 1.
  ASSERT_TRUE(WaitForLog("listening on " + ReadOnlySocket(), kStartTimeoutMs)) << Log();
  ASSERT_TRUE(WaitForLog(" open", kStartTimeoutMs)) << Log();
}

// kavreld has to handle SIGTERM and exit with 0; if the signal itself ended it, the result would
// be 143 and TearDown would report a failure.
int ServiceTest::StopKavreld() {
  stopped_ = true;
  kavreld_.Signal(SIGTERM);
  return kavreld_.Wait(kStopTimeoutMs);
}

void ServiceTest::TearDown() {
  if (!stopped_) {
    EXPECT_EQ(StopKavreld(), 0) << Log();
  }
  // The simulator outlives kavreld, so the device does not vanish while kavreld is shutting down.
  sim_.Stop();
  // After a failure the directory with its logs stays behind for inspection.
  if (!dir_.empty() && !HasFailure()) std::filesystem::remove_all(dir_);
}

bool ServiceTest::WaitForLog(const std::string& text, int timeoutMs) const {
  return WaitFor([&] { return Log().find(text) != std::string::npos; }, timeoutMs);
}

void ServiceTest::LinkDevice() {
  const std::string link = DeviceLink();
  const std::string next = link + ".new";
  ::unlink(next.c_str());
  ASSERT_EQ(::symlink(sim_.SlavePath().c_str(), next.c_str()), 0) << std::strerror(errno);
  // rename replaces the link in one step, so a kavreld opening the device meanwhile finds the old
  // terminal or the new one, not a missing path.
  ASSERT_EQ(::rename(next.c_str(), link.c_str()), 0) << std::strerror(errno);
}

std::string ServiceTest::Sim(const std::string& line) {
  const std::string reply = sim_.Command(line);
  // A refused control line fails the test but does not end it, and the reply is still returned.
  EXPECT_NE(reply.rfind("error", 0), 0u) << line << " -> " << reply;
  return reply;
}

Child ServiceTest::Run(const std::vector<std::string>& argv, const std::string& socket,
                       const std::string& outputName) {
  return Child(argv, {"KAVREL_SERIAL_PORT=" + (socket.empty() ? ControlSocket() : socket), "KAVREL_TRACE=0"},
               Path(outputName));
}

Child ServiceTest::RunLibraryClient(const std::vector<std::string>& args, const std::string& outputName,
                                    const std::string& socket) {
  std::vector<std::string> argv = {LIBRARY_CLIENT_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, socket, outputName);
}

namespace {

std::vector<std::string> FloodArguments(const Bytes& packet, long count, const std::string& socket) {
  std::vector<std::string> argv = {FLOOD_CLIENT_BIN, socket, std::to_string(count)};
  for (const uint8_t byte : packet) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    argv.push_back(hex);
  }
  return argv;
}

}  // namespace

Child ServiceTest::RunFloodAsNobody(const Bytes& packet, long count, const std::string& outputName,
                                    const std::string& socket) {
  // nobody reaches the sockets through the test's directory.
  ::chmod(dir_.c_str(), 0711);
  std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup"};
  if (socket.empty() || socket == ReadOnlySocket()) {
    // The read-only socket has to be usable without membership in any extra group.
    argv.push_back("--clear-groups");
  } else {
    struct stat status {};
    ::stat(socket.c_str(), &status);
    // The group is taken from the socket file itself, so nobody gets just the membership that
    // opens the control socket.
    argv.push_back("--groups=" + std::to_string(status.st_gid));
  }
  for (std::string& word : FloodArguments(packet, count, socket.empty() ? ReadOnlySocket() : socket)) {
    argv.push_back(std::move(word));
  }
  return Child(argv, {}, Path(outputName));
}

namespace {

// A firmware table with one BIOS Information structure whose version is
// "1.07.B2": kavrelctl status reads the BIOS version, and test machines often
// have no firmware tables at all.
std::string BiosTable() {
  std::string table = {0x00, 0x12, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x03, 0x0F};
  table += std::string(8, '\0');
  // The strings follow the structure with a zero after each, and one more zero closes the set.
  for (const std::string text : {"Firmware Works", "1.07.B2", "03/14/2024"}) table += text + '\0';
  table += '\0';
  table += std::string{0x7F, 0x04, 0x00, 0x00, 0x00, 0x00};
  return table;
}

}  // namespace

Child ServiceTest::RunKavrelctl(const std::vector<std::string>& args, const std::string& outputName,
                                const std::string& socket) {
  std::vector<std::string> argv = {KAVRELCTL_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string table = Path("smbios.bin");
  // Written again for each run; as WriteFile renames the file into place, a kavrelctl already
  // running does not see a partial table.
  WriteFile(table, BiosTable());
  return Child(argv,
               {"KAVREL_SERIAL_PORT=" + (socket.empty() ? ControlSocket() : socket), "KAVREL_TRACE=0",
                "KAVREL_SMBIOS_TABLE=" + table},
               Path(outputName));
}

}  // namespace kavreld_test
