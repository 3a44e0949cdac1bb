// SPDX-License-Identifier: MIT
#include "sim_line.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "Kavrel.h"
#include "frame.h"

namespace telemetry_test {

std::vector<uint8_t> FrameOf(std::vector<uint8_t> packet) {
  packet.push_back(kavrel::Crc8(packet.data(), packet.size()));
  std::vector<uint8_t> frame(kavrel::MaxFrameSize(packet.size()));
  frame.resize(kavrel::EncodeFrame(frame.data(), packet.data(), packet.size()));
  return frame;
}

namespace {
bool IsNotification(const kavrel::Packet& p) {
  if (p.byDevice == DEVICE_MAINBOARD && p.byCommand == COMMAND_NOTIFY) return true;
  // A battery event: a pass-through packet carrying the module's notify frame.
  return p.byDevice == DEVICE_PASSTHROUGH && p.nDataLen == 8 && p.byData[2] == DEVICE_BATTERY &&
         p.byData[3] == COMMAND_NOTIFY;
}
}  // namespace

SimLine::SimLine(sd_event* loop, const std::string& devicePath, Notification onNotification)
    : loop_(sd_event_ref(loop)), onNotification_(std::move(onNotification)) {
  fd_ = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("cannot open " + devicePath);
  termios tio{};
  tcgetattr(fd_, &tio);
  cfmakeraw(&tio);
  tcsetattr(fd_, TCSANOW, &tio);
  sd_event_add_io(loop_, &io_, fd_, EPOLLIN, &SimLine::OnReadable, this);
  sd_event_add_time(loop_, &timer_, CLOCK_MONOTONIC, UINT64_MAX, 0, &SimLine::OnTimeout, this);
  sd_event_source_set_enabled(timer_, SD_EVENT_OFF);
}

SimLine::~SimLine() {
  sd_event_source_disable_unref(io_);
  sd_event_source_disable_unref(timer_);
  close(fd_);
  sd_event_unref(loop_);
}

void SimLine::SubmitLowPriority(const std::vector<uint8_t>& packet, int timeoutMs, Done done) {
  ++submitted_;
  queue_.push_back({FrameOf(packet), timeoutMs, std::move(done)});
  if (!busy_) SendNext();
}

void SimLine::SendNext() {
  if (queue_.empty()) return;
  busy_ = true;
  const Pending& next = queue_.front();
  if (write(fd_, next.frame.data(), next.frame.size()) != static_cast<ssize_t>(next.frame.size())) {
    Finish(RESULT_WRITE_FAILED, nullptr);
    return;
  }
  uint64_t now = 0;
  sd_event_now(loop_, CLOCK_MONOTONIC, &now);
  sd_event_source_set_time(timer_, now + static_cast<uint64_t>(next.timeoutMs) * 1000);
  sd_event_source_set_enabled(timer_, SD_EVENT_ONESHOT);
}

void SimLine::Finish(int result, const kavrel::Packet* reply) {
  sd_event_source_set_enabled(timer_, SD_EVENT_OFF);
  Pending done = std::move(queue_.front());
  queue_.pop_front();
  busy_ = false;
  done.done(result, reply);
  if (!busy_) SendNext();
}

int SimLine::OnReadable(sd_event_source*, int fd, uint32_t, void* self) {
  auto* line = static_cast<SimLine*>(self);
  uint8_t block[512];
  const ssize_t n = read(fd, block, sizeof block);
  std::string trace;
  for (ssize_t i = 0; i < n; ++i) {
    if (line->reader_.Feed(block[i], trace) != kavrel::FrameReader::kPacket) continue;
    const kavrel::Packet& packet = line->reader_.packet();
    if (IsNotification(packet)) {
      line->onNotification_(packet);
    } else if (line->busy_) {
      line->Finish(RESULT_OK, &packet);
    }
  }
  return 0;
}

int SimLine::OnTimeout(sd_event_source*, uint64_t, void* self) {
  static_cast<SimLine*>(self)->Finish(RESULT_TIMEOUT, nullptr);
  return 0;
}

bool RunUntil(sd_event* loop, const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    sd_event_run(loop, 50000);
  }
  return true;
}

}  // namespace telemetry_test
