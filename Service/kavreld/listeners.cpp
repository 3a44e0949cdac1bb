// SPDX-License-Identifier: MIT
#include "listeners.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "log.h"

namespace kavreld {

namespace {

// Provides the control socket and the optional read-only socket, and calls the accept handler when
// a connection waits. The constructor collects descriptors passed by systemd, Open has Add match
// them by path or create what is lacking, and Close releases all of sockets_. If the handler
// returns false, every socket is switched off in the loop for a second, because the connection
// still waiting would wake the loop again at once; one shared timer switches them back on.
constexpr int kBacklog = 64;
constexpr uint64_t kAcceptPauseUsec = 1000000;
constexpr mode_t kControlMode = 0660;
constexpr mode_t kReadOnlyMode = 0666;

bool FillAddress(const std::string& path, sockaddr_un* address, std::string* error) {
  address->sun_family = AF_UNIX;
  // The terminating null must fit too: with Linux's 108 bytes, a path of 107 characters passes and
  // one of 108 is refused.
  if (path.size() >= sizeof address->sun_path) return *error = path + ": path too long for a socket", false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A socket file left by a kavreld that died: nobody accepts on it.
bool RemoveStaleSocket(const std::string& path, const sockaddr_un& address, std::string* error) {
  struct stat status {};
  // lstat does not follow links, so a link at this path is refused below. If lstat itself fails,
  // bind gets to report any real problem.
  if (::lstat(path.c_str(), &status) != 0) return true;
  if (!S_ISSOCK(status.st_mode)) return *error = path + " exists and is not a socket; remove it or choose another path", false;
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool answered = probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (probe >= 0) ::close(probe);
  if (answered) return *error = "another kavreld already listens on " + path, false;
  ::unlink(path.c_str());
  return true;
}

gid_t LookUpGroup(const std::string& name) {
  // The value -1 tells Add to leave the group alone. An unknown group ends the same way, with a
  // warning, and does not stop the start.
  if (name.empty()) return static_cast<gid_t>(-1);
  if (const group* g = ::getgrnam(name.c_str())) return g->gr_gid;
  Log(LOG_WARNING, "group " + name + " does not exist; the control socket keeps kavreld's own group");
  return static_cast<gid_t>(-1);
}

}  // namespace

Listeners::Listeners(sd_event* loop, AcceptHandler onAccept) : loop_(loop), onAccept_(std::move(onAccept)) {
  // The argument 1 removes systemd's variables from the environment, so child processes do not
  // take the descriptors for theirs. An error is negative, and the loop then does nothing.
  const int count = sd_listen_fds(1);
  // The descriptors follow one another from 3 on: a count of 2 gives 3 and 4.
  for (int i = 0; i < count; ++i) passed_.push_back(SD_LISTEN_FDS_START + i);
  sd_event_add_time_relative(loop_, &pause_, CLOCK_MONOTONIC, kAcceptPauseUsec, 0, OnPauseEnd, this);
  sd_event_source_set_enabled(pause_, SD_EVENT_OFF);
}

Listeners::~Listeners() {
  Close();
  sd_event_source_disable_unref(pause_);
}

bool Listeners::Open(const std::string& controlPath, const std::string& readOnlyPath, const std::string& group,
                     std::string* error) {
  if (!Add(controlPath, false, kControlMode, LookUpGroup(group), error)) return false;
  // An empty path means no read-only socket. If this Add fails, the control socket stays open
  // until Close.
  if (!readOnlyPath.empty() && !Add(readOnlyPath, true, kReadOnlyMode, static_cast<gid_t>(-1), error)) return false;
  for (const int fd : passed_) {
    // Left open, it would let clients connect and wait for an accept that never comes.
    Log(LOG_WARNING, "ignoring a socket passed by systemd that is neither configured socket");
    ::close(fd);
  }
  passed_.clear();
  return true;
}

bool Listeners::Add(const std::string& path, bool readOnly, mode_t mode, gid_t group, std::string* error) {
  Socket socket{-1, path, readOnly, false, nullptr};
  for (auto it = passed_.begin(); it != passed_.end(); ++it) {
    // Matched by type, listening state and path, so the order in which systemd passes the sockets
    // does not matter. Mode and group are not applied to them: those stay as systemd set them.
    if (sd_is_socket_unix(*it, SOCK_STREAM, 1, path.c_str(), 0) > 0) {
      socket.fd = *it;
      // systemd passes blocking sockets; accepting runs until nothing waits.
      ::fcntl(socket.fd, F_SETFL, ::fcntl(socket.fd, F_GETFL) | O_NONBLOCK);
      // The erase invalidates the iterator, so the loop must end here.
      passed_.erase(it);
      break;
    }
  }
  if (socket.fd < 0) {
    sockaddr_un address{};
    if (!FillAddress(path, &address, error) || !RemoveStaleSocket(path, address, error)) return false;
    socket.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket.fd < 0 || ::bind(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      // Saved at once, because the calls that follow may change errno.
      const int failure = errno;
      *error = "cannot create the socket " + path + ": " + std::strerror(failure) +
               (failure == ENOENT ? " (create its directory; under systemd, RuntimeDirectory=kavrel does)" : "");
      if (socket.fd >= 0) ::close(socket.fd);
      return false;
    }
    // Close removes only socket files made here; one from systemd must stay, since systemd goes on
    // using it.
    socket.created = true;
    // Mode and group are set before listen: until then a connect is refused, so nobody gets in
    // under the permissions that bind left.
    if (::chmod(path.c_str(), mode) != 0 || (group != static_cast<gid_t>(-1) && ::chown(path.c_str(), -1, group) != 0) ||
        ::listen(socket.fd, kBacklog) != 0) {
      *error = "cannot set up the socket " + path + ": " + std::strerror(errno);
      ::close(socket.fd);
      ::unlink(path.c_str());
      return false;
    }
  }
  // The choice of callback carries the read-only flag, as userdata holds only the object. No
  // pointer to the Socket is kept, so sockets_ may grow freely.
  if (sd_event_add_io(loop_, &socket.source, socket.fd, EPOLLIN, readOnly ? OnReadOnlyReady : OnControlReady, this) <
      0) {
    *error = "cannot watch the socket " + path;
    ::close(socket.fd);
    return false;
  }
  sockets_.push_back(socket);
  Log(LOG_INFO, std::string("listening on ") + path + (readOnly ? " (read-only)" : ""));
  return true;
}

void Listeners::Accept(int fd, bool readOnly) {
  if (onAccept_(fd, readOnly)) return;
  Listen(SD_EVENT_OFF);
  // Connections arriving during the pause wait in the kernel's backlog.
  sd_event_source_set_time_relative(pause_, kAcceptPauseUsec);
  sd_event_source_set_enabled(pause_, SD_EVENT_ONESHOT);
}

void Listeners::Listen(int enabled) {
  for (const Socket& socket : sockets_) sd_event_source_set_enabled(socket.source, enabled);
}

int Listeners::OnPauseEnd(sd_event_source*, uint64_t, void* userdata) {
  static_cast<Listeners*>(userdata)->Listen(SD_EVENT_ON);
  return 0;
}

int Listeners::OnControlReady(sd_event_source*, int fd, uint32_t, void* userdata) {
  static_cast<Listeners*>(userdata)->Accept(fd, false);
  return 0;
}

int Listeners::OnReadOnlyReady(sd_event_source*, int fd, uint32_t, void* userdata) {
  static_cast<Listeners*>(userdata)->Accept(fd, true);
  return 0;
}

void Listeners::Close() {
  // A pause may still be running when the sockets close.
  sd_event_source_set_enabled(pause_, SD_EVENT_OFF);
  for (Socket& socket : sockets_) {
    // The watch is dropped while its descriptor is still open, before the number can be used
    // again.
    sd_event_source_disable_unref(socket.source);
    ::close(socket.fd);
    // Skipped for sockets from systemd, whose files belong to it.
    if (socket.created) ::unlink(socket.path.c_str());
  }
  sockets_.clear();
}

}  // namespace kavreld
