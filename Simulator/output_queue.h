// SPDX-License-Identifier: MIT
// The controller's transmit side: chunks of bytes written to the line in
// order, each no earlier than its own time and after a pause behind the one
// before. With a baud rate it paces the bytes as the line would: byte i of a
// chunk started at t is complete at t + (i + 1) byte times and is written
// then (or up to a millisecond later, together with the bytes after it, but
// never later than the chunk's last byte), and a chunk that follows another
// starts when the line is free, so a stream keeps its rate without drift.
// Without a baud rate, bytes go out as soon as they are due.
#pragma once

#include <chrono>
#include <deque>
#include <optional>

#include "message.h"

namespace kavrel::sim {

class OutputQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // baud 0: no pacing.
  explicit OutputQueue(int baud);

  // The time one byte (start, eight data bits, stop) takes on the line; 0
  // when not paced.
  Clock::duration ByteTime() const { return byteTime_; }

  void Enqueue(Bytes bytes, Clock::time_point notBefore, Clock::duration pauseAfterPrevious);

  // Writes what is due to the descriptor. Returns when to call again, or
  // nothing when the queue is empty or blocked on a full line (see Blocked).
  std::optional<Clock::time_point> Pump(int fd, Clock::time_point now);

  // The last write found the line full: wait until it can take more.
  bool Blocked() const { return blocked_; }
  // The last write failed for good: the line is gone.
  bool Broken() const { return broken_; }
  bool Empty() const { return chunks_.empty(); }
  void Clear() { chunks_.clear(); }

 private:
  struct Chunk {
    Bytes bytes;
    Clock::time_point notBefore;
    Clock::duration pause;
    size_t written = 0;
    std::optional<Clock::time_point> start;
  };

  bool Paced() const { return byteTime_ != Clock::duration::zero(); }
  // How many bytes of the chunk may be written by now.
  size_t DueBytes(const Chunk& chunk, Clock::time_point now) const;
  // When the first count bytes of the chunk are through the line.
  Clock::time_point ByteDone(const Chunk& chunk, size_t count) const;
  // When the chunk wants writing again.
  Clock::time_point NextWake(const Chunk& chunk) const;

  std::deque<Chunk> chunks_;
  Clock::duration byteTime_{};
  Clock::time_point lineFreeAt_{};
  bool blocked_ = false;
  bool broken_ = false;
};

}  // namespace kavrel::sim
