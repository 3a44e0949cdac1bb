// SPDX-License-Identifier: MIT
#include "metrics_server.h"

#include <netdb.h>
#include <prometheus/exposer.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "signal_guard.h"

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
  return problem.empty() ? "the HTTP server refused it" : problem;
}

}  // namespace

std::unique_ptr<MetricsServer> MetricsServer::Start(
    const std::string& address, const std::vector<std::shared_ptr<prometheus::Collectable>>& collectables,
    std::string* error) {
  if (address.find(':') == std::string::npos) {
    *error = "--metrics needs HOST:PORT (e.g. 127.0.0.1:9466), not " + address;
    return nullptr;
  }
  if (address.front() == '[') {
    *error = "--metrics " + address +
             ": the HTTP server of this build cannot listen on IPv6 (Debian's civetweb is built without it); "
             "give an IPv4 address such as 127.0.0.1 or 0.0.0.0";
    return nullptr;
  }
  std::unique_ptr<MetricsServer> server(new MetricsServer);
  try {
    SignalsBlocked blocked;
    server->exposer_ = std::make_unique<prometheus::Exposer>(std::vector<std::string>{
        "listening_ports", address, "num_threads", kServerThreads, "request_timeout_ms", kRequestTimeoutMs});
  } catch (const std::exception&) {
    *error = "--metrics " + address + ": cannot listen there: " + BindProblem(address);
    return nullptr;
  }
  for (const auto& collectable : collectables) server->exposer_->RegisterCollectable(collectable);
  return server;
}

MetricsServer::~MetricsServer() = default;

int MetricsServer::Port() const {
  const std::vector<int> ports = exposer_->GetListeningPorts();
  return ports.empty() ? 0 : ports.front();
}

}  // namespace kavreld::telemetry
