// SPDX-License-Identifier: MIT
// Faults injected into the controller's replies on command: each applies to
// the next reply it fits (or the next N, or every one until cleared).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "message.h"
#include "registry.h"

namespace kavrel::sim {

// Bytes to write, after a pause counted from the end of the previous piece.
struct Piece {
  Bytes bytes;
  std::chrono::milliseconds pause{0};
};

// A reply on its way out: a delay counted from the end of the request, then
// the pieces in order.
struct Transmission {
  std::chrono::milliseconds delay{0};
  std::vector<Piece> pieces;
};

class FaultSet {
 public:
  // KIND [ARGS] [count N|always]; a fault of a kind already set replaces it.
  // Returns "ok" or an error line.
  std::string Add(const Words& args);
  void Clear() { faults_.clear(); }
  // The active faults, or "none".
  std::string List() const;

  // The transmission of a reply after the faults that fit it, which are
  // counted down; nothing when a fault swallows the reply. otherReply gives
  // the reply to some other request, for the fault that sends that instead.
  std::optional<Transmission> Shape(const Reply& reply,
                                    const std::function<std::optional<Reply>()>& otherReply);

  // The acknowledgement with status 0 that a refuse fault gives a setting in
  // place of carrying it out, counted down; nothing when none fits.
  std::optional<Reply> Refusal(const Message& request);

  // One line per fault kind.
  static std::string Help();

  enum class Kind {
    kSilent,
    kOtherReply,
    kStatus,
    kInnerHeader,
    kInnerShort,
    kInnerChecksum,
    kLength,
    kChecksum,
    kEscape,
    kGarbage,
    kUnterminated,
    kSplit,
    kDelay,
    kRefuse,
  };

  struct Fault {
    Kind kind = Kind::kSilent;
    long value = 0;
    long pauseMs = 0;
    Bytes bytes;  // garbage: the bytes; refuse: the device and address refused
    long remaining = 1;  // negative: always
  };

 private:
  std::vector<Fault> Take(const Reply& reply);

  std::vector<Fault> faults_;
};

}  // namespace kavrel::sim
