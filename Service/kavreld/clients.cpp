// SPDX-License-Identifier: MIT
#include "clients.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "audit.h"

namespace kavreld {

namespace {

// Carries bytes between the connected sockets and the arbiter. OnIo drives a client: ReadInput
// takes a block, DecodeInput cuts it into frames, HandleRequest drops, refuses or submits a
// request, and the completion sends the reply through SendTo. A full queue pauses decoding and a
// later completion resumes it. Several of these steps can close the client, so code that goes on
// afterwards looks it up again by id. Drop only moves the object to closed_, where it lives until
// a deferred event frees it, so references on the stack stay valid.
constexpr size_t kReadBlock = 4096;
constexpr uint64_t kUsecPerSecond = 1000000;
constexpr uint64_t kBurstWindowUsec = 60 * kUsecPerSecond;

// Each socket's limits by the keys that set them, for the log lines.
struct Room {
  const char* socket;
  const char* maxKey;
  const char* perUserKey;
};
// Index 0 is the control socket and 1 the read-only one. fullSocketLogs_ has the same order, and
// NoRoomFor uses one index for both.
constexpr Room kRooms[] = {{"control socket", "max-clients", ""},
                           {"read-only socket", "read-only-max-clients", "read-only-clients-per-user"}};


// The program's name as the kernel keeps it; "?" where this process may not
// see it.
std::string ProgramOf(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  return std::getline(comm, name) && !name.empty() ? name : "?";
}
}  // namespace

// Lines any local user can cause as often as they connect: the first of a
// burst is logged, the next ones are counted and summed up in one line a
// minute, and when kavreld stops.
class Clients::BurstLog {
 public:
  // The timer exists from the start but stays off until OpenWindow arms it. It holds a raw pointer
  // to this object, which therefore must not be copied or moved.
  BurstLog(sd_event* loop, int priority, std::string what) : priority_(priority), what_(std::move(what)) {
    sd_event_add_time_relative(loop, &window_, CLOCK_MONOTONIC, kBurstWindowUsec, 0, OnWindowEnd, this);
    sd_event_source_set_enabled(window_, SD_EVENT_OFF);
  }
  ~BurstLog() {
    // Comes first so that lines counted in a window still open are reported and not lost.
    Summarize();
    sd_event_source_disable_unref(window_);
  }
  BurstLog(const BurstLog&) = delete;
  BurstLog& operator=(const BurstLog&) = delete;

  // With no window open, the line goes out at once and opens one. Of six lines within a few
  // seconds the first is logged, the other five raise suppressed_ to 5, and the end of the window
  // logs "5 more ... within a minute". The text of a counted line is not kept.
  void Log(const std::string& line, std::initializer_list<LogField> fields) {
    if (inWindow_) {
      ++suppressed_;
      return;
    }
    kavreld::Log(priority_, line, fields);
    OpenWindow();
  }

 private:
  void OpenWindow() {
    inWindow_ = true;
    // A oneshot source switches itself off when it fires, so each window needs a new time and has
    // to be enabled again.
    sd_event_source_set_time_relative(window_, kBurstWindowUsec);
    sd_event_source_set_enabled(window_, SD_EVENT_ONESHOT);
  }

  void Summarize() {
    if (suppressed_ > 0) kavreld::Log(priority_, std::to_string(suppressed_) + " more " + what_ + " within a minute");
    suppressed_ = 0;
  }

  // A burst goes on while lines keep coming: the next window opens at once.
  static int OnWindowEnd(sd_event_source*, uint64_t, void* self) {
    auto* log = static_cast<BurstLog*>(self);
    // Read before Summarize sets the count back to 0. A window in which nothing was counted ends
    // the burst, and the next line is then logged in full.
    const bool goesOn = log->suppressed_ > 0;
    log->Summarize();
    log->inWindow_ = false;
    if (goesOn) log->OpenWindow();
    return 0;
  }

