// SPDX-License-Identifier: MIT
#include "metrics_server.h"

#include <prometheus/exposer.h>

#include <exception>

#include "signal_guard.h"

namespace kavreld::telemetry {

namespace {
// Scrapes are rare and short: one thread serves them.
constexpr size_t kServerThreads = 1;
}  // namespace

std::unique_ptr<MetricsServer> MetricsServer::Start(
    const std::string& address, const std::vector<std::shared_ptr<prometheus::Collectable>>& collectables,
    std::string* error) {
  if (address.find(':') == std::string::npos) {
    *error = "--metrics needs HOST:PORT (e.g. 127.0.0.1:9466), not " + address;
    return nullptr;
  }
  std::unique_ptr<MetricsServer> server(new MetricsServer);
  try {
    SignalsBlocked blocked;
    server->exposer_ = std::make_unique<prometheus::Exposer>(address, kServerThreads);
  } catch (const std::exception& e) {
    *error = "--metrics " + address + ": cannot listen there (" + e.what() + "); is the port in use?";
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
