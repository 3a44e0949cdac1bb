// SPDX-License-Identifier: MIT
// The programs connected to kavreld's sockets. Each client's bytes are cut
// into request frames with the library's frame reader; queries and settings go
// to the arbiter (the read-only socket forwards strict queries only and
// answers anything else here with status 0); replies and notifications go
// back as frames. A client that floods is read no further until its queue has
// room; one that does not read what it is sent is disconnected once its
// output passes the limit; one whose requests keep timing out while the
// controller answers others is slowed by the arbiter, logged once, then
// disconnected. Each setting sent from the control socket is logged with who
// sent it. Lines that clients cause go through the log limiter. Each socket
// has room of its own: a number of clients, and on the read-only socket a
// share per user; a connection that neither sends nor waits for a reply is
// closed after its socket's idle time-out.
#pragma once

#include <sys/socket.h>
#include <systemd/sd-event.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "arbiter.h"
#include "frame_reader.h"
#include "log.h"

namespace kavreld {

struct SocketLimits {
  size_t maxClients = 64;
  size_t perUser = 0;     // connections one uid may hold; 0: no share of its own
  uint64_t idleUsec = 0;  // 0: an idle connection stays
};

struct ClientLimits {
  SocketLimits control;
  SocketLimits readOnly;
  size_t outputLimit = 65536;
  int timeoutLimit = 4;  // time-outs that count, since the client's last answer, that disconnect it
};

class Clients : public ArbiterObserver {
 public:
  Clients(sd_event* loop, Arbiter& arbiter, LogLimiter& logs);
  ~Clients() override;
  Clients(const Clients&) = delete;
  Clients& operator=(const Clients&) = delete;

  // Applies to the clients connected as well (their idle time-out).
  void SetLimits(const ClientLimits& limits);
  // Takes every connection waiting on the listening socket. False when
  // accepting failed otherwise than for want of connections (no descriptor
  // left): the caller stops listening for a while.
  bool AcceptFrom(int listenFd, bool readOnly);
  size_t Count() const { return clients_.size(); }
  // Sends what each client still has waiting, as far as it takes it now, and
  // closes every connection.
  void CloseAll();

  void OnNotification(const Notification& notification, const Received& packet) override;
  void OnSent(ClientId client, const Bytes& request, RequestKind kind) override;

 private:
  struct Client;
  class BurstLog;
  struct Refusal {
    BurstLog* log;
    std::string why;
  };

  void Add(int fd, bool readOnly);
  std::optional<Refusal> NoRoomFor(const Client& client);
  const SocketLimits& LimitsOf(const Client& client) const;
  void ArmIdle(Client& client);
  static int OnIdle(sd_event_source* source, uint64_t now, void* userdata);
  uint64_t Now() const;
  void Close(Client& client, const std::string& why, int priority);
  void Drop(Client& client);
  void ReadInput(Client& client);
  void DecodeInput(Client& client);
  void HandleRequest(Client& client, const Received& request);
  void Refuse(Client& client, const Received& request, RequestKind kind);
  void OnStrike(const Strike& strike);
  void SendTo(Client& client, const Bytes& frame);
  bool FlushOutput(Client& client);
  void UpdateEvents(Client& client);
  Client* Find(ClientId id);
  std::string Describe(const Client& client) const;
  static int OnIo(sd_event_source* source, int fd, uint32_t revents, void* userdata);
  static int OnBury(sd_event_source* source, void* self);

  sd_event* loop_;
  Arbiter& arbiter_;
  LogLimiter& logs_;
  ClientLimits limits_;
  ClientId nextId_ = kInProcess + 1;
  std::unordered_map<ClientId, std::unique_ptr<Client>> clients_;
  // Closed clients, destroyed outside their own handlers.
  std::vector<std::unique_ptr<Client>> closed_;
  sd_event_source* bury_ = nullptr;
  // Lines any local user can cause as often as they connect.
  std::unique_ptr<BurstLog> fullSocketLogs_[2];  // the control socket's, the read-only socket's
  std::unique_ptr<BurstLog> userShareLog_;
  std::unique_ptr<BurstLog> idleLog_;
  std::unique_ptr<BurstLog> acceptLog_;
};

}  // namespace kavreld
