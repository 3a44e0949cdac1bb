// SPDX-License-Identifier: MIT
// Room for everybody: each socket has its own limit, so the control socket
// keeps room for its group whatever other users do on the read-only one; one
// user holds at most a share of the read-only socket; connections that neither
// send nor wait for a reply are closed after the idle time-out; and running
// out of descriptors pauses accepting instead of spinning. The hostile users
// are other uids, run with setpriv.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Kavrel.h"
#include "service_fixture.h"

namespace kavreld_test {
namespace {

constexpr int kWaitMs = 10000;
constexpr uid_t kNobody = 65534;

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The count of the last "open N" line of a connection holder, or -1.
int LastOpenCount(const Child& holder) {
  std::istringstream lines(holder.Output());
  int count = -1;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("open ", 0) == 0) count = std::atoi(line.c_str() + 5);
  }
  return count;
}

class RoomTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
    // Other users reach the read-only socket through the test's directory.
    ::chmod(dir_.c_str(), 0755);
  }

  // A local user (uid and gid) holding idle connections to the socket.
  Child HoldAs(uid_t uid, const std::string& socket, int count) {
    const std::string id = std::to_string(uid);
    return Child({"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", CONNECTION_HOLDER_BIN,
                  socket, std::to_string(count)},
                 {}, Path("holder-" + id + ".out"));
  }
};

TEST_F(RoomTest, ManyUsersFillingTheReadOnlySocketLeaveTheControlSocketItsRoom) {
  // Ten users hold eight idle connections each: more than the read-only
  // socket's 64.
  std::vector<Child> holders;
  for (uid_t uid = 61001; uid <= 61010; ++uid) holders.push_back(HoldAs(uid, ReadOnlySocket(), 8));
  const auto heldInAll = [&] {
    int held = 0;
    for (const Child& holder : holders) held += LastOpenCount(holder) < 0 ? 100 : LastOpenCount(holder);
    return held;
  };
  ASSERT_TRUE(WaitFor([&] { return heldInAll() == 64; }, kWaitMs)) << heldInAll() << "\n" << Log();

  // The group's users are served on the control socket.
  Child get = RunKavrelctl({"get", "bt"}, "get.out");
  EXPECT_EQ(get.Wait(60000), 0) << get.Output() << Log();
  // Anybody else finds the read-only socket full.
  RawClient late(ReadOnlySocket());
  EXPECT_TRUE(late.WaitClosed(kWaitMs));
  EXPECT_EQ(heldInAll(), 64);

  // One line for the burst of refusals, and the rest counted.
  EXPECT_EQ(Occurrences(Log(), "refusing client"), 1u) << Log();
  EXPECT_NE(Log().find("the read-only socket has 64 clients, the most read-only-max-clients allows"),
            std::string::npos)
      << Log();
  EXPECT_EQ(StopKavreld(), 0) << Log();
  EXPECT_NE(Log().find("16 more connections refused on the full read-only socket"), std::string::npos) << Log();
}

TEST_F(RoomTest, OneUserHoldsAtMostItsShareOfTheReadOnlySocket) {
  Child holder = HoldAs(kNobody, ReadOnlySocket(), 20);
  ASSERT_TRUE(WaitFor([&] { return LastOpenCount(holder) == 8; }, kWaitMs)) << holder.Output() << Log();
  // Another user still gets in and is served.
  RawClient other(ReadOnlySocket());
  other.SendPacket(ReadRequest(1));
  EXPECT_TRUE(other.ReadPacket(kWaitMs)) << Log();
  EXPECT_EQ(LastOpenCount(holder), 8);
  EXPECT_EQ(Occurrences(Log(), "refusing client"), 1u) << Log();
  EXPECT_NE(Log().find("uid 65534 has 8 connections to the read-only socket, the most read-only-clients-per-user "
                       "allows"),
            std::string::npos)
      << Log();
  EXPECT_EQ(StopKavreld(), 0) << Log();
  EXPECT_NE(Log().find("11 more connections refused over a user's share"), std::string::npos) << Log();
}

class IdleTest : public ServiceTest {
  std::string ConfigText() const override { return "read-only-idle-timeout = 1\n"; }
};

TEST_F(IdleTest, AConnectionThatNeitherSendsNorWaitsForAReplyIsClosed) {
  RawClient silent(ReadOnlySocket());
  RawClient control(ControlSocket());  // the control socket's time-out is off by default
  // A reply that takes longer than the idle time-out: waiting for it is not
  // being idle.
  RawClient waiting(ReadOnlySocket());
  Sim("fault delay 1600");
  waiting.SendPacket(BatteryRequest(0x00, COMMAND_READ, 0x01));

  EXPECT_TRUE(silent.WaitClosed(kWaitMs)) << Log();
  const auto reply = waiting.ReadPacket(kWaitMs);
  ASSERT_TRUE(reply) << Log();
  EXPECT_EQ(reply->at(0), DEVICE_PASSTHROUGH);
  EXPECT_TRUE(waiting.WaitClosed(kWaitMs)) << Log();
  EXPECT_TRUE(WaitForLog("read-only socket) closed: idle for 1 s")) << Log();

  control.SendPacket(ReadRequest(1));
  EXPECT_TRUE(control.ReadPacket(kWaitMs)) << Log();
}

// Clock ticks of CPU time the process has used.
long CpuTicks(pid_t pid) {
  std::istringstream stat(ReadFile("/proc/" + std::to_string(pid) + "/stat"));
  std::string field;
  std::getline(stat, field, ')');  // past the command name, which may hold blanks
  long ticks = 0;
  for (int index = 3; stat >> field && index <= 15; ++index) {
    if (index >= 14) ticks += std::atol(field.c_str());  // utime and stime
  }
  return ticks;
}

// The descriptor the process's next open would get.
int LowestFreeDescriptor(pid_t pid) {
  std::set<int> open;
  DIR* dir = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  while (dirent* entry = dir != nullptr ? ::readdir(dir) : nullptr) {
    if (entry->d_name[0] != '.') open.insert(std::atoi(entry->d_name));
  }
  if (dir != nullptr) ::closedir(dir);
  int free = 0;
  while (open.count(free) != 0) ++free;
  return free;
}

class DescriptorTest : public ServiceTest {};

TEST_F(DescriptorTest, OutOfDescriptorsKavreldPausesAcceptingLogsOnceAndCatchesUp) {
  const pid_t pid = kavreld_.pid();
  rlimit original{};
  ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &original), 0);
  // Not one descriptor more for kavreld.
  const rlimit tight{static_cast<rlim_t>(LowestFreeDescriptor(pid)), original.rlim_max};
  ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &tight, nullptr), 0);

  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 20; ++i) {
    clients.push_back(std::make_unique<RawClient>(ControlSocket()));
    clients.back()->SendPacket(ReadRequest(1));
  }
  ASSERT_TRUE(WaitForLog("cannot accept clients")) << Log();
  // While the clients wait, kavreld neither spins nor writes a line per try.
  const long before = CpuTicks(pid);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_LT(CpuTicks(pid) - before, ::sysconf(_SC_CLK_TCK) / 4);
  EXPECT_EQ(Occurrences(Log(), "cannot accept clients"), 1u) << Log().substr(0, 4000);

  // Descriptors come back: every waiting client is taken and served.
  ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &original, nullptr), 0);
  for (size_t i = 0; i < clients.size(); ++i) {
    const auto reply = clients[i]->ReadPacket(kWaitMs);
    ASSERT_TRUE(reply) << "client " << i << "\n" << Log();
    EXPECT_EQ(reply->at(2), 1);
  }
}

}  // namespace
}  // namespace kavreld_test
