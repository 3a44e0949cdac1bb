// SPDX-License-Identifier: MIT
// Topics and JSON payloads of what kavreld publishes:
//   kavrel/ID/status          "online" / "offline" (retained; "offline" is the last will)
//   kavrel/ID/state/GROUP     the group's latest poll (retained)
//   kavrel/ID/event/KIND      one notification: key, alarm or battery
//   kavrel/ID/info            the controllers' versions (retained)
#pragma once

#include <cstdint>
#include <string>

#include "controller_info.h"
#include "sink.h"

namespace kavreld::telemetry {

struct Message {
  std::string topic;
  std::string payload;
  bool retain;
};

std::string StatusTopic(const std::string& hostId);

// {"time":"2026-12-15T10:43:29.120Z","up":true,
//  "values":{"input_voltage_volts":11.8,"poe_port_power_watts":{"1":6,...},...},
//  "texts":{"input_voltage_volts":"11.8 V",...}}: texts only withTexts.
Message StateMessage(const std::string& hostId, const GroupResult& result, bool withTexts);

// {"time":"...","seq":7,"id":"4f1c2a9e0b7d3c51-7","kind":"alarm","value":3,
//  "events":["alarm-over-voltage","alarm-lower-voltage"],
//  "texts":["Over voltage","Lower voltage"]}: seq counts this run's events
// from 1, id is unique across runs and machines' restarts; texts only withTexts.
Message EventMessage(const std::string& hostId, const Event& event, uint64_t seq, const std::string& runId,
                     bool withTexts);

// {"time":"...","controllers":{"mainboard":{"mcu_version":"KRL4N03","hw_version":"A",
//  ...,"bios_version":"KV-1.07"},"pse":{"version":"5"}}}: the controllers read so far.
Message InfoMessage(const std::string& hostId, const std::vector<ControllerInfo>& known, WallClock::time_point time);

// UTC, milliseconds: 2026-12-15T10:43:29.120Z
std::string Rfc3339(WallClock::time_point time);

}  // namespace kavreld::telemetry
