// SPDX-License-Identifier: MIT
// Home Assistant's MQTT discovery, read-only: the machine is one device (named
// by the host id, with the controller's firmware and board versions), each
// value the poller publishes is a sensor or a binary sensor, and each kind of
// notification an event entity. Everything derives from the poll plan, so from
// the catalogue. The discovery is retained and goes again whenever Home
// Assistant says it is online. The entities of the PoE controller and of the
// battery module come once that controller answers and are removed (an empty
// retained config) while the main board answers and it does not.
//
// The Sink calls and the version reads run on the loop's thread, the status
// from Home Assistant on the MQTT connection's thread; one mutex keeps them
// apart.
#pragma once

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "line_access.h"
#include "mqtt_publisher.h"
#include "options.h"
#include "poll_plan.h"
#include "sink.h"

namespace kavreld::telemetry {

class HomeAssistant : public Sink {
 public:
  HomeAssistant(const Options& options, LineAccess& line);

  // Home Assistant's status topic, PREFIX/status.
  std::string StatusTopic() const;
  // Publishes the main board's entities through the publisher.
  void Start(MqttPublisher* publisher);
  // A message on the status topic: "online" brings the discovery again.
  void OnStatus(const std::string& payload);

  void OnGroup(const GroupResult&) override {}
  void OnController(Controller controller, bool up) override;
  void OnEvent(const Event&) override {}

  // One entity's discovery topic and its config without the device.
  struct Entity {
    Controller controller;
    std::string topic;
    std::string config;  // a JSON object
  };

 private:
  void ReadVersion(size_t next);
  bool VersionsKnown();
  void PublishLocked(Controller controller);  // its entities' configs, or their removal

  const Options options_;
  LineAccess& line_;
  const std::vector<Entity> entities_;
  std::vector<ValueRequest> versionReads_;  // the identity items whose texts describe the device

  std::mutex mutex_;
  MqttPublisher* publisher_ = nullptr;
  std::array<bool, kControllerCount> present_{};  // entities published
  bool mainboardUp_ = false;
  std::vector<std::string> versions_;  // the texts of versionReads_ read so far
};

}  // namespace kavreld::telemetry
