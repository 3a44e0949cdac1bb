// SPDX-License-Identifier: MIT
// Which polls of a group are worth publishing on MQTT. A state message is
// retained and always carries the whole group, so a fleet reads a complete
// state at any time; what is saved is the messages in which nothing moved.
#pragma once

#include <chrono>
#include <map>

#include "sink.h"

namespace kavreld::telemetry {

class StateFilter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit StateFilter(Clock::duration fullStateInterval) : fullStateInterval_(fullStateInterval) {}

  // True for a group's first poll, when it went up or down, when a value came
  // or went, when a value moved from the one last published by its dead band
  // or more, and when the group's last publication is fullStateInterval old.
  // What it lets through is what the next poll is compared with.
  bool Admit(const GroupResult& result, Clock::time_point now);

 private:
  struct Published {
    bool up = false;
    std::map<const Reading*, double> numbers;
    Clock::time_point time;
  };

  static bool Moved(const Published& published, const GroupResult& result);

  const Clock::duration fullStateInterval_;
  std::map<const PollGroup*, Published> published_;
};

}  // namespace kavreld::telemetry
