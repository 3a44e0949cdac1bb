// SPDX-License-Identifier: MIT
// kavreld under systemd, without systemd: socket activation run by hand with
// systemd-socket-activate (the control socket exists before kavreld, and the
// first client starts it), and the notify protocol read from a socket of the
// test's own (ready, then the watchdog's keep-alives from the event loop).
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "service_fixture.h"

namespace kavreld_test {
namespace {

constexpr const char* kActivate = "/usr/bin/systemd-socket-activate";

class ActivationTest : public ServiceTest {
  bool StartsKavreld() const override { return false; }
};

TEST_F(ActivationTest, TheFirstClientStartsKavreldOnThePassedSocket) {
  struct stat status {};
  if (::stat(kActivate, &status) != 0) GTEST_SKIP() << kActivate << " is not installed";
  std::vector<std::string> argv = {kActivate, "--listen=" + ControlSocket()};
  const std::vector<std::string> kavreld = KavreldArguments();
  argv.insert(argv.end(), kavreld.begin(), kavreld.end());
  kavreld_ = Child(argv, {}, Path("kavreld.log"));
  ASSERT_TRUE(WaitForLog("Listening on", 20000)) << Log();

  RawClient client(ControlSocket());
  ASSERT_TRUE(client.connected());
  client.SendPacket(ReadRequest(1));
  const auto reply = client.ReadPacket(20000);
  ASSERT_TRUE(reply) << Log();
  EXPECT_EQ(reply->at(2), 1);
  // kavreld opened the read-only socket itself.
  RawClient readOnly(ReadOnlySocket());
  readOnly.SendPacket(WriteRequest(0x16, 8));
  EXPECT_TRUE(readOnly.ReadPacket(20000));
  EXPECT_EQ(sim_.RequestCount(), 1u);

  EXPECT_EQ(StopKavreld(), 0) << Log();
  // The passed socket belongs to whoever passed it; kavreld removes only its own.
  EXPECT_EQ(::stat(ControlSocket().c_str(), &status), 0);
  EXPECT_NE(::stat(ReadOnlySocket().c_str(), &status), 0);
}

// The datagrams kavreld sends to the notify socket it is given, as systemd
// would read them.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Close();
  }
  ~NotifySocket() { Close(); }
  bool bound() const { return fd_ >= 0; }

  // Waits until a datagram holds the line, counting them; false after timeoutMs.
  bool WaitFor(const std::string& line, int times, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (int seen = 0; seen < times;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd pfd{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return false;
      char datagram[4096];
      const ssize_t n = ::recv(fd_, datagram, sizeof datagram - 1, MSG_DONTWAIT);
      if (n <= 0) continue;
      std::istringstream lines(std::string(datagram, static_cast<size_t>(n)));
      for (std::string each; std::getline(lines, each);) seen += each == line ? 1 : 0;
    }
    return true;
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

TEST_F(ActivationTest, KavreldSaysItIsReadyAndFeedsTheWatchdogFromItsLoop) {
  NotifySocket notify(Path("notify"));
  ASSERT_TRUE(notify.bound());
  kavreldEnvironment_ = {"NOTIFY_SOCKET=" + Path("notify"), "WATCHDOG_USEC=300000"};
  StartKavreld();
  EXPECT_TRUE(notify.WaitFor("READY=1", 1, 20000));
  // WatchdogSec=0.3s: keep-alives at least every 0.3 s.
  EXPECT_TRUE(notify.WaitFor("WATCHDOG=1", 5, 20000));
}

}  // namespace
}  // namespace kavreld_test
