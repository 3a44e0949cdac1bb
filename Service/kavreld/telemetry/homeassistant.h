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
// The Sink calls and the versions run on the loop's thread, the status from
// Home Assistant on the MQTT connection's thread; one mutex keeps them apart.
#pragma once

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "controller_info.h"
#include "mqtt_publisher.h"
#include "options.h"
#include "poll_plan.h"
#include "sink.h"

namespace kavreld::telemetry {

class HomeAssistant : public Sink {
 public:
  explicit HomeAssistant(const Options& options);

  // Home Assistant's status topic, PREFIX/status.
  std::string StatusTopic() const;
  // Publishes the main board's entities through the publisher.
  void Start(MqttPublisher* publisher);
  // A message on the status topic: "online" brings the discovery again.
  void OnStatus(const std::string& payload);

  void OnGroup(const GroupResult&) override {}
  void OnController(Controller controller, bool up) override;
  void OnEvent(const Event&) override {}
  // The main board's versions describe the device: its firmware and board.
  void OnControllerInfo(const std::vector<ControllerInfo>& known);

  // One entity's discovery topic and its config without the device.
  struct Entity {
    Controller controller;
    std::string topic;
    std::string config;  // a JSON object
  };

 private:
  void PublishLocked(Controller controller);  // its entities' configs, or their removal

  const Options options_;
  const std::vector<Entity> entities_;

  std::mutex mutex_;
  MqttPublisher* publisher_ = nullptr;
  std::array<bool, kControllerCount> present_{};  // entities published
  bool mainboardUp_ = false;
  Versions versions_;  // the main board's
};

}  // namespace kavreld::telemetry
