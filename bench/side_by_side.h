// SPDX-License-Identifier: MIT
// Two lines of the same kind side by side: the raw client on one, the library
// on the other, so that each measurement holds the library against the floor.
#pragma once

#include <optional>
#include <string>

#include "bench.h"
#include "raw_client.h"

namespace kavrel::bench {

// Starts both lines, opens the raw client and connects the library. Returns
// an empty text when all is open, else why not.
template <typename Line>
std::string OpenSideBySide(Line& rawLine, Line& libLine, RawClient& raw, std::optional<LinkSession>& link) {
  std::string error;
  if (!rawLine.Start(&error) || !libLine.Start(&error)) return error;
  if (!raw.Open(rawLine.SlavePath())) return "cannot open " + rawLine.SlavePath();
  link.emplace(libLine.SlavePath());
  return link->Connected() ? "" : "Connect failed";
}

}  // namespace kavrel::bench
