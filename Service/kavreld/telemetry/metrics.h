// SPDX-License-Identifier: MIT
// The Prometheus view of the service: the polled values as gauges, whether each
// controller answers, counters of events and transactions, the
// number of clients and the build. The loop's thread writes, the HTTP server's
// threads read while a scrape runs; one mutex keeps the two apart, and a scrape
// copies out under it.
#pragma once

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include <array>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "controller_info.h"
#include "sink.h"

namespace kavreld::telemetry {

class Metrics : public Sink, public prometheus::Collectable {
 public:
  Metrics();

  void OnGroup(const GroupResult& result) override;
  void OnController(Controller controller, bool up) override;
  void OnEvent(const Event& event) override;

  // From the arbiter: one finished transaction by its outcome ("reply",
  // "timeout", ...) and who asked, and the number of connected clients.
  void OnTransaction(const std::string& outcome, Requester requester);
  void OnClients(int count);
  void OnControllerInfo(const std::vector<ControllerInfo>& known);

  std::vector<prometheus::MetricFamily> Collect() const override;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<Value>> groups_;  // latest values by group name
  std::map<std::string, double> lastSuccess_;         // Unix time of each group's last complete poll
  std::array<int, kControllerCount> controllers_;             // -1 unknown, 0 down, 1 up
  std::map<std::string, double> notifications_;       // by kind
  std::map<std::pair<std::string, std::string>, double> events_;  // by kind and text
  std::map<std::pair<std::string, std::string>, double> transactions_;  // by outcome and requester
  int clients_ = 0;
  std::vector<ControllerInfo> info_;
};

}  // namespace kavreld::telemetry
