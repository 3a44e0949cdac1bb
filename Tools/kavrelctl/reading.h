// SPDX-License-Identifier: MIT
// One read of an item, and how its values print as text and as JSON.
#pragma once

#include <optional>
#include <string>

#include "items.h"
#include "output.h"

namespace kavrelctl {

struct Reading {
  int result;
  int values[kMaxFields] = {};
  bool skipped = false;  // not asked: the device had fallen silent
};

Reading ReadItem(const Item& item, int index);

// The BIOS version from the firmware's tables, or the reason this machine
// cannot give it.
struct BiosVersion {
  std::optional<std::string> version;
  std::string reason;
};
BiosVersion ReadBiosVersion();

// {"value": 24.5, "unit": "V", "raw": 24500, "text": "24.5 V"}; a value
// without a unit has "value" equal to "raw" and no "unit".
Json ValueJson(const Field& field, int raw);
// {"error": "RESULT_TIMEOUT", "code": -4}, with "skipped": true when not asked.
Json ErrorJson(const Reading& reading);
// "?  (RESULT_TIMEOUT)", the page's failure mark and the reason.
std::string ErrorText(const Reading& reading);

}  // namespace kavrelctl