  int priority_;
  std::string what_;  // "idle connections closed"
  sd_event_source* window_ = nullptr;
  bool inWindow_ = false;
  size_t suppressed_ = 0;
};

// One connection. Its event sources hold a raw pointer to it, so it lives behind a unique_ptr and
// keeps its address when ownership moves from clients_ to closed_.
struct Clients::Client {
  Clients* owner;
  ClientId id;
  int fd;
  bool readOnly;
  ucred peer{};
  sd_event_source* io = nullptr;
  kavrel::FrameReader reader;
  std::string trace;  // the frame reader's trace text, not kept
  Bytes input;        // read, not yet decoded
  // Index of the next byte of input to decode. It outlasts a pause, so decoding goes on where it
  // stopped.
  size_t decoded = 0;
  Bytes output;       // waiting for the client to read
  // Set while the arbiter has no room for this client: ReadInput then does nothing and
  // UpdateEvents no longer asks for EPOLLIN.
  bool paused = false;
  bool garbageLogged = false;
  bool unroutableLogged = false;
  size_t pending = 0;           // requests submitted and not yet completed
  uint64_t lastActiveUsec = 0;  // when it last sent or got its last reply
  sd_event_source* idle = nullptr;
  bool slowedLogged = false;

  ~Client() {
    // The sources go before the descriptor, so that epoll lets go of it while it is still open.
    sd_event_source_disable_unref(io);
    sd_event_source_disable_unref(idle);
    ::close(fd);
  }
};

Clients::Clients(sd_event* loop, Arbiter& arbiter, LogLimiter& logs)
    : loop_(loop),
      arbiter_(arbiter),
      logs_(logs),
      fullSocketLogs_{std::make_unique<BurstLog>(loop, LOG_WARNING, "connections refused on the full control socket"),
                      std::make_unique<BurstLog>(loop, LOG_WARNING,
                                                 "connections refused on the full read-only socket")},
      userShareLog_(std::make_unique<BurstLog>(loop, LOG_WARNING, "connections refused over a user's share")),
      idleLog_(std::make_unique<BurstLog>(loop, LOG_INFO, "idle connections closed")),
      acceptLog_(std::make_unique<BurstLog>(loop, LOG_WARNING, "failures to accept clients")) {
  // A defer source runs from the event loop, after the handler that called Drop has returned. It
  // stays off until Drop enables it for one run.
  sd_event_add_defer(loop_, &bury_, OnBury, this);
  sd_event_source_set_enabled(bury_, SD_EVENT_OFF);
  arbiter_.SetStrikeHandler([this](const Strike& strike) { OnStrike(strike); });
}

Clients::~Clients() {
  clients_.clear();
  closed_.clear();
  sd_event_source_disable_unref(bury_);
}

std::string Clients::Describe(const Client& client) const {
  return "client " + std::to_string(client.id) + " (pid " + std::to_string(client.peer.pid) + ", uid " +
         std::to_string(client.peer.uid) + (client.readOnly ? ", read-only socket)" : ")");
}

void Clients::SetLimits(const ClientLimits& limits) {
  limits_ = limits;
  // The deadline counts from the client's last activity and not from this call, so a shortened
  // time-out may already be over and close the connection in the next turn of the loop.
  for (auto& [id, client] : clients_) ArmIdle(*client);
}

const SocketLimits& Clients::LimitsOf(const Client& client) const {
  return client.readOnly ? limits_.readOnly : limits_.control;
}

uint64_t Clients::Now() const {
  uint64_t now = 0;
  // The loop's cached wake-up time, on the clock the idle timers use, so the steps of one turn
  // share a time stamp.
  sd_event_now(loop_, CLOCK_MONOTONIC, &now);
  return now;
}

bool Clients::AcceptFrom(int listenFd, bool readOnly) {
  // Runs until the backlog is empty, which EAGAIN reports. EINTR and ECONNABORTED concern a single
  // call or a connection that went away, so the next one is tried.
  for (;;) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      Add(fd, readOnly);
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EAGAIN) return true;
    // Out of descriptors or memory: the connections wait in the backlog.
    acceptLog_->Log(std::string("cannot accept clients: ") + std::strerror(errno) + " (" +
                        std::to_string(clients_.size()) + " clients connected); new ones wait",
                    {});
    return false;
  }
}

