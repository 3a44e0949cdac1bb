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
// sent it. Lines that clients cause go through the log limiter.
#pragma once

#include <sys/socket.h>
#include <systemd/sd-event.h>

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "arbiter.h"
#include "frame_reader.h"
#include "log.h"

namespace kavreld {

struct ClientLimits {
  size_t maxClients = 64;
  size_t outputLimit = 65536;
  int timeoutLimit = 4;  // time-outs that count, since the client's last answer, that disconnect it
};

class Clients : public ArbiterObserver {
 public:
  Clients(sd_event* loop, Arbiter& arbiter, LogLimiter& logs);
  ~Clients() override;
  Clients(const Clients&) = delete;
  Clients& operator=(const Clients&) = delete;

  void SetLimits(const ClientLimits& limits) { limits_ = limits; }
  // Takes every connection waiting on the listening socket.
  void AcceptFrom(int listenFd, bool readOnly);
  size_t Count() const { return clients_.size(); }
  // Sends what each client still has waiting, as far as it takes it now, and
  // closes every connection.
  void CloseAll();

  void OnNotification(const Notification& notification, const Received& packet) override;
  void OnSent(ClientId client, const Bytes& request, RequestKind kind) override;

 private:
  struct Client;

  void Add(int fd, bool readOnly);
  void Close(Client& client, const std::string& why, int priority);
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
};

}  // namespace kavreld
