// SPDX-License-Identifier: MIT
// The port rule and the diagnosis of a port that cannot be opened, on real
// sockets, files and pseudo-terminals in a folder of the test's own. Whatever
// is about permission is looked at from a child process of an unprivileged
// user: as root no permission check fails, so there the child becomes nobody.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "port_problem.h"
#include "port_rule.h"
#include "pty.h"

namespace {

using kavrel::port_rule::PortChoice;
using kavrel::port_rule::PortKind;
using kavrel::port_rule::PortPlaces;
using kavrel::vocabulary::PortProblem;

// With no default label, a compiler that checks switches over enums can point out a kind added
// later. The "?" is for a value outside the enum.
const char* KindName(PortKind kind) {
  switch (kind) {
    case PortKind::kNamed: return "named";
    case PortKind::kControlSocket: return "control socket";
    case PortKind::kReadOnlySocket: return "read-only socket";
    case PortKind::kDevice: return "device";
  }
  return "?";
}

// Choices are compared as text because a child process can hand back nothing but bytes through its
// pipe. Error 0 reads "answers", also for FindPort, which has connected to nothing; EACCES reads
// as the system's message for it.
std::string Describe(const PortChoice& choice) {
  return std::string(KindName(choice.kind)) + " " + choice.path + " (" +
         (choice.error == 0 ? "answers" : std::strerror(choice.error)) + ")";
}

// The search goes on behind the inserted text, so a replacement that contains the mark is not
// replaced again. The mark must not be empty: find would match at each position and the loop would
// not end.
std::string Replaced(std::string text, const std::string& mark, const std::string& by) {
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size())) {
    text.replace(at, mark.size(), by);
  }
  return text;
}

// The effective user is what permission checks go by.
bool Root() { return ::geteuid() == 0; }

// gtest accepts only letters, digits and underscores here and wants each name once per suite, so
// the names in the tables have to keep to that.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

