// SPDX-License-Identifier: MIT
// Faults of the line and of the far end, one table: each gives its documented
// result, and afterwards the link answers again (on the same line, or on a
// new one when the device vanished).
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "message.h"
#include "sim_fixture.h"

namespace {

using kavrel::sim::Message;

constexpr int kUntouched = -77;

// The result of a call and what it wrote to its out-parameter (kUntouched for
// a setting, or when nothing was written).
struct Outcome {
  int result;
  int value;
};

using Call = Outcome (*)();

template <int (*Query)(int*)>
Outcome Read() {
  int v = kUntouched;
  const int result = Query(&v);
  return {result, v};
}
Outcome GPSOff() { return {SetGPSControl(0), kUntouched}; }

Bytes FrameOf(const Message& message) { return kavrel::sim::FrameOf(kavrel::sim::PacketOf(message)); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The supply-voltage reply of the simulator's default, 12.3 V.
const Message kVoltageReply{0x00, 0x02, 0x0B, {123, 0}};
constexpr int kMillivolts = 12300;

Bytes WithBadChecksum(Bytes frame) {
  frame[frame.size() - 2] ^= 0x5A;
  return frame;
}

const Bytes kLineNoise = {0x00, 0x55, 0xAA, 0xF2, 0xF3, 0xF0, 0xFF, 0x7E, 0xF0, 0x00, 0x81};

// Frames that are well formed but answer no request of the library.
const Bytes kFramesForNobody = Concat({
    FrameOf({0x05, 0x02, 0x01, {0x07}}),        // reserved device
    FrameOf({0x0A, 0x02, 0x01, {0x07}}),        // the battery's device outside a pass-through
    FrameOf({0x00, 0x04, 0x02, {0x81}}),        // notification of an unknown kind
    FrameOf({0x00, 0x07, 0x01, {0x07}}),        // unknown command
    FrameOf({0x0B, 0x03, 0x09, {0x01}}),        // PoE write acknowledgement of no setting
    FrameOf({0x80, 0x06, 0x01, {}}),            // pass-through without data
    FrameOf({0x00, 0x02, 0x0B, {0x01, 0x02, 0x03}}),  // the voltage reply, one byte too long
});

// Frames the reader drops: empty, too short, a lone or invalid escape, and
// the awaited reply with a wrong checksum.
const Bytes kBrokenFrames = Concat({
    {0xF1, 0xF2},
    {0xF1, 0x00, 0xF2},
    {0xF1, 0x00, 0x02, 0xF2},
    {0xF1, 0xF0, 0xF2},
    {0xF1, 0x00, 0x02, 0x0B, 0xF0, 0x04, 0x00, 0xF2},
    WithBadChecksum(FrameOf({0x00, 0x02, 0x0B, {0x77, 0x00}})),
});

// The control line that writes the bytes to the line.
std::string SendLine(const Bytes& bytes) {
  std::string line = "send";
  char hex[4];
  for (uint8_t b : bytes) {
    std::snprintf(hex, sizeof hex, " %02X", b);
    line += hex;
  }
  return line;
}

Bytes FirstHalf(const Bytes& frame) { return Bytes(frame.begin(), frame.begin() + frame.size() / 2); }

Bytes UnendedFrameLongerThanTheReceiveBuffer() {
  Bytes frame = {0xF1};
  frame.insert(frame.end(), kavrel::kMaxRawFrame + 500, 0x11);
  return frame;
}

void IgnoreKey() {}
void IgnoreValue(int) {}

// Callbacks are registered, so that notification floods also keep the
// library's callback threads busy.
class FaultInjectionTest : public SimTest {
 protected:
  void SetUp() override {
    RegisterKeyCallBackFunction(IgnoreKey);
    RegisterSystemAlarmCallBackFunction(IgnoreValue);
    ExBat_RegisterBatteryCallBackFunction(IgnoreValue);
    SimTest::SetUp();
  }
  void TearDown() override {
    SimTest::TearDown();
    RegisterKeyCallBackFunction(nullptr);
    RegisterSystemAlarmCallBackFunction(nullptr);
    ExBat_RegisterBatteryCallBackFunction(nullptr);
  }

  void Send(const Bytes& bytes) { EXPECT_TRUE(sim_.Send(bytes)); }

  // The device came back on a new line: the commands on the lost one fail at
  // once, and the library connects to the new one.
  void ReconnectToANewLine() {
    int v = kUntouched;
    EXPECT_EQ(GetHWVersion(&v), RESULT_NOT_CONNECTED);
    Disconnect();
    std::string error;
    ASSERT_TRUE(sim_.Start(&error)) << error;
    ::setenv("KAVREL_SERIAL_PORT", sim_.SlavePath().c_str(), 1);
    ASSERT_EQ(Connect(), RESULT_OK);
  }
};

struct FaultCase {
  const char* name;
  std::vector<std::string> arrange;  // control lines before the call
  std::function<void()> during;      // once the request reached the device
  Call call;
  int result;
  int value;  // what the call writes on success, here or when it runs again afterwards
  std::vector<std::string> after = {};  // control lines after the call
  bool lineGone = false;
};

}  // namespace

TEST_F(FaultInjectionTest, EachFaultGivesItsResultAndTheLinkAnswersAfterwards) {
  const FaultCase cases[] = {
      {"reply for another command, to a query", {"fault other-reply"}, nullptr, Read<GetSupplyVoltage>,
       RESULT_TIMEOUT, kMillivolts},
      {"reply for another command, to a setting", {"fault other-reply"}, nullptr, GPSOff,
       RESULT_TIMEOUT, kUntouched},
      {"reply for another command, to a battery module command", {"fault other-reply"}, nullptr,
       Read<ExBat_GetMCUVersion>, RESULT_TIMEOUT, 3},
      {"reply of another device with the same command and address", {"fault silent"},
       [this] { Send(FrameOf({0x0B, 0x02, 0x04, {0x09}})); }, Read<GetBLVersion>,
       RESULT_TIMEOUT, 2},
      {"line noise between request and reply", {"fault garbage 00 55 AA F2 F3 F0 FF F0 00 81"}, nullptr,
       Read<GetSupplyVoltage>, RESULT_OK, kMillivolts},
      {"line noise on the idle line", {SendLine(kLineNoise)}, nullptr, Read<GetSupplyVoltage>, RESULT_OK, kMillivolts},
      {"frames that answer nothing, before a battery module command", {SendLine(kFramesForNobody)}, nullptr,
       Read<ExBat_GetSmartBatteryCapacity>, RESULT_OK, 100},
      {"broken frames and a bad-checksum copy of the reply, then the reply", {"fault silent"},
       [this] { Send(Concat({kBrokenFrames, kLineNoise, FrameOf(kVoltageReply)})); },
       Read<GetSupplyVoltage>, RESULT_OK, kMillivolts},
      {"a frame that never ends, then the reply with its own F1", {"fault silent"},
       [this] { Send(Concat({{0xF1, 0x00, 0x02, 0x0B, 0x55}, FrameOf(kVoltageReply)})); },
       Read<GetSupplyVoltage>, RESULT_OK, kMillivolts},
      {"a frame that never ends inside an escape, then the reply", {"fault silent"},
       [this] { Send(Concat({{0xF1, 0x00, 0x02, 0xF0}, FrameOf(kVoltageReply)})); },
       Read<GetSupplyVoltage>, RESULT_OK, kMillivolts},
      {"a frame that never ends and overruns the receive buffer, then the reply", {"fault silent"},
       [this] {
         Send(Concat({UnendedFrameLongerThanTheReceiveBuffer(), FrameOf(kVoltageReply)}));
       },
       Read<GetSupplyVoltage>, RESULT_OK, kMillivolts},
      {"notification flood on the line when the request goes out", {"flood alarm 3000 5"}, nullptr,
       Read<GetSupplyVoltage>, RESULT_OK, kMillivolts},
      {"notification flood between request and reply", {"fault silent"},
       [this] {
         Sim("flood key 3000");
         Sim("flood alarm 100 16");
         Send(FrameOf(kVoltageReply));
       },
       Read<GetSupplyVoltage>, RESULT_OK, kMillivolts},
      {"battery event flood during a battery module command", {"flood battery 2000 2"}, nullptr,
       Read<ExBat_GetMCUVersion>, RESULT_OK, 3},
      {"the device vanishes in the middle of the reply frame", {"fault silent"},
       [this] {
         Send(FirstHalf(FrameOf({0x00, 0x02, 0x01, {0x03}})));
         sim_.Hangup();
       },
       Read<GetMCUVersion>, RESULT_NOT_CONNECTED, 3, {}, true},
      {"the device vanishes in the middle of a notification flood", {"fault silent"},
       [this] {
         Sim("flood alarm 5000");
         sim_.Hangup();
       },
       Read<GetMCUVersion>, RESULT_NOT_CONNECTED, 3, {}, true},
      // The late reply carries 0x21; the next call of the same export must get
      // the value of its own request.
      {"late reply after the time-out", {"set mcu-version 0x21", "fault delay 1600"}, nullptr, Read<GetMCUVersion>,
       RESULT_TIMEOUT, 3, {"set mcu-version 3"}},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& line : c.arrange) Sim(line);
    const size_t requestsBefore = sim_.RequestCount();
    auto pending = std::async(std::launch::async, c.call);
    if (c.during) {
      ASSERT_TRUE(sim_.WaitForRequests(requestsBefore + 1, 5000));
      c.during();
    }
    const Outcome outcome = pending.get();
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.value, c.result == RESULT_OK ? c.value : kUntouched);

    Sim("fault clear");
    for (const std::string& line : c.after) Sim(line);
    if (c.lineGone) ReconnectToANewLine();
    // Its reply comes after everything the device sent before: once it is
    // here, no byte of the fault is left on the line.
    int hwVersion = kUntouched;
    EXPECT_EQ(GetHWVersion(&hwVersion), RESULT_OK);
    EXPECT_EQ(hwVersion, 0);
    const Outcome again = c.call();
    EXPECT_EQ(again.result, RESULT_OK);
    EXPECT_EQ(again.value, c.value);
  }
}
