// SPDX-License-Identifier: MIT
#include "device.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "log.h"
#include "platform/serial_port.h"
#include "port_problem.h"

namespace kavreld {

namespace {
// Runs one serial device on the sd-event loop, reading frames in and writing bytes out. Start
// opens the port or arms a one-shot timer that calls Start again; once open, OnIo feeds input to
// the frame reader, passes each packet to onPacket_, and drains unsent_ when the port takes more.
// The shared state is fd_, where -1 means closed: a handler or a failed write can close the device
// in the middle of a callback, so later steps check it again.
constexpr uint64_t kRetryUsec = 1000000;
constexpr size_t kReadBlock = 4096;
}  // namespace

Device::Device(sd_event* loop, std::string path, PacketHandler onPacket, DownHandler onDown)
    : loop_(loop),
      path_(std::move(path)),
      onPacket_(std::move(onPacket)),
      onDown_(std::move(onDown)),
      reader_(std::make_unique<kavrel::FrameReader>()) {
  // One timer source serves for the object's whole life. It is parked here and only RetryLater
  // arms it.
  sd_event_add_time_relative(loop_, &retry_, CLOCK_MONOTONIC, kRetryUsec, 0, OnRetry, this);
  sd_event_source_set_enabled(retry_, SD_EVENT_OFF);
}

Device::~Device() {
  Close();
  sd_event_source_disable_unref(retry_);
}

void Device::Start() {
  std::string why;
  if (TryOpen(&why)) {
    Log(LOG_INFO, wasOpen_ ? "device " + path_ + " is back" : "device " + path_ + " open",
        {{"KAVREL_DEVICE", path_}});
    // Kept from before the flag is set, so the handler learns whether this is a reopening.
    const bool again = wasOpen_;
    wasOpen_ = true;
    absenceLogged_ = false;
    if (onOpen_) onOpen_(again);
    return;
  }
  // One warning per absence: Lost and Flush log their own and set the flag, so the retries after
  // them stay quiet.
  if (!absenceLogged_) {
    Log(LOG_WARNING, "cannot open device " + path_ + ": " + why + "; trying again every second",
        {{"KAVREL_DEVICE", path_}});
    absenceLogged_ = true;
  }
  RetryLater();
}

bool Device::TryOpen(std::string* why) {
  // The library would connect to a socket: kavreld must not become a client,
  // least of all its own.
  struct stat status {};
  // stat follows links, so a link to a socket is refused too. If stat fails, OpenPortAt below
  // reports the cause.
  if (::stat(path_.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
    *why = "it is a socket, not the controller's device";
    return false;
  }
  kavrel::platform::PortHandle port = kavrel::platform::kInvalidPort;
  if (const int error = kavrel::platform::OpenPortAt(path_.c_str(), &port); error != 0) {
    // The cause in full (it may walk through /proc) only for the one log line.
    *why = absenceLogged_ ? std::strerror(error) : kavrel::vocabulary::DiagnosePort(path_).reason;
    return false;
  }
  int error = 0;
  if (kavrel::platform::ConfigurePort(port, &error) != kavrel::platform::PortStep::kNone) {
    kavrel::platform::ClosePort(port);
    *why = std::string("cannot set the line up: ") + std::strerror(error);
    return false;
  }
  kavrel::platform::PurgePort(port);
  fd_ = static_cast<int>(port);
  reader_->Reset();
  // Close leaves the reader and unsent_ as they were, so half a frame from before a loss would
  // otherwise run into the new connection.
  unsent_.clear();
  if (sd_event_add_io(loop_, &io_, fd_, EPOLLIN, OnIo, this) < 0) {
    Close();
    *why = "cannot watch it";
    return false;
  }
  return true;
}

void Device::RetryLater() {
  // A one-shot source switches itself off when it fires, so each retry needs a new time and a new
  // enable.
  sd_event_source_set_time_relative(retry_, kRetryUsec);
  sd_event_source_set_enabled(retry_, SD_EVENT_ONESHOT);
}

int Device::OnRetry(sd_event_source*, uint64_t, void* self) {
  static_cast<Device*>(self)->Start();
  return 0;
}

void Device::Close() {
  // The watch goes before the descriptor it refers to. Both members end up empty, so a second call
  // does nothing.
  io_ = sd_event_source_disable_unref(io_);
  if (fd_ >= 0) kavrel::platform::ClosePort(fd_);
  fd_ = -1;
}

void Device::Lost(const std::string& why) {
  Log(LOG_WARNING, "device " + path_ + " went away (" + why + "); opening it again when it returns",
      {{"KAVREL_DEVICE", path_}});
  Close();
  absenceLogged_ = true;
  RetryLater();
  // Called last, when the device is closed and the retry armed, so the handler finds IsOpen()
  // false.
  if (onDown_) onDown_();
}

bool Device::Send(const Bytes& frame) {
  if (fd_ < 0) return false;
  // New bytes queue behind older unsent ones, which keeps frames whole and in order. True from
  // Send means accepted, perhaps not yet written.
  unsent_.insert(unsent_.end(), frame.begin(), frame.end());
  return Flush();
}

// Writes what the device takes now; the rest waits for it to drain.
bool Device::Flush() {
  while (!unsent_.empty()) {
    const ssize_t n = ::write(fd_, unsent_.data(), unsent_.size());
    if (n > 0) {
      // With 10 bytes queued and 6 taken, 4 stay; if the next write gives EAGAIN, they wait for
      // EPOLLOUT.
      unsent_.erase(unsent_.begin(), unsent_.begin() + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    const std::string why = n < 0 ? std::strerror(errno) : "write failed";
    Log(LOG_WARNING, "device " + path_ + ": " + why + "; closing it", {{"KAVREL_DEVICE", path_}});
    Close();
    absenceLogged_ = true;
    RetryLater();
    return false;
  }
  // EPOLLOUT is watched only while bytes wait: an idle port is nearly always writable and would
  // wake the loop without end.
  sd_event_source_set_io_events(io_, unsent_.empty() ? EPOLLIN : EPOLLIN | EPOLLOUT);
  return true;
}

void Device::ReadInput() {
  uint8_t block[kReadBlock];
  const ssize_t n = ::read(fd_, block, sizeof block);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    Lost(n == 0 ? "end of file" : std::strerror(errno));
    return;
  }
  // onPacket_ may close the device, and then the rest of the block is dropped.
  for (ssize_t i = 0; i < n && fd_ >= 0; ++i) {
    const auto result = reader_->Feed(block[i], trace_);
    if (result == kavrel::FrameReader::kMore) continue;
    trace_.clear();
    if (result != kavrel::FrameReader::kPacket) continue;
    const Received received{reader_->packet(), reader_->bytes(), reader_->length()};
    onPacket_(received);
  }
  if (!reader_->InFrame()) trace_.clear();
}

int Device::OnIo(sd_event_source*, int, uint32_t revents, void* self) {
  auto* device = static_cast<Device*>(self);
  if (revents & EPOLLIN) device->ReadInput();
  if (device->fd_ >= 0 && (revents & EPOLLOUT)) device->Flush();
  // With EPOLLIN also set, the hang-up is left to ReadInput, so that input still buffered is read
  // first.
  if (device->fd_ >= 0 && (revents & (EPOLLHUP | EPOLLERR)) && !(revents & EPOLLIN)) device->Lost("hang-up");
  return 0;
}

}  // namespace kavreld