template <typename Case>
void PrintCaseName(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Runs what in a child process as a user without privileges (nobody, with no
// groups, when the test runs as root) and returns what it gave, or nothing
// when the child could not become that user.
std::optional<std::string> AsUnprivilegedUser(const std::function<std::string()>& what) {
  // Looked up before the fork, so that a missing user is noticed without starting a child. The
  // entry is needed only as root; otherwise the present user already has no privileges and keeps
  // its ids.
  const passwd* nobody = ::getpwnam("nobody");
  if (Root() && nobody == nullptr) return std::nullopt;
  const uid_t uid = Root() ? nobody->pw_uid : ::geteuid();
  const gid_t gid = Root() ? nobody->pw_gid : ::getegid();
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. _exit leaves without running the exit handlers or flushing the stdio buffers that
    // the child copied from the test process.
    if (Root() && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(2);
    // This runs in a copy of the test process. Only the returned string gets back; a failed
    // expectation or a changed variable would be lost with the child.
    const std::string result = what();
    const bool written = ::write(pipeFds[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
    ::_exit(written ? 0 : 3);
  }
  ::close(pipeFds[1]);
  std::string result;
  char buffer[512];
  // Reads up to the end of the pipe before waiting for the child: one with more to write than the
  // pipe holds would block, and waiting first would hang both. The end is seen only because the
  // parent has closed its own writing end above.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  // A failed fork is tested first, since waitpid with -1 would wait for any child, a Holder's
  // included. Death by a signal and the exit codes 2 and 3 all give nothing.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return result;
}

// A process that holds a device's lock, as a program using the device does,
// under a name of its own, until the test ends.
class Holder {
 public:
  // Two pipes tie the processes together: the child reports over ready whether it has the lock,
  // and stop_ keeps it alive. No byte is sent over stop_; closing it is the signal to end. If a
  // pipe cannot be made, holding() stays false.
  explicit Holder(const std::string& device) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(stop_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(stop_[1]);
      ::prctl(PR_SET_NAME, "holder");
      // The child opens the device itself, because a flock belongs to the open file: on a
      // descriptor inherited from the test, the lock would be the test's too. O_NOCTTY keeps the
      // terminal from becoming the child's controlling one, and neither the open nor the lock
      // waits.
      const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      const char locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
      if (::write(ready[1], &locked, 1) != 1) ::_exit(1);
      char ignored;
      // Blocks until the parent's end is closed, by the destructor or by the end of the test
      // process, when read returns 0. A signal in between only restarts the read.
      while (::read(stop_[0], &ignored, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    char locked = 0;
    // Waiting for the byte means the lock is in place when the constructor returns. A child that
    // dies early closes the pipe, and the read then gives 0 instead of 1.
    holding_ = pid_ > 0 && ::read(ready[0], &locked, 1) == 1 && locked == 1;
    ::close(ready[0]);
  }
  ~Holder() {
    ::close(stop_[1]);
    ::close(stop_[0]);
    // The pipe has to be closed before this wait, or the child would never leave its read and the
    // test would hang. The wait also makes sure that the lock is gone before the terminal is torn
    // down.
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  // A copy would close the same descriptors and wait for the same child a second time.
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool holding() const { return holding_; }
  pid_t pid() const { return pid_; }

 private:
  int stop_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool holding_ = false;
};

// A folder that every user may look into, with the service's two sockets and
// the device (a pseudo-terminal) at places of its own.
class PortFolder : public ::testing::Test {
 public:
  void SetUp() override {
    ::unsetenv(kavrel::port_rule::kPortVariable);
    // mkdtemp replaces the six X in place, so the pattern has to be a string that can be written
    // to.
    std::string pattern = "/tmp/kavrel-port-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    // Set only after the folder exists, as TearDown deletes whatever is named here.
    folder_ = pattern;
    // mkdtemp makes the folder with mode 0700, in which the unprivileged child could not reach the
    // sockets at all.
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    std::string error;
    auto terminal = kavrel::sim::OpenPseudoTerminal(&error);
    ASSERT_TRUE(terminal) << error;
    terminal_ = *terminal;
    // In the order control socket, read-only socket, device. Of the three only the device exists
    // so far; a test makes the sockets it needs with Socket.
    places_ = {Path("kavreld.sock"), Path("kavreld-ro.sock"), terminal_.slavePath};
  }

  void TearDown() override {
    ::unsetenv(kavrel::port_rule::kPortVariable);
    for (const int fd : listeners_) ::close(fd);
    kavrel::sim::ClosePseudoTerminal(terminal_);
    // gtest calls TearDown even when SetUp has failed, so the folder may never have been made.
    if (!folder_.empty()) {
      const std::string remove = "rm -rf '" + folder_ + "'";
      EXPECT_EQ(std::system(remove.c_str()), 0);
    }
  }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  const PortPlaces& Places() const { return places_; }
  std::string Device() const { return places_.device; }

  // A socket at path; listening unless it is the leftover of a service that
  // ended (bound, then closed: the file stays, nobody answers).
  void Socket(const std::string& path, mode_t mode, bool listening = true) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, to leave room for the terminating zero that the copy below takes along.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    // bind makes the file with a mode cut down by the umask, so the wanted mode is set afterwards.
    // On Linux connecting needs write permission on the socket file: 0666 lets nobody in, 0600
    // does not.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    if (!listening) {
      ::close(fd);
      return;
    }
    // Nobody accepts, and nobody has to: the kernel completes a connection while there is room in
    // the backlog, which is enough for a probe. The descriptor stays open until TearDown.
    ASSERT_EQ(::listen(fd, 8), 0);
    listeners_.push_back(fd);
  }

 private:
  std::string folder_;
  kavrel::sim::PseudoTerminal terminal_;
  PortPlaces places_;
  std::vector<int> listeners_;
};

// Gives a file to the group dialout with the mode given: a group the
// unprivileged user is not in.
bool GiveToDialout(const std::string& path, mode_t mode) {
  const group* dialout = ::getgrnam("dialout");
  // The user id -1 leaves the owner as it is. With mode 0660 the unprivileged user is then neither
  // owner nor member and has no access. False means that the group is missing or the change was
  // not allowed.
  return dialout != nullptr && ::chown(path.c_str(), static_cast<uid_t>(-1), dialout->gr_gid) == 0 &&
         ::chmod(path.c_str(), mode) == 0;
}

// ---- the rule's order ---------------------------------------------------------

enum class ControlSocket { kAnswers, kRefuses, kLeftOver, kAbsent };

struct Outcome {
  PortKind kind;
  int error;
};

// The two outcomes differ just where a socket file exists but nobody answers on it.
struct RuleCase {
  const char* name;
  const char* named;  // KAVREL_SERIAL_PORT: null for unset, "device" for the device
  ControlSocket control;
  bool readOnlySocket;
  Outcome connecting;  // the rule with each socket connected to, as Connect does
  Outcome looking;     // FindPort, which only looks at the files
};

void PrintTo(const RuleCase& c, std::ostream* os) { PrintCaseName(c, os); }

// Tries a port as Connect does as far as the rule goes: a socket is connected
// to; anything else only has to be there.
int Connecting(const std::string& path) {
  // A missing path gives ENOENT, the error that the row with the missing named port expects. A
  // device is not opened, so 0 says only that it is there.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  return S_ISSOCK(info.st_mode) ? kavrel::port_rule::ConnectProbe(path) : 0;
}

class PortRuleTest : public PortFolder, public ::testing::WithParamInterface<RuleCase> {
 protected:
  // The table cannot hold the paths, since each test has a new folder and terminal; the kind tells
  // which path to fill in.
  std::string Expected(const Outcome& outcome, const std::string& named) const {
    switch (outcome.kind) {
      case PortKind::kNamed: return Describe({outcome.kind, named, outcome.error});
      case PortKind::kControlSocket: return Describe({outcome.kind, Places().controlSocket, outcome.error});
      case PortKind::kReadOnlySocket: return Describe({outcome.kind, Places().readOnlySocket, outcome.error});
      case PortKind::kDevice: break;
    }
    return Describe({outcome.kind, Device(), outcome.error});
  }
};

TEST_P(PortRuleTest, ChoosesThePortInTheRulesOrder) {
  const RuleCase& c = GetParam();
  // Without root the sockets belong to the very user who connects, and mode 0600 would let that
  // user in.
  if (c.control == ControlSocket::kRefuses && !Root()) GTEST_SKIP() << "needs root to refuse a socket to nobody";
  const std::string named = c.named == nullptr ? "" : std::string(c.named) == "device" ? Device() : c.named;
  // An empty name is set as an empty variable, which is a different case from null, where the
  // variable stays unset. The child inherits the environment, so this must come before the fork.
  if (c.named != nullptr) ::setenv(kavrel::port_rule::kPortVariable, named.c_str(), 1);
  switch (c.control) {
    case ControlSocket::kAnswers: Socket(Places().controlSocket, 0666); break;
    case ControlSocket::kRefuses: Socket(Places().controlSocket, 0600); break;
    case ControlSocket::kLeftOver: Socket(Places().controlSocket, 0666, false); break;
    case ControlSocket::kAbsent: break;
  }
  if (c.readOnlySocket) Socket(Places().readOnlySocket, 0666);

  const auto chosen = AsUnprivilegedUser([this] {
    return "connecting: " + Describe(kavrel::port_rule::ChoosePort(Connecting, Places())) +
           "; looking: " + Describe(kavrel::port_rule::FindPort(Places()));
  });
  ASSERT_TRUE(chosen) << "the child could not run as an unprivileged user";
  EXPECT_EQ(*chosen, "connecting: " + Expected(c.connecting, named) + "; looking: " + Expected(c.looking, named));
}

// A named port wins even when it is missing, and its error is kept. A refusal (EACCES) leads on to
// the read-only socket or, without one, stays with the control socket and its error. If the
// control socket is left over or absent, the device is next, although the read-only socket would
// answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortRuleTest,
    ::testing::Values(
        RuleCase{"named_port_before_an_answering_service", "device", ControlSocket::kAnswers, true,
                 {PortKind::kNamed, 0}, {PortKind::kNamed, 0}},
        RuleCase{"named_port_that_is_missing", "/nonexistent/tty", ControlSocket::kAnswers, true,
                 {PortKind::kNamed, ENOENT}, {PortKind::kNamed, ENOENT}},
        RuleCase{"empty_name_is_no_name", "", ControlSocket::kAnswers, true, {PortKind::kControlSocket, 0},
                 {PortKind::kControlSocket, 0}},
        RuleCase{"control_socket_answers", nullptr, ControlSocket::kAnswers, true, {PortKind::kControlSocket, 0},
                 {PortKind::kControlSocket, 0}},
        RuleCase{"control_socket_refuses_then_read_only_socket", nullptr, ControlSocket::kRefuses, true,
                 {PortKind::kReadOnlySocket, 0}, {PortKind::kReadOnlySocket, 0}},
        RuleCase{"control_socket_refuses_and_no_read_only_socket", nullptr, ControlSocket::kRefuses, false,
                 {PortKind::kControlSocket, EACCES}, {PortKind::kControlSocket, EACCES}},
        RuleCase{"control_socket_left_over_then_device", nullptr, ControlSocket::kLeftOver, true,
                 {PortKind::kDevice, 0}, {PortKind::kControlSocket, 0}},
        RuleCase{"no_control_socket_then_device", nullptr, ControlSocket::kAbsent, true, {PortKind::kDevice, 0},
                 {PortKind::kDevice, 0}}),
    CaseName<RuleCase>);

// ---- the diagnosis ---------------------------------------------------------------

struct DiagnosisCase {
  const char* name;
  // Sets the case up and returns the port to look at.
  std::function<std::string(PortFolder&)> stage;
  bool asUnprivilegedUser;  // the case is about permission
  PortProblem problem;
  const char* reason;  // %p: the port; %h: the holder's pid
};

void PrintTo(const DiagnosisCase& c, std::ostream* os) { PrintCaseName(c, os); }

class PortDiagnosisTest : public PortFolder, public ::testing::WithParamInterface<DiagnosisCase> {};

std::string Described(PortProblem problem, const std::string& reason) {
  return std::string(kavrel::vocabulary::PortProblemName(problem)) + ": " + reason;
}

TEST_P(PortDiagnosisTest, NamesTheCauseAndWhatToDo) {
  const DiagnosisCase& c = GetParam();
  if (c.asUnprivilegedUser && !Root()) GTEST_SKIP() << "needs root to stage it for nobody";
  std::string port;
  // A failed ASSERT inside Socket ends only Socket, so the fatal failure has to be caught here to
  // stop the test. A stage that fails otherwise returns an empty port.
  ASSERT_NO_FATAL_FAILURE(port = c.stage(*this));
  ASSERT_FALSE(port.empty()) << "could not stage the case (the group dialout is missing?)";
  // Declared out here so that the holding process outlives the diagnosis. It is started only for
  // kInUse; in the other cases no process has the lock.
  std::optional<Holder> holder;
  if (c.problem == PortProblem::kInUse) {
    holder.emplace(port);
    ASSERT_TRUE(holder->holding());
  }
  const PortPlaces places = Places();
  const auto diagnose = [&port, &places] {
    const auto diagnosis = kavrel::vocabulary::DiagnosePort(port, places);
    return Described(diagnosis.problem, diagnosis.reason);
  };
  const std::optional<std::string> described =
      c.asUnprivilegedUser ? AsUnprivilegedUser(diagnose) : std::optional<std::string>(diagnose());
  ASSERT_TRUE(described) << "the child could not run as an unprivileged user";
  const std::string holderPid = holder ? std::to_string(holder->pid()) : "";
  // Path and pid change from run to run, so the table holds marks that are filled in once both are
  // known.
  EXPECT_EQ(*described, Described(c.problem, Replaced(Replaced(c.reason, "%p", port), "%h", holderPid)));
}

// Each reason is compared in full, advice included. With mode 0660 the advice names the group;
// with 0600 joining a group would not help, so it names the owner instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortDiagnosisTest,
    ::testing::Values(
        DiagnosisCase{"no_device", [](PortFolder& f) { return f.Path("ttyUSB9"); }, false,
                      PortProblem::kNoSuchDevice,
                      "no such device %p: check the cable, or name the port with KAVREL_SERIAL_PORT"},
        DiagnosisCase{"no_service", [](PortFolder& f) { return f.Places().controlSocket; }, false,
                      PortProblem::kServiceNotRunning,
                      "kavreld is not running: there is no socket %p; start it (sudo systemctl start kavreld)"},
        DiagnosisCase{"socket_of_a_service_that_ended",
                      [](PortFolder& f) {
                        f.Socket(f.Places().controlSocket, 0660, false);
                        return f.Places().controlSocket;
                      },
                      false, PortProblem::kServiceNotRunning,
                      "kavreld does not answer on %p: the socket is left from a run that ended; start it again "
                      "(sudo systemctl restart kavreld)"},
        DiagnosisCase{"device_held_by_another_program", [](PortFolder& f) { return f.Device(); }, false,
                      PortProblem::kInUse,
                      "%p is in use by holder (pid %h): close it, or share the controller through kavreld"},
        DiagnosisCase{"device_of_a_group",
                      [](PortFolder& f) { return GiveToDialout(f.Device(), 0660) ? f.Device() : ""; }, true,
                      PortProblem::kNoPermission,
                      "permission denied on %p: add the user to the dialout group (sudo adduser $USER dialout), "
                      "then log in again"},
        DiagnosisCase{"device_of_its_owner_alone",
                      [](PortFolder& f) { return ::chmod(f.Device().c_str(), 0600) == 0 ? f.Device() : ""; }, true,
                      PortProblem::kNoPermission,
                      "permission denied on %p: only its owner root may open it; run as root, or give it to a group "
                      "the user is in"},
        DiagnosisCase{"service_socket_of_a_group",
                      [](PortFolder& f) {
                        f.Socket(f.Places().controlSocket, 0660);
                        return GiveToDialout(f.Places().controlSocket, 0660) ? f.Places().controlSocket : "";
                      },
                      true, PortProblem::kNoPermission,
                      "permission denied on kavreld's socket %p: add the user to the dialout group "
                      "(sudo adduser $USER dialout), then log in again"},
        DiagnosisCase{"folder_closed_to_the_user",
                      [](PortFolder& f) {
                        const std::string closed = f.Path("closed");
                        // The file itself is never made. Under a folder with mode 0700 the
                        // unprivileged user cannot find that out, so the answer has to be about
                        // permission and not about a missing device.
                        return ::mkdir(closed.c_str(), 0700) == 0 ? closed + "/ttyS5" : "";
                      },
                      true, PortProblem::kNoPermission,
                      "permission denied on %p: the user may not look into its folder"}),
    CaseName<DiagnosisCase>);

TEST_F(PortFolder, ARefusedSettingOnTheReadOnlySocketNamesTheControlSocketsGroup) {
  // No one connects here: the advice comes from the files alone. It has to take the group from the
  // control socket, the one that accepts settings, while naming the read-only socket as the one in
  // use.
  Socket(Places().controlSocket, 0660);
  Socket(Places().readOnlySocket, 0666);
  if (!GiveToDialout(Places().controlSocket, 0660)) GTEST_SKIP() << "cannot give the socket to the group dialout";
  EXPECT_EQ(kavrel::vocabulary::ReadOnlyAdvice(Places()),
            "connected to kavreld's read-only socket " + Places().readOnlySocket +
                ", which takes no settings: add the user to the dialout group (sudo adduser $USER dialout), then "
                "log in again");
}

}  // namespace