// Counts the registered clients; the candidate is not among them yet, hence the >= tests. With a
// limit of 64 and 63 connected, the newcomer becomes the 64th and enters; with 64 connected it is
// refused. A perUser of 0 skips the second test.
std::optional<Clients::Refusal> Clients::NoRoomFor(const Client& client) {
  const SocketLimits& limits = LimitsOf(client);
  const size_t socket = client.readOnly ? 1 : 0;
  const Room& room = kRooms[socket];
  size_t onSocket = 0, ofUser = 0;
  for (const auto& [id, other] : clients_) {
    if (other->readOnly != client.readOnly) continue;
    ++onSocket;
    if (other->peer.uid == client.peer.uid) ++ofUser;
  }
  if (onSocket >= limits.maxClients) {
    return Refusal{fullSocketLogs_[socket].get(), "the " + std::string(room.socket) + " has " + std::to_string(onSocket) +
                                             " clients, the most " + room.maxKey + " allows"};
  }
  if (limits.perUser != 0 && ofUser >= limits.perUser) {
    return Refusal{userShareLog_.get(), "uid " + std::to_string(client.peer.uid) + " has " + std::to_string(ofUser) +
                                            " connections to the " + room.socket + ", the most " + room.perUserKey +
                                            " allows"};
  }
  return std::nullopt;
}

// The client enters clients_ only at the end, when its sources exist. Its id comes from a counter
// and is not handed on to a later connection, so a late completion finds nothing under the id of a
// client that has gone.
void Clients::Add(int fd, bool readOnly) {
  auto client = std::make_unique<Client>();
  client->owner = this;
  client->id = nextId_++;
  client->fd = fd;
  client->readOnly = readOnly;
  client->lastActiveUsec = Now();
  socklen_t length = sizeof client->peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &client->peer, &length) != 0) client->peer = {-1, 0, 0};
  const LogField fields[] = {{"KAVREL_CLIENT_PID", std::to_string(client->peer.pid)},
                             {"KAVREL_CLIENT_UID", std::to_string(client->peer.uid)}};
  if (const std::optional<Refusal> refusal = NoRoomFor(*client)) {
    refusal->log->Log("refusing " + Describe(*client) + ": " + refusal->why, {fields[0], fields[1]});
    return;  // the destructor closes the connection
  }
  // The kernel holds no more for a client than kavreld would: one that does
  // not read reaches the output limit soon.
  const int sendBuffer = static_cast<int>(limits_.outputLimit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  // The idle timer starts at UINT64_MAX, which never comes. ArmIdle sets the real deadline
  // afterwards or switches the timer off.
  if (sd_event_add_io(loop_, &client->io, fd, EPOLLIN, OnIo, client.get()) < 0 ||
      sd_event_add_time(loop_, &client->idle, CLOCK_MONOTONIC, UINT64_MAX, 0, OnIdle, client.get()) < 0) {
    Log(LOG_WARNING, "cannot watch " + Describe(*client) + "; closing it");
    return;
  }
  Log(LOG_DEBUG, Describe(*client) + " connected", {fields[0], fields[1]});
  ArmIdle(*client);
  clients_.emplace(client->id, std::move(client));
}

void Clients::ArmIdle(Client& client) {
  const uint64_t idle = LimitsOf(client).idleUsec;
  if (idle == 0) {
    sd_event_source_set_enabled(client.idle, SD_EVENT_OFF);
    return;
  }
  sd_event_source_set_time(client.idle, client.lastActiveUsec + idle);
  sd_event_source_set_enabled(client.idle, SD_EVENT_ONESHOT);
}

