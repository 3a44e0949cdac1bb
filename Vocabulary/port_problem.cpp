// SPDX-License-Identifier: MIT
#include "port_problem.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace kavrel::vocabulary {

namespace {

// Links under /proc/PID/fd show the resolved path, so a port named through a symlink has to be
// resolved before it can be compared with them. realpath allocates the buffer, which is freed
// here; a path that cannot be resolved is returned as given.
std::string Canonical(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// The name comes back empty when the process has ended meanwhile or its comm file cannot be read;
// Holder then says "a process".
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
    // In the sample line above this reads FLOCK, 1234, 0, 0x19 and 5, which makes five fields. The
    // device numbers are hexadecimal and the inode decimal. A line for a waiting process has "->"
    // before the type, which shifts the fields so that the pid does not parse, and the line is
    // skipped: a waiter is not the holder.
    if (std::sscanf(line.c_str(), "%*[^:]: %15s %*s %*s %ld %x:%x:%lu", type, &pid, &major, &minor, &inode) != 5) {
      continue;
    }
    // /proc/locks identifies a file by its file system and inode, so st_dev is compared here, not
    // the device node's own st_rdev. This process is left out, as it cannot be the other program.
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
  // The lock is asked first because it tells the user of the port from programs that merely have
  // it open; the slower walk through every process runs only when no lock holder is found.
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
    // Only the all-digit names in /proc are processes.
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
    const std::string fdDir = "/proc/" + pid + "/fd";
    DIR* fds = ::opendir(fdDir.c_str());
    // The descriptors of another user's process are usually unreadable; skip it and go on with the
    // next.
    if (fds == nullptr) continue;
    while (const dirent* fd = ::readdir(fds)) {
      char link[4096];
      const std::string fdPath = fdDir + "/" + fd->d_name;
      // readlink adds no terminating zero, so the string is built from the returned length.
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

PortDiagnosis Diagnosis(PortProblem problem, const std::string& path, std::string reason) {
  return {problem, path, std::move(reason)};
}

// A group without an entry in the group database is shown by its number; UserName does the same
// for owners.
std::string GroupName(gid_t gid) {
  const group* entry = ::getgrgid(gid);
  return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

std::string UserName(uid_t uid) {
  const passwd* entry = ::getpwuid(uid);
  return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

// What gives the user access to the file: joining its group where the group
// may use it (connecting to a socket needs write permission alone).
std::string AccessRemedy(const struct stat& info) {
  // With mode 0660 and a group other than root, both group bits are set and the advice is to join
  // that group. With 0600, or with group 0, it names the owner instead, so nobody is told to join
  // root's group.
  const mode_t needed = S_ISSOCK(info.st_mode) ? S_IWGRP : (S_IRGRP | S_IWGRP);
  if (info.st_gid != 0 && (info.st_mode & needed) == needed) {
    const std::string name = GroupName(info.st_gid);
    return "add the user to the " + name + " group (sudo adduser $USER " + name + "), then log in again";
  }
  const std::string owner = UserName(info.st_uid);
  return "only its owner " + owner + " may open it; run as " + owner + ", or give it to a group the user is in";
}

// The empty check keeps an unset socket place from matching an empty path.
bool IsServiceSocket(const std::string& path, const port_rule::PortPlaces& places) {
  return !path.empty() && (path == places.controlSocket || path == places.readOnlySocket);
}

// The error is the errno of the failed stat. EACCES means a folder on the way could not be
// searched, so whether the file exists is unknown; that is why it is tested before the path is
// called missing.
PortDiagnosis DiagnoseMissing(const std::string& path, int error, const port_rule::PortPlaces& places) {
  if (error == EACCES) {
    return Diagnosis(PortProblem::kNoPermission, path,
                     "permission denied on " + path + ": the user may not look into its folder");
  }
  if (IsServiceSocket(path, places)) {
    return Diagnosis(PortProblem::kServiceNotRunning, path,
                     "kavreld is not running: there is no socket " + path + "; start it (sudo systemctl start kavreld)");
  }
  return Diagnosis(PortProblem::kNoSuchDevice, path,
                   "no such device " + path + ": check the cable, or name the port with " +
                       port_rule::kPortVariable);
}

// ConnectProbe's result is read as an errno value, with 0 for no error. ECONNREFUSED means the
// socket file exists but nobody listens on it, which is how a socket outlives its service.
PortDiagnosis DiagnoseSocket(const std::string& path, const struct stat& info) {
  const int error = port_rule::ConnectProbe(path);
  if (error == EACCES || error == EPERM) {
    return Diagnosis(PortProblem::kNoPermission, path,
                     "permission denied on kavreld's socket " + path + ": " + AccessRemedy(info));
  }
  if (error == ECONNREFUSED) {
    return Diagnosis(PortProblem::kServiceNotRunning, path,
                     "kavreld does not answer on " + path +
                         ": the socket is left from a run that ended; start it again (sudo systemctl restart kavreld)");
  }
  if (error != 0) {
    return Diagnosis(PortProblem::kOther, path, "kavreld's socket " + path + ": " + std::strerror(error));
  }
  return Diagnosis(PortProblem::kOther, path, "the service on " + path + " did not take the connection");
}

PortDiagnosis InUse(const std::string& path) {
  const std::string holder = HolderOf(path);
  return Diagnosis(PortProblem::kInUse, path,
                   path + " is in use by " + (holder.empty() ? "another program" : holder) +
                       ": close it, or share the controller through kavreld");
}

PortDiagnosis DiagnoseDevice(const std::string& path, const struct stat& info) {
  // O_NONBLOCK keeps the open from waiting for a modem's carrier signal, and O_NOCTTY keeps the
  // port from becoming this process's controlling terminal.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, because the calls that build the message may change errno.
    const int error = errno;
    if (error == EACCES || error == EPERM) {
      return Diagnosis(PortProblem::kNoPermission, path, "permission denied on " + path + ": " + AccessRemedy(info));
    }
    // A terminal put into exclusive mode refuses further opens with EBUSY, so this is a busy port
    // even without a lock.
    if (error == EBUSY) return InUse(path);
    return Diagnosis(PortProblem::kOther, path, path + ": " + std::strerror(error));
  }
  // LOCK_NB makes a held lock fail at once instead of waiting for it. errno is read before close
  // can change it. If the lock is free this takes it for a moment, and close gives it back.
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  if (locked) return InUse(path);
  // The port opens and nobody holds its lock now, so the cause lies elsewhere or has passed.
  return Diagnosis(PortProblem::kOther, path, "the link on " + path + " could not start");
}

}  // namespace

// stat follows symlinks, so a link to a socket is probed as a socket; everything else that exists
// is tried as a device. kReadOnly does not come from here, since a read-only socket does accept
// connections.
PortDiagnosis DiagnosePort(const std::string& path, const port_rule::PortPlaces& places) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return DiagnoseMissing(path, errno, places);
  return S_ISSOCK(info.st_mode) ? DiagnoseSocket(path, info) : DiagnoseDevice(path, info);
}

// Without a control socket to look at there is no group to name, so the refusal stands without a
// remedy.
std::string ReadOnlyAdvice(const port_rule::PortPlaces& places) {
  const std::string refusal = "connected to kavreld's read-only socket " + places.readOnlySocket + ", which takes no settings";
  struct stat control {};
  if (::stat(places.controlSocket.c_str(), &control) != 0) return refusal;
  return refusal + ": " + AccessRemedy(control);
}

// There is no default case, so the compiler can warn when a new problem lacks a name; kOther
// leaves the switch for the general name below.
const char* PortProblemName(PortProblem problem) {
  switch (problem) {
    case PortProblem::kNoSuchDevice: return "no-such-device";
    case PortProblem::kNoPermission: return "permission-denied";
    case PortProblem::kInUse: return "in-use";
    case PortProblem::kServiceNotRunning: return "service-not-running";
    case PortProblem::kReadOnly: return "read-only";
    case PortProblem::kOther: break;
  }
  return "link-failed";
}

}  // namespace kavrel::vocabulary
