// SPDX-License-Identifier: MIT
#include "output_queue.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kavrel::sim {

namespace {
// Sends queued chunks to a descriptor in order, at the pace of a serial line when a baud rate is
// set. Enqueue only stores; the caller drives Pump, which writes what is due and tells when to
// call again. Byte times are counted from a chunk's start, and lineFreeAt_ carries the end of one
// chunk over to the next.
constexpr long kBitsPerByte = 10;  // start bit, eight data bits, stop bit
constexpr std::chrono::microseconds kHold(1000);
}  // namespace

OutputQueue::OutputQueue(int baud) {
  if (baud > 0) {
    byteTime_ = std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(kBitsPerByte * 1000000000L / baud));
  }
}

void OutputQueue::Enqueue(Bytes bytes, Clock::time_point notBefore,
                          Clock::duration pauseAfterPrevious) {
  if (bytes.empty()) return;
  chunks_.push_back({std::move(bytes), notBefore, pauseAfterPrevious, 0, std::nullopt});
}

size_t OutputQueue::DueBytes(const Chunk& chunk, Clock::time_point now) const {
  const size_t left = chunk.bytes.size() - chunk.written;
  if (!Paced()) return left;
  // The division drops the unfinished byte: at 115200 baud a byte takes 86805 ns, so 200 us after
  // the start 2 bytes are complete.
  const auto complete = static_cast<size_t>((now - *chunk.start) / byteTime_);
  return complete > chunk.written ? std::min(left, complete - chunk.written) : 0;
}

std::optional<OutputQueue::Clock::time_point> OutputQueue::Pump(int fd, Clock::time_point now) {
  blocked_ = false;
  while (!chunks_.empty()) {
    Chunk& chunk = chunks_.front();
    // Fixed once, and when paced from scheduled times rather than from now, so a late call catches
    // up instead of delaying all later bytes.
    if (!chunk.start) chunk.start = std::max(chunk.notBefore, lineFreeAt_ + chunk.pause);
    const size_t due = now < *chunk.start ? 0 : DueBytes(chunk, now);
    if (due == 0) return NextWake(chunk);
    const ssize_t n = write(fd, chunk.bytes.data() + chunk.written, due);
    if (n < 0) {
      if (errno == EINTR) continue;
      blocked_ = errno == EAGAIN;
      broken_ = !blocked_;
      return std::nullopt;
    }
    chunk.written += static_cast<size_t>(n);
    lineFreeAt_ = Paced() ? ByteDone(chunk, chunk.written) : now;
    if (chunk.written < chunk.bytes.size()) return NextWake(chunk);
    chunks_.pop_front();
  }
  return std::nullopt;
}

OutputQueue::Clock::time_point OutputQueue::ByteDone(const Chunk& chunk, size_t count) const {
  return *chunk.start + static_cast<long>(count) * byteTime_;
}

// Paced bytes may wait up to kHold past their time so that a short frame
// costs one or two wake-ups, but the last byte of a chunk goes out on time.
OutputQueue::Clock::time_point OutputQueue::NextWake(const Chunk& chunk) const {
  if (!Paced()) return *chunk.start;
  // With 86 us per byte, a 4-byte chunk wakes at its end, 344 us after the start, well before 86 +
  // 1000 us.
  return std::min(ByteDone(chunk, chunk.bytes.size()), ByteDone(chunk, chunk.written + 1) + kHold);
}

}  // namespace kavrel::sim