// Activity only updates lastActiveUsec; the timer is left alone and the deadline is worked out
// when it fires. With a time-out of 300 s, a client that connected at 0 s and last sent at 200 s
// is looked at after 300 s, turns out to have until 500 s, and is armed again for then.
int Clients::OnIdle(sd_event_source*, uint64_t now, void* userdata) {
  auto* client = static_cast<Client*>(userdata);
  Clients* self = client->owner;
  // Waiting for a reply is not being idle, however long the line takes.
  if (client->pending > 0) client->lastActiveUsec = now;
  const uint64_t idle = self->LimitsOf(*client).idleUsec;
  // A pending request has just set lastActiveUsec to now, so this holds and the client gets
  // another full period.
  if (now < client->lastActiveUsec + idle) {
    self->ArmIdle(*client);
    return 0;
  }
  self->idleLog_->Log(self->Describe(*client) + " closed: idle for " + std::to_string(idle / kUsecPerSecond) + " s",
                      {{"KAVREL_CLIENT_PID", std::to_string(client->peer.pid)},
                       {"KAVREL_CLIENT_UID", std::to_string(client->peer.uid)}});
  // Drop and not Close, because the closing line has already gone to idleLog_, which keeps a burst
  // of them short.
  self->Drop(*client);
  return 0;
}

Clients::Client* Clients::Find(ClientId id) {
  const auto it = clients_.find(id);
  return it == clients_.end() ? nullptr : it->second.get();
}

void Clients::Close(Client& client, const std::string& why, int priority) {
  logs_.Forget(Describe(client));
  Log(priority, Describe(client) + " " + why,
      {{"KAVREL_CLIENT_PID", std::to_string(client.peer.pid)}, {"KAVREL_CLIENT_UID", std::to_string(client.peer.uid)}});
  Drop(client);
}

// A second call for the same client finds no entry and does nothing. The sources are released
// here, so no further event reaches the object, while callers up the stack can still read it until
// OnBury runs.
void Clients::Drop(Client& client) {
  const auto it = clients_.find(client.id);
  if (it == clients_.end()) return;
  arbiter_.ForgetClient(client.id);
  client.io = sd_event_source_disable_unref(client.io);
  client.idle = sd_event_source_disable_unref(client.idle);
  closed_.push_back(std::move(it->second));
  clients_.erase(it);
  sd_event_source_set_enabled(bury_, SD_EVENT_ONESHOT);
}

int Clients::OnBury(sd_event_source*, void* self) {
  static_cast<Clients*>(self)->closed_.clear();
  return 0;
}

void Clients::CloseAll() {
  for (auto& [id, client] : clients_) {
    arbiter_.ForgetClient(id);
    FlushOutput(*client);
  }
  clients_.clear();
  closed_.clear();
}

int Clients::OnIo(sd_event_source*, int, uint32_t revents, void* userdata) {
  auto* client = static_cast<Client*>(userdata);
  Clients* self = client->owner;
  const ClientId id = client->id;
  // Output goes first, and false means that the client was closed meanwhile. Input then takes
  // precedence over a hang-up, so requests sent just before the peer closed are still read.
  if ((revents & EPOLLOUT) && !self->FlushOutput(*client)) return 0;
  if (revents & EPOLLIN) {
    self->ReadInput(*client);
  } else if (revents & (EPOLLHUP | EPOLLERR)) {
    self->Close(*client, "hung up", LOG_DEBUG);
  }
  if (Client* still = self->Find(id)) self->UpdateEvents(*still);
  return 0;
}

void Clients::ReadInput(Client& client) {
  if (client.paused) return;
  uint8_t block[kReadBlock];
  // One block per wake-up: the watch is level-triggered, so bytes left in the socket wake the loop
  // again and other clients get their turn in between.
  const ssize_t n = ::read(client.fd, block, sizeof block);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    Close(client, n == 0 ? "disconnected" : std::string("read failed: ") + std::strerror(errno), LOG_DEBUG);
    return;
  }
  client.lastActiveUsec = Now();
  client.input.assign(block, block + n);
  client.decoded = 0;
  DecodeInput(client);
}

