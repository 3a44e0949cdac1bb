// SPDX-License-Identifier: MIT
// The /metrics endpoint: an embedded civetweb server on a few threads of its
// own, serving the collectables it is given in the text format.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <prometheus/collectable.h>

class CivetServer;

namespace kavreld::telemetry {

class MetricsServer {
 public:
  // Listens on HOST:PORT, IPv4 only (port 0 picks a free one). Null with
  // *error saying why when the address cannot be used.
  static std::unique_ptr<MetricsServer> Start(const std::string& address,
                                              const std::vector<std::shared_ptr<prometheus::Collectable>>& collectables,
                                              std::string* error);
  ~MetricsServer();

  // The port actually listened on.
  int Port() const;

 private:
  class Handler;
  MetricsServer() = default;
  std::unique_ptr<Handler> handler_;
  std::unique_ptr<CivetServer> server_;
};

}  // namespace kavreld::telemetry
