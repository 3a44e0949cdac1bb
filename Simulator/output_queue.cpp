#include "output_queue.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kavrel::sim {

namespace {
constexpr long kBitsPerByte = 10;  // start bit, eight data bits, stop bit
}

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
  if (byteTime_ == Clock::duration::zero()) return left;
  const auto complete = static_cast<size_t>((now - *chunk.start) / byteTime_);
  return complete > chunk.written ? std::min(left, complete - chunk.written) : 0;
}

std::optional<OutputQueue::Clock::time_point> OutputQueue::Pump(int fd, Clock::time_point now) {
  blocked_ = false;
  while (!chunks_.empty()) {
    Chunk& chunk = chunks_.front();
    if (!chunk.start) chunk.start = std::max(chunk.notBefore, lineFreeAt_ + chunk.pause);
    if (now < *chunk.start) return *chunk.start;
    const size_t due = DueBytes(chunk, now);
    if (due == 0) return *chunk.start + static_cast<long>(chunk.written + 1) * byteTime_;
    const ssize_t n = write(fd, chunk.bytes.data() + chunk.written, due);
    if (n < 0) {
      if (errno == EINTR) continue;
      blocked_ = errno == EAGAIN;
      broken_ = !blocked_;
      return std::nullopt;
    }
    chunk.written += static_cast<size_t>(n);
    lineFreeAt_ = byteTime_ == Clock::duration::zero()
                      ? now
                      : *chunk.start + static_cast<long>(chunk.written) * byteTime_;
    if (chunk.written == chunk.bytes.size()) chunks_.pop_front();
  }
  return std::nullopt;
}

}  // namespace kavrel::sim
