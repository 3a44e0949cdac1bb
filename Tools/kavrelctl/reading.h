// One read of an item, and how its values print as text and as JSON.
#pragma once

#include <optional>
#include <string>

#include "items.h"

namespace kavrelctl {

struct Reading {
  int result;
  int values[kMaxFields] = {};
  bool skipped = false;  // not asked: the device had fallen silent
};

Reading ReadItem(const Item& item, int index);

// The BIOS version from the firmware's tables; nothing when they cannot be read.
std::optional<std::string> ReadBiosVersion();

// {"value": 5, "text": "KRL4N05"}
std::string ValueJson(const Format& format, int value);
// {"error": "RESULT_TIMEOUT", "code": -4}, with "skipped": true when not asked.
std::string ErrorJson(const Reading& reading);
// "?  (RESULT_TIMEOUT)", the page's failure mark and the reason.
std::string ErrorText(const Reading& reading);

}  // namespace kavrelctl
