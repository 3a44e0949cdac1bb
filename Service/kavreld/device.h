// SPDX-License-Identifier: MIT
// The controller's serial device, owned by kavreld alone: opened through the
// library's platform layer (exclusive, raw 115200 8N1), read without blocking
// the loop, and opened again every second after it went away.
#pragma once

#include <systemd/sd-event.h>

#include <functional>
#include <memory>
#include <string>

#include "arbiter.h"
#include "frame_reader.h"

namespace kavreld {

class Device : public Line {
 public:
  using PacketHandler = std::function<void(const Received&)>;
  using DownHandler = std::function<void()>;

  Device(sd_event* loop, std::string path, PacketHandler onPacket, DownHandler onDown);
  ~Device() override;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Opens the device now, or keeps trying every second.
  void Start();
  // Told each time the device opens: again is false the first time.
  void OnOpen(std::function<void(bool again)> handler) { onOpen_ = std::move(handler); }
  void Close();

  bool IsOpen() const override { return fd_ >= 0; }
  bool Send(const Bytes& frame) override;
  const std::string& path() const { return path_; }

 private:
  bool TryOpen(std::string* why);
  void Lost(const std::string& why);
  void RetryLater();
  void ReadInput();
  bool Flush();
  static int OnIo(sd_event_source* source, int fd, uint32_t revents, void* self);
  static int OnRetry(sd_event_source* source, uint64_t usec, void* self);

  sd_event* loop_;
  std::string path_;
  PacketHandler onPacket_;
  DownHandler onDown_;
  std::function<void(bool again)> onOpen_;
  int fd_ = -1;
  sd_event_source* io_ = nullptr;
  sd_event_source* retry_ = nullptr;
  std::unique_ptr<kavrel::FrameReader> reader_;
  std::string trace_;  // the frame reader's trace text, not kept
  Bytes unsent_;
  bool wasOpen_ = false;
  bool absenceLogged_ = false;
};

}  // namespace kavreld
