// SPDX-License-Identifier: MIT
// The two listening sockets: the control socket (0660, owner group) and the
// read-only socket (0666). Taken from systemd when it passes them (socket
// activation), else created here; a stale socket file nobody answers on is
// replaced, a live one is left alone. When accepting fails (no descriptor
// left), both stop listening for a second, so that the loop does not spin
// on connections it cannot take; those wait in the backlog meanwhile.
#pragma once

#include <sys/types.h>
#include <systemd/sd-event.h>

#include <functional>
#include <string>
#include <vector>

namespace kavreld {

class Listeners {
 public:
  // Takes the connections waiting on the socket; false when it could not.
  using AcceptHandler = std::function<bool(int listenFd, bool readOnly)>;

  Listeners(sd_event* loop, AcceptHandler onAccept);
  ~Listeners();
  Listeners(const Listeners&) = delete;
  Listeners& operator=(const Listeners&) = delete;

  // group: owner group of the control socket; when it does not exist the
  // socket keeps the process's group (with a warning). An empty read-only
  // path opens no read-only socket.
  bool Open(const std::string& controlPath, const std::string& readOnlyPath, const std::string& group,
            std::string* error);
  // Stops listening; removes the socket files this process created.
  void Close();

 private:
  struct Socket {
    int fd;
    std::string path;
    bool readOnly;
    bool created;  // by us, not passed by systemd
    sd_event_source* source;
  };

  bool Add(const std::string& path, bool readOnly, mode_t mode, gid_t group, std::string* error);
  void Accept(int fd, bool readOnly);
  void Listen(int enabled);
  static int OnControlReady(sd_event_source* source, int fd, uint32_t revents, void* userdata);
  static int OnReadOnlyReady(sd_event_source* source, int fd, uint32_t revents, void* userdata);
  static int OnPauseEnd(sd_event_source* source, uint64_t usec, void* userdata);

  sd_event* loop_;
  AcceptHandler onAccept_;
  std::vector<int> passed_;  // descriptors systemd passed, not yet claimed
  std::vector<Socket> sockets_;
  sd_event_source* pause_ = nullptr;
};

}  // namespace kavreld
