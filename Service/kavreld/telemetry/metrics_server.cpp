// SPDX-License-Identifier: MIT
#include "metrics_server.h"

#include <CivetServer.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "signal_guard.h"
#include "text_exposition.h"

namespace kavreld::telemetry {

namespace {

// Several scrapes at once, so that one slow client holds one thread only; a
// client that sends half a request is dropped after the time-out.
constexpr const char* kServerThreads = "4";
constexpr const char* kRequestTimeoutMs = "5000";

// Why HOST:PORT cannot be listened on, as bind(2) says it.
std::string BindProblem(const std::string& address) {
  const size_t colon = address.rfind(':');
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(address.substr(0, colon).c_str(), address.substr(colon + 1).c_str(), &hints, &found);
  if (rc != 0) return gai_strerror(rc);
  const int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const bool bound = fd >= 0 && bind(fd, found->ai_addr, found->ai_addrlen) == 0;
  const std::string problem = bound ? "" : std::strerror(errno);
  if (fd >= 0) close(fd);
  freeaddrinfo(found);
  // If the bind succeeds here, the address itself was not the obstacle, so the message can only
  // name the server.
  return problem.empty() ? "the HTTP server refused it" : problem;
}

}  // namespace

// Answers GET /metrics with every collectable's families.
class MetricsServer::Handler : public CivetHandler {
 public:
  // Holding shared pointers keeps the collectables alive for as long as a server thread may call
  // Collect on them.
  explicit Handler(std::vector<std::shared_ptr<prometheus::Collectable>> collectables)
      : collectables_(std::move(collectables)) {}

  // Runs on the server's threads, possibly several at once. The list is const, and each Collect
  // must do its own locking, as Metrics and MqttPublisher do.
  bool handleGet(CivetServer*, mg_connection* connection) override {
    std::vector<prometheus::MetricFamily> families;
    for (const auto& collectable : collectables_) {
      std::vector<prometheus::MetricFamily> collected = collectable->Collect();
      families.insert(families.end(), std::make_move_iterator(collected.begin()),
                      std::make_move_iterator(collected.end()));
    }
    // The whole text is built before the header goes out, because Content-Length needs its size.
    const std::string body = TextExposition(families);
    mg_printf(connection,
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"
              "Content-Length: %zu\r\n\r\n",
              body.size());
    mg_write(connection, body.data(), body.size());
    // True tells civetweb that the request has been answered, so it adds no response of its own.
    return true;
  }

 private:
  const std::vector<std::shared_ptr<prometheus::Collectable>> collectables_;
};

std::unique_ptr<MetricsServer> MetricsServer::Start(
    const std::string& address, const std::vector<std::shared_ptr<prometheus::Collectable>>& collectables,
    std::string* error) {
  // This check comes first: it also rules out an empty string, on which front() below would be
  // undefined.
  if (address.find(':') == std::string::npos) {
    *error = "--metrics needs HOST:PORT (e.g. 127.0.0.1:9466), not " + address;
    return nullptr;
  }
  // A bracket opens an IPv6 literal such as [::1]:9466, which would pass the colon check.
  if (address.front() == '[') {
    *error = "--metrics " + address +
             ": the HTTP server of this build cannot listen on IPv6 (Debian's civetweb is built without it); "
             "give an IPv4 address such as 127.0.0.1 or 0.0.0.0";
    return nullptr;
  }
  std::unique_ptr<MetricsServer> server(new MetricsServer);
  try {
    // The CivetServer constructor starts the threads, and a thread inherits the signal mask of its
    // creator, so the guard must stand before it.
    SignalsBlocked blocked;
    server->server_ = std::make_unique<CivetServer>(std::vector<std::string>{
        "listening_ports", address, "num_threads", kServerThreads, "request_timeout_ms", kRequestTimeoutMs});
  } catch (const std::exception&) {
    *error = "--metrics " + address + ": cannot listen there: " + BindProblem(address);
    return nullptr;
  }
  server->handler_ = std::make_unique<Handler>(collectables);
  // The server gets a plain pointer; handler_ keeps the ownership and has to outlive the server's
  // threads.
  server->server_->addHandler("/metrics", server->handler_.get());
  return server;
}

// The server's threads stop before the handler they call goes.
MetricsServer::~MetricsServer() { server_.reset(); }

int MetricsServer::Port() const {
  // With port 0 in the address this is the port the system chose; 0 comes back if the server lists
  // none.
  const std::vector<int> ports = server_->getListeningPorts();
  return ports.empty() ? 0 : ports.front();
}

}  // namespace kavreld::telemetry
