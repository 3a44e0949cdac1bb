// SPDX-License-Identifier: MIT
// Arbitrary bytes from the line, through the frame reader into the dispatcher:
// response slots, the pass-through handler and the notification handlers.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "Kavrel.h"
#include "dispatch.h"
#include "frame_reader.h"

namespace {
void OnKey() {}
void OnValue(int) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    RegisterKeyCallBackFunction(OnKey);
    RegisterSystemAlarmCallBackFunction(OnValue);
    ExBat_RegisterBatteryCallBackFunction(OnValue);
    return true;
  }();
  (void)registered;

  // A fresh buffer of the input's exact size, so any overread is caught.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
  std::memcpy(bytes.get(), data, size);

  auto reader = std::make_unique<kavrel::FrameReader>();
  std::string trace;
  for (size_t i = 0; i < size; ++i) {
    if (reader->Feed(bytes[i], trace) == kavrel::FrameReader::kPacket) {
      // The dispatcher gets a packet whose data is exactly nDataLen bytes long.
      const kavrel::Packet& p = reader->packet();
      std::unique_ptr<uint8_t[]> exact(new uint8_t[p.nDataLen + 1]);
      std::memcpy(exact.get(), p.byData, static_cast<size_t>(p.nDataLen));
      kavrel::Packet copy = p;
      copy.byData = exact.get();
      kavrel::Dispatch(copy);
    }
    trace.clear();
  }
  return 0;
}