// Cuts frames out of what was read until the client's queue is full; the rest
// waits, and nothing more is read from the client meanwhile.
void Clients::DecodeInput(Client& client) {
  const ClientId id = client.id;
  client.paused = false;  // a completion inside this loop must not decode again
  while (client.decoded < client.input.size()) {
    // Tested before each byte, so a frame is never completed while the queue is full. On a pause
    // the undecoded bytes stay in input and a frame begun stays in the reader.
    if (!arbiter_.QueueHasRoom(id)) {
      client.paused = true;
      return;
    }
    const auto result = client.reader.Feed(client.input[client.decoded++], client.trace);
    if (result == kavrel::FrameReader::kMore) continue;
    client.trace.clear();
    if (result == kavrel::FrameReader::kPacket) {
      HandleRequest(client, {client.reader.packet(), client.reader.bytes(), client.reader.length()});
      // Handling can close the client, for example when a refusal takes its output past the limit.
      if (Find(id) == nullptr) return;
    } else if (!client.garbageLogged) {
      Log(LOG_NOTICE, Describe(client) + " sent a malformed frame; dropping such frames");
      client.garbageLogged = true;
    }
  }
  if (!client.reader.InFrame()) client.trace.clear();
  client.input.clear();
  client.decoded = 0;
}

// Sorts out what must not reach the line. A request no controller answers is dropped without a
// reply, and this test comes first, so on the read-only socket it gets no refusal either.
void Clients::HandleRequest(Client& client, const Received& request) {
  const RequestInfo info = ClassifyRequest(request);
  if (info.kind == RequestKind::kUnroutable) {
    if (!client.unroutableLogged) {
      Log(LOG_NOTICE, Describe(client) + " sent a request no controller answers; dropping such requests");
      client.unroutableLogged = true;
    }
    return;
  }
  if (client.readOnly && !IsStrictQuery(request)) {
    Refuse(client, request, info.kind);
    return;
  }
  const ClientId id = client.id;
  const Requester requester{id, client.readOnly ? Access::kReadOnly : Access::kControl, client.peer.uid};
  // Counted before Submit because the completion, which takes it off again, may run inside that
  // call.
  ++client.pending;
  const bool queued = arbiter_.Submit(requester, request, info, [this, id](const Reply& reply) {
    Client* owner = Find(id);
    if (owner == nullptr) return;
    --owner->pending;
    owner->lastActiveUsec = Now();
    if (reply.outcome == Outcome::kReply) {
      SendTo(*owner, FrameOf(reply.packet->bytes, reply.packet->length));
    } else {
      logs_.Log(Describe(*owner), "requests without a reply", LOG_DEBUG,
                "a request of " + Describe(*owner) + " got no reply: " + OutcomeName(reply.outcome));
    }
    // A place in the queue may be free now; if it is not, DecodeInput pauses again. SendTo and
    // DecodeInput can each close the client, so it is looked up after both.
    if ((owner = Find(id)) != nullptr && owner->paused) {
      DecodeInput(*owner);
      if ((owner = Find(id)) != nullptr) UpdateEvents(*owner);
    }
  });
  // A request that was not taken must not hold off the idle time-out.
  if (!queued) --client.pending;
}

// Answered here with status 0, without touching the line.
void Clients::Refuse(Client& client, const Received& request, RequestKind kind) {
  const std::string header =
      HexBytes({request.packet.byDevice, request.packet.byCommand, request.packet.byAddress});
  const std::string what = kind == RequestKind::kSetting ? "a setting (" + header + ") from " + Describe(client)
                                                         : "a request (" + header + ") from " + Describe(client) +
                                                               ": not exactly one query";
  logs_.Log(Describe(client), "refused requests", LOG_NOTICE, "refused " + what,
            {{"KAVREL_CLIENT_PID", std::to_string(client.peer.pid)},
             {"KAVREL_CLIENT_UID", std::to_string(client.peer.uid)},
             {"KAVREL_REQUEST", HexBytes(Bytes(request.bytes, request.bytes + request.length))}});
  arbiter_.RecordRefusal(client.id, request);
  SendTo(client, RefusalFrame(request));
}

