// SPDX-License-Identifier: MIT
#include "port_problem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace kavrel::vocabulary {

namespace {

std::string Canonical(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

std::string ProcessName(const std::string& pid) {
  std::ifstream comm("/proc/" + pid + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

std::string Holder(const std::string& pid) {
  const std::string name = ProcessName(pid);
  return (name.empty() ? "a process" : name) + " (pid " + pid + ")";
}

// The process holding the advisory lock on the device, as /proc/locks shows
// it ("1: FLOCK  ADVISORY  WRITE 1234 00:19:5 0 EOF"): the library locks the
// port it opens, so this is the program using it, even where others (a
// terminal emulator, a simulator) keep the device open too.
std::string LockHolderOf(const std::string& device) {
  struct stat info {};
  if (::stat(device.c_str(), &info) != 0) return {};
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    char type[16] = {};
    long pid = 0;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long inode = 0;
    if (std::sscanf(line.c_str(), "%*[^:]: %15s %*s %*s %ld %x:%x:%lu", type, &pid, &major, &minor, &inode) != 5) {
      continue;
    }
    if (major == ::major(info.st_dev) && minor == ::minor(info.st_dev) && inode == info.st_ino && pid != ::getpid()) {
      return Holder(std::to_string(pid));
    }
  }
  return {};
}

// "kavrelctl (pid 1234)" for the process holding the device's lock, else the
// first other process with the device open, or empty where /proc does not
// show it (another user's processes).
std::string HolderOf(const std::string& device) {
  if (std::string locker = LockHolderOf(device); !locker.empty()) return locker;
  const std::string target = Canonical(device);
  const std::string self = std::to_string(::getpid());
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return {};
  std::string holder;
  while (holder.empty()) {
    const dirent* entry = ::readdir(proc);
    if (entry == nullptr) break;
    const std::string pid = entry->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
    const std::string fdDir = "/proc/" + pid + "/fd";
    DIR* fds = ::opendir(fdDir.c_str());
    if (fds == nullptr) continue;
    while (const dirent* fd = ::readdir(fds)) {
      char link[4096];
      const std::string fdPath = fdDir + "/" + fd->d_name;
      const ssize_t n = ::readlink(fdPath.c_str(), link, sizeof link - 1);
      if (n > 0 && std::string(link, static_cast<size_t>(n)) == target) {
        holder = Holder(pid);
        break;
      }
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  return holder;
}

bool SocketAnswers(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return answers;
}

PortDiagnosis Diagnosis(PortProblem problem, const std::string& path, std::string reason) {
  return {problem, path, std::move(reason)};
}

PortDiagnosis DiagnoseSocket(const std::string& path) {
  if (::access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
    return Diagnosis(PortProblem::kNoPermission, path,
                     "permission denied on " + path + ": add the user to the kavrel group, then log in again");
  }
  if (!SocketAnswers(path)) {
    return Diagnosis(PortProblem::kServiceNotRunning, path,
                     "the service kavreld does not answer on " + path + ": start it (systemctl start kavreld)");
  }
  return Diagnosis(PortProblem::kOther, path, "the service on " + path + " did not take the connection");
}

PortDiagnosis DiagnoseDevice(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == EACCES || error == EPERM) {
      return Diagnosis(PortProblem::kNoPermission, path,
                       "permission denied on " + path +
                           ": add the user to the dialout group (sudo adduser $USER dialout), then log in again");
    }
    if (error == EBUSY) {
      const std::string holder = HolderOf(path);
      return Diagnosis(PortProblem::kInUse, path,
                       path + " is in use by " + (holder.empty() ? "another program" : holder) +
                           ": close it, or share the controller through kavreld");
    }
    return Diagnosis(PortProblem::kOther, path, path + ": " + std::strerror(error));
  }
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  if (locked) {
    const std::string holder = HolderOf(path);
    return Diagnosis(PortProblem::kInUse, path,
                     path + " is in use by " + (holder.empty() ? "another program" : holder) +
                         ": close it, or share the controller through kavreld");
  }
  return Diagnosis(PortProblem::kOther, path, "the link on " + path + " could not start");
}

}  // namespace

std::string ConfiguredPort() {
  const char* port = std::getenv("KAVREL_SERIAL_PORT");
  return port != nullptr && *port != '\0' ? port : kDefaultDevice;
}

PortDiagnosis DiagnosePort(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == EACCES) {
      return Diagnosis(PortProblem::kNoPermission, path, "permission denied on " + path);
    }
    return Diagnosis(PortProblem::kNoSuchDevice, path,
                     "no such device " + path + ": check the cable, or name the port with KAVREL_SERIAL_PORT");
  }
  return S_ISSOCK(info.st_mode) ? DiagnoseSocket(path) : DiagnoseDevice(path);
}

const char* PortProblemName(PortProblem problem) {
  switch (problem) {
    case PortProblem::kNoSuchDevice: return "no-such-device";
    case PortProblem::kNoPermission: return "permission-denied";
    case PortProblem::kInUse: return "in-use";
    case PortProblem::kServiceNotRunning: return "service-not-running";
    case PortProblem::kOther: break;
  }
  return "link-failed";
}

}  // namespace kavrel::vocabulary