// Who changed what: every setting from the control socket, as it goes on the
// line.
void Clients::OnSent(ClientId id, const Bytes& request, RequestKind kind) {
  Client* client = Find(id);
  if (client == nullptr || client->readOnly || kind != RequestKind::kSetting) return;
  // The pid is that of the process that connected, so requests from another process using the same
  // descriptor are logged under the first one.
  const std::string program = ProgramOf(client->peer.pid);
  const std::string item = SettingName(request);
  logs_.Log(Describe(*client), "settings", LOG_NOTICE,
            Describe(*client) + ", program " + program + ", changes " + item + ": " + HexBytes(request),
            {{"KAVREL_CLIENT_PID", std::to_string(client->peer.pid)},
             {"KAVREL_CLIENT_UID", std::to_string(client->peer.uid)},
             {"KAVREL_CLIENT_COMM", program},
             {"KAVREL_ITEM", item},
             {"KAVREL_REQUEST", HexBytes(request)}});
}

void Clients::OnStrike(const Strike& strike) {
  Client* client = Find(strike.client);
  if (client == nullptr) return;
  // The limit is tested before the slowed line: one that is not above kSlowedFrom disconnects the
  // client without that line.
  if (strike.timeouts >= limits_.timeoutLimit) {
    Close(*client,
          "disconnected: " + std::to_string(strike.timeouts) +
              " of its requests timed out while the controller answered others",
          LOG_WARNING);
    return;
  }
  if (strike.timeouts >= kSlowedFrom && !client->slowedLogged) {
    // Not reset, so a connection causes this line once at most.
    client->slowedLogged = true;
    Log(LOG_NOTICE, Describe(*client) + " is slowed: its requests keep timing out while the controller answers others",
        {{"KAVREL_CLIENT_PID", std::to_string(client->peer.pid)},
         {"KAVREL_CLIENT_UID", std::to_string(client->peer.uid)}});
  }
}

void Clients::SendTo(Client& client, const Bytes& frame) {
  // A frame is kept whole or the client goes. With 65530 bytes waiting and the default limit of
  // 65536, a 10-byte frame would make 65540, so the connection is closed and no frame is skipped.
  if (client.output.size() + frame.size() > limits_.outputLimit) {
    Close(client, "does not read what it is sent (" + std::to_string(client.output.size()) + " bytes waiting); disconnected",
          LOG_WARNING);
    return;
  }
  // Bytes already waiting mean that EPOLLOUT is on and OnIo will send them in order. Only an empty
  // buffer is worth an attempt at once, and UpdateEvents then asks for EPOLLOUT if something is
  // left.
  const bool wasEmpty = client.output.empty();
  client.output.insert(client.output.end(), frame.begin(), frame.end());
  if (wasEmpty && FlushOutput(client)) UpdateEvents(client);
}

// Tells whether the client is still open, not whether everything went out: a full socket gives
// true and leaves the rest in output. MSG_NOSIGNAL turns a vanished peer into an error here
// instead of a SIGPIPE for the whole process.
bool Clients::FlushOutput(Client& client) {
  while (!client.output.empty()) {
    const ssize_t n = ::send(client.fd, client.output.data(), client.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      client.output.erase(client.output.begin(), client.output.begin() + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    Close(client, n < 0 ? std::string("write failed: ") + std::strerror(errno) : "write failed", LOG_DEBUG);
    return false;
  }
  return true;
}

// epoll reports hang-ups and errors even when no events are asked for, so OnIo still closes a
// paused client whose peer has gone.
void Clients::UpdateEvents(Client& client) {
  uint32_t events = client.paused ? 0u : static_cast<uint32_t>(EPOLLIN);
  if (!client.output.empty()) events |= EPOLLOUT;
  sd_event_source_set_io_events(client.io, events);
}

void Clients::OnNotification(const Notification&, const Received& packet) {
  const Bytes frame = FrameOf(packet.bytes, packet.length);
  // The ids are copied first because SendTo can close a client and erase it from clients_, which
  // would invalidate the iterator of a loop over the map.
  std::vector<ClientId> ids;
  ids.reserve(clients_.size());
  for (const auto& entry : clients_) ids.push_back(entry.first);
  for (const ClientId id : ids) {
    if (Client* client = Find(id)) SendTo(*client, frame);
  }
}

}  // namespace kavreld
