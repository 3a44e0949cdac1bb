// SPDX-License-Identifier: MIT
// The controller simulator on its own: raw frames written by the test to the
// pseudo-terminal, the simulator's reply bytes read back and compared.
#include "simulator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "faults.h"
#include "frame.h"
#include "message.h"

namespace {

using kavrel::sim::Bytes;
using kavrel::sim::FaultSet;
using kavrel::sim::FrameOf;
using kavrel::sim::Message;
using kavrel::sim::PacketOf;
using kavrel::sim::Reply;
using kavrel::sim::Simulator;

// Checks the simulator from both of its sides: request and reply bytes on the pseudo-terminal, and
// control lines passed to Command. SetUp starts a fresh simulator and opens the terminal it
// offers; Ask then does one request with a checked reply, while Control makes a change that has to
// succeed. Replies are read in the order they come, so a surplus or missing frame shows up in the
// next read. Most expected frames are built with the simulator's own FrameOf and PacketOf; the
// wire examples are written out by hand so that an error in those helpers cannot hide. The timing
// of faults is checked on a FaultSet alone, without a terminal.
constexpr int kReadTimeoutMs = 3000;

// PacketOf appends the checksum, FrameOf escapes and adds the start and end bytes: the MCU version
// request becomes F1 00 02 01 AC F2.
Bytes FrameOfMessage(const Message& message) { return FrameOf(PacketOf(message)); }

std::string Hex(const Bytes& bytes) {
  std::string text;
  for (uint8_t b : bytes) {
    // Two digits, a space and the terminator.
    char part[4];
    snprintf(part, sizeof part, "%02X ", b);
    text += part;
  }
  return text;
}

// The client end of the line: the test's own raw view of the slave.
class RawLine {
 public:
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test. A
  // failed open is caught by the descriptor check in SetUp.
  explicit RawLine(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)) {
    termios settings{};
    if (fd_ >= 0 && tcgetattr(fd_, &settings) == 0) {
      // In its default mode a terminal holds input back until a line ends, echoes it and
      // translates some control characters, all of which would spoil binary frames.
      cfmakeraw(&settings);
      tcsetattr(fd_, TCSANOW, &settings);
    }
  }
  ~RawLine() {
    if (fd_ >= 0) close(fd_);
  }
  RawLine(const RawLine&) = delete;
  RawLine& operator=(const RawLine&) = delete;

  int fd() const { return fd_; }

  void Write(const Bytes& bytes) {
    // The assertion leaves only this function; the calling test goes on and then fails on the
    // missing reply.
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Exactly count bytes, or fewer if they do not come within the time-out.
  Bytes Read(size_t count) {
    Bytes bytes;
    // Bytes are taken one at a time so that whatever follows the wanted count stays in the
    // terminal for the next read. A count of 0 returns at once without waiting.
    while (bytes.size() < count && WaitReadable()) {
      uint8_t b = 0;
      if (read(fd_, &b, 1) != 1) break;
      bytes.push_back(b);
    }
    return bytes;
  }

  // Everything up to the end byte of the first frame that has started.
  Bytes ReadFrame() {
    Bytes bytes;
    bool started = false;
    while (WaitReadable()) {
      uint8_t b = 0;
      if (read(fd_, &b, 1) != 1) break;
      bytes.push_back(b);
      // An end byte before any start byte is noise and must not finish the read. With the garbage
      // 11 F2 22 in front of a frame, the F2 is passed over, and the noise is part of the result.
      started = started || b == kavrel::kFrameStart;
      if (started && b == kavrel::kFrameEnd) break;
    }
    return bytes;
  }

 private:
  // The time-out starts anew for each byte, so a whole frame may take longer than 3000 ms. A
  // hangup without data also wakes poll, which is why POLLIN is tested separately.
  bool WaitReadable() {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, kReadTimeoutMs) == 1 && (p.revents & POLLIN);
  }

  int fd_;
};

class SimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim_.Start(&error)) << error;
    // The path of the terminal is known only after Start, so the line is created here and not as a
    // plain member.
    line_ = std::make_unique<RawLine>(sim_.SlavePath());
    ASSERT_GE(line_->fd(), 0);
  }

  // Sends a request and returns the data of its reply, after checking that
  // the reply is one clean frame with the request's header.
  Bytes Ask(const Message& request) {
    line_->Write(FrameOfMessage(request));
    const Bytes frame = line_->ReadFrame();
    // Unescaping does not make data longer, so the frame's size is enough room.
    Bytes packet(frame.size());
    size_t length = 0;
    // Six bytes are the least a reply can have: start, device, command, address, checksum and end.
    // The size is tested first because a time-out gives an empty frame, on which front would be
    // undefined. The unescaped length is tested again, since escapes can shrink six bytes to fewer
    // than a header and checksum.
    if (frame.size() < 6 || frame.front() != kavrel::kFrameStart ||
        !kavrel::UnescapeFrame(frame.data() + 1, frame.size() - 2, packet.data(), &length) ||
        length < 4 || kavrel::Crc8(packet.data(), length - 1) != packet[length - 1]) {
      ADD_FAILURE() << "not a clean reply frame: " << Hex(frame);
      return {};
    }
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 3),
              (Bytes{request.device, request.command, request.address}));
    // Drops the three header bytes and the checksum: the reply F1 00 02 01 07 86 F2 yields 07.
    return Bytes(packet.begin() + 3, packet.begin() + static_cast<long>(length) - 1);
  }

  // Only for commands that answer a plain "ok"; those that return a value are compared directly
  // through Command.
  void Control(const std::string& line) { ASSERT_EQ(sim_.Command(line), "ok") << line; }

  Simulator sim_;
  // Declared after the simulator and so destroyed before it: the client's end closes first.
  std::unique_ptr<RawLine> line_;
};

// Doubles as a probe in many tests: its default answer is 3, so the request shows whether the line
// is in step again after a fault or an unanswered request.
const Message kMcuVersion{0x00, 0x02, 0x01, {}};
const Bytes kAccepted{1};
const Bytes kRefused{0};

Message Read(uint8_t device, uint8_t address, Bytes data = {}) {
  return {device, 0x02, address, std::move(data)};
}
Message Write(uint8_t device, uint8_t address, Bytes data = {}) {
  return {device, 0x03, address, std::move(data)};
}

// A battery module request: the inner packet framed unescaped, L its escaped length.
Message PassThrough(const Message& inner) {
  const Bytes packet = PacketOf(inner);
  Bytes frame(packet.size() + 2);
  kavrel::WrapInnerFrame(frame.data(), packet.data(), packet.size());
  const uint16_t length = kavrel::EscapedLength(frame.data(), frame.size());
  // Low byte first. The version request gives the data 08 00 F1 00 02 01 AC F2; the outer framing
  // then escapes the inner F1 and F2, which the 8 already counts.
  Bytes data{static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)};
  data.insert(data.end(), frame.begin(), frame.end());
  return {0x80, 0x06, 0x01, data};
}

// The data of a pass-through reply that carries the inner reply message.
Bytes PassThroughReplyData(const Message& inner) {
  // The 00 is the leading byte of the outer reply's data, in front of the inner frame.
  const Bytes packet = PacketOf(Reply{{0x80, 0x06, 0x01, {0x00}}, inner});
  return Bytes(packet.begin() + 3, packet.end() - 1);
}

TEST_F(SimulatorTest, AnswersTheWireExamplesByteForByte) {
  // Differs from the default 3, so the reply proves that the set value is sent.
  Control("set mcu-version 7");
  line_->Write({0xF1, 0x00, 0x02, 0x01, 0xAC, 0xF2});
  EXPECT_EQ(line_->ReadFrame(), (Bytes{0xF1, 0x00, 0x02, 0x01, 0x07, 0x86, 0xF2}));

  Control("set bat-mcu-version 3");
  // The inner F1 and F2 travel as F0 01 and F0 02, because a bare one would look like the start or
  // end of the outer frame.
  line_->Write({0xF1, 0x80, 0x06, 0x01, 0x08, 0x00, 0xF0, 0x01, 0x00, 0x02, 0x01, 0xAC, 0xF0, 0x02,
                0xFC, 0xF2});
  const Bytes outer{0x80, 0x06, 0x01, 0x00, 0xF1, 0x00, 0x02, 0x01, 0x03, 0xB4, 0xF2};
  Bytes expected{0xF1, 0x80, 0x06, 0x01, 0x00, 0xF0, 0x01,
                 0x00, 0x02, 0x01, 0x03, 0xB4, 0xF0, 0x02};
  // The outer checksum is taken over the bytes before escaping, which is why the packet is written
  // out a second time in that form.
  expected.push_back(kavrel::Crc8(outer.data(), outer.size()));
  expected.push_back(0xF2);
  EXPECT_EQ(line_->ReadFrame(), expected);
}

TEST_F(SimulatorTest, ReadsAnswerWithTheDefaultsInTheirReplyLengths) {
  struct Case {
    Message request;
    Bytes data;
  };
  // Whole vectors are compared, so a reply of the wrong length fails as well as a wrong value.
  // Values of two bytes come low byte first: {123, 0} is 123. Replies of address 0x23 begin with
  // the register that was asked for.
  const Case cases[] = {
      {Read(0, 0x01), {3}},        {Read(0, 0x02), {0}},
      {Read(0, 0x03), {3}},        {Read(0, 0x04), {2}},
      {Read(0, 0x0A), {1}},        {Read(0, 0x0B), {123, 0}},
      {Read(0, 0x10), {0}},        {Read(0, 0x24), {50, 0}},
      {Read(0, 0x11), {0x00}},     {Read(0, 0x12), {0}},
      {Read(0, 0x13), {0, 0, 0}},  {Read(0, 0x15), {0xAB}},
      {Read(0, 0x16), {0x09}},     {Read(0, 0x17), {1}},
      {Read(0, 0x18), {1}},        {Read(0, 0x19), {0x0F}},
      {Read(0, 0x1B), {0}},        {Read(0, 0x1C), {0x00, 60}},
      {Read(0, 0x21), {0}},        {Read(0, 0x22), {0}},
      {Read(0, 0x2D, {2}), {1}},   {Read(0, 0x33), {0}},
      {Read(0, 0x36), {0}},        {Read(0, 0x37), {0}},
      {Read(0, 0x40), {0x03}},     {Read(0, 0x23, {0, 1}), {0, 0xA7}},
      {Read(11, 0x04), {5}},       {Read(11, 0x05), {38}},
      {Read(11, 0x06), {26}},      {Read(11, 0x08), {0x0F}},
      {Read(11, 0x0C, {2}), {20}}, {Read(11, 0x10), {0x24, 0x44, 0x06, 0x06}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ask(c.request), c.data) << "address " << int(c.request.address);
  }
}

TEST_F(SimulatorTest, SettingsChangeWhatTheQueriesReadBack) {
  struct Case {
    Message setting;
    Message query;
    Bytes data;
  };
  // The rows run in order on one simulator and build on each other: the row writing 3 to 0x1D
  // expects the 0x80 that the row before it wrote to 0x1C. The two 0x2D rows show that switching
  // item 2 off leaves item 1 on, and the last row clears one bit, 0x0F to 0x0E.
  const Case cases[] = {
      {Write(0, 0x11, {0x6A}), Read(0, 0x11), {0x6A}},
      {Write(0, 0x12, {3}), Read(0, 0x12), {3}},
      {Write(0, 0x13, {23, 59, 59}), Read(0, 0x13), {23, 59, 59}},
      {Write(0, 0x15, {0x8A}), Read(0, 0x15), {0x8A}},
      {Write(0, 0x16, {0x01}), Read(0, 0x16), {0x01}},
      {Write(0, 0x17, {0}), Read(0, 0x17), {0}},
      {Write(0, 0x18, {0}), Read(0, 0x18), {0}},
      {Write(0, 0x19, {0x08}), Read(0, 0x19), {0x08}},
      {Write(0, 0x1B, {1}), Read(0, 0x1B), {1}},
      {Write(0, 0x1C, {0x80}), Read(0, 0x1C), {0x80, 60}},
      {Write(0, 0x1D, {3}), Read(0, 0x1C), {0x80, 3}},
      {Write(0, 0x21, {0x05}), Read(0, 0x21), {0x05}},
      {Write(0, 0x2D, {2, 0}), Read(0, 0x2D, {2}), {0}},
      {Write(0, 0x2D, {2, 0}), Read(0, 0x2D, {1}), {1}},
      {Write(0, 0x33, {0x0F}), Read(0, 0x33), {0x0F}},
      {Write(0, 0x36, {1}), Read(0, 0x36), {1}},
      {Write(0, 0x37, {1}), Read(0, 0x37), {1}},
      {Write(0, 0x40, {0x01}), Read(0, 0x40), {0x01}},
      {Write(0, 0x23, {45, 2, 0x0A, 0x0B}), Read(0, 0x23, {45, 2}), {45, 0x0A, 0x0B}},
      {Write(11, 0x08, {1, 0}), Read(11, 0x08), {0x0E}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ask(c.setting), kAccepted) << "address " << int(c.setting.address);
    EXPECT_EQ(Ask(c.query), c.data) << "address " << int(c.query.address);
  }
}

TEST_F(SimulatorTest, RefusedSettingsAnswerZeroAndChangeNothing) {
  struct Case {
    Message setting;
    Message query;
    Bytes unchanged;
  };
  // Many rows sit just past an accepted value: 0x12 takes 3 but not 4, 0x1D takes 3 but not 2, and
  // hour 24 or minute 60 are refused where 23:59:59 passes. Others have the wrong amount of data;
  // the last 0x23 row announces two values but brings one, and register 45 must stay 0 rather than
  // be half written.
  const Case cases[] = {
      {Write(0, 0x12, {4}), Read(0, 0x12), {0}},
      {Write(0, 0x15, {0x54}), Read(0, 0x15), {0xAB}},
      {Write(0, 0x18, {2}), Read(0, 0x18), {1}},
      {Write(0, 0x13, {24, 0, 0}), Read(0, 0x13), {0, 0, 0}},
      {Write(0, 0x13, {0, 60, 0}), Read(0, 0x13), {0, 0, 0}},
      {Write(0, 0x13, {0, 0}), Read(0, 0x13), {0, 0, 0}},
      {Write(0, 0x1D, {2}), Read(0, 0x1C), {0, 60}},
      {Write(0, 0x1C, {0x01}), Read(0, 0x1C), {0, 60}},
      {Write(0, 0x2D, {4, 0}), Read(0, 0x2D, {3}), {1}},
      {Write(0, 0x2D, {1, 2}), Read(0, 0x2D, {1}), {1}},
      {Write(0, 0x23, {0, 1, 0x55}), Read(0, 0x23, {0, 1}), {0, 0xA7}},
      {Write(0, 0x23, {43, 1, 0x55}), Read(0, 0x23, {43, 1}), {43, 0}},
      {Write(0, 0x23, {10, 1, 0x55}), Read(0, 0x23, {10, 1}), {10, 0}},
      {Write(0, 0x23, {56, 2, 0x55, 0x55}), Read(0, 0x23, {56, 1}), {56, 0}},
      {Write(0, 0x23, {45, 2, 0x55}), Read(0, 0x23, {45, 1}), {45, 0}},
      {Write(11, 0x08, {5, 0}), Read(11, 0x08), {0x0F}},
      {Write(11, 0x08, {1, 2}), Read(11, 0x08), {0x0F}},
  };
  for (const Case& c : cases) {
    // Labelled with the data, as several rows share an address.
    EXPECT_EQ(Ask(c.setting), kRefused) << Hex(c.setting.data);
    EXPECT_EQ(Ask(c.query), c.unchanged) << Hex(c.setting.data);
  }
}

TEST_F(SimulatorTest, LoadDefaultRestoresDefaultsButPowerCycleRestoresTheFlash) {
  const Message wifi = Read(0, 0x16);
  // Three different values tell the sources apart: 01 goes to flash, 00 is then set without
  // saving, and 09 is the default.
  ASSERT_EQ(Ask(Write(0, 0x16, {0x01})), kAccepted);
  // Only the data byte 01 saves; a refused save must not touch the flash.
  EXPECT_EQ(Ask(Write(0, 0x20, {0x02})), kRefused);
  EXPECT_EQ(Ask(Write(0, 0x20, {0x01})), kAccepted);
  ASSERT_EQ(Ask(Write(0, 0x16, {0x00})), kAccepted);

  EXPECT_EQ(Ask(Write(0, 0x08, {0x01})), kRefused);
  // Still the unsaved 00, so the refused request restored nothing.
  EXPECT_EQ(Ask(wifi), Bytes{0x00});
  EXPECT_EQ(Ask(Write(0, 0x08)), kAccepted);
  EXPECT_EQ(Ask(wifi), Bytes{0x09});

  // Gives the saved 01 and not 09, which shows that loading the defaults left the flash alone.
  Control("power-cycle");
  EXPECT_EQ(Ask(wifi), Bytes{0x01});
}

// A long-lived simulator starts each test case from here; only the counts go on.
TEST_F(SimulatorTest, ResetMakesEveryControllerAsAtStartAndKeepsCounting) {
  ASSERT_EQ(Ask(Write(0, 0x16, {0x01})), kAccepted);
  ASSERT_EQ(Ask(Write(0, 0x20, {0x01})), kAccepted);  // the WiFi setting saved to flash
  ASSERT_EQ(Ask(Write(0, 0x1D, {30})), kAccepted);
  ASSERT_EQ(Ask(Write(0, 0x1C, {0x80})), kAccepted);
  ASSERT_EQ(Ask(Write(11, 0x08, {2, 0})), kAccepted);
  for (const char* change : {"set supply-voltage 118", "set gsensor 44 5", "set bat-current -1000",
                             "set bat-ignition 0", "advance 10", "poe plug 3 1",
                             "battery detach silent", "fault silent always"}) {
    Control(change);
  }
  // Taken after the last request, so the comparison after the reset expects exactly the same
  // count.
  const std::string requests = sim_.Command("requests");

  Control("reset");
  EXPECT_EQ(sim_.Command("requests"), requests);
  // The five accepted settings sent above; the reset keeps this count too.
  EXPECT_EQ(sim_.Command("requests settings"), "5");
  EXPECT_EQ(sim_.Command("fault list"), "none");
  // Would time out if the permanent silent fault had survived the reset.
  EXPECT_EQ(Ask(kMcuVersion), Bytes{3});
  EXPECT_EQ(Ask(PassThrough(Read(0, 0x01))), PassThroughReplyData({0, 2, 1, {3}}));
  // Covers the values changed above, along with some that follow from them, such as the PoE total
  // and the remaining times.
  const std::pair<const char*, const char*> defaults[] = {
      {"wifi", "9"},
      {"supply-voltage", "123"},
      {"watchdog", "0"},
      {"watchdog-timeout", "60"},
      {"watchdog-remaining", "60"},
      {"gsensor 44", "10"},
      {"poe-power", "15"},
      {"poe-link", "36 68 6 6"},
      {"poe-total", "26"},
      {"battery", "attached"},
      {"bat-current", "0"},
      {"bat-ignition", "1"},
      {"bat-delay-remaining", "300"},
  };
  for (const char* then : {"reset", "power-cycle"}) {  // the flash holds the defaults too
    Control(then);
    for (const auto& [item, value] : defaults) {
      EXPECT_EQ(sim_.Command(std::string("get ") + item), value) << item << " after " << then;
    }
  }
}

TEST_F(SimulatorTest, ClocksFollowTheModelTime) {
  ASSERT_EQ(Ask(Write(0, 0x09, {10, 0, 0})), kAccepted);
  ASSERT_EQ(Ask(Write(0, 0x1D, {30})), kAccepted);
  ASSERT_EQ(Ask(Write(0, 0x1C, {0x80})), kAccepted);
  // Moves the model's clock without waiting. 65 s after 10:00:00 is 10:01:05, and the 30 s
  // watchdog has long run out and stays at 0 instead of going negative.
  Control("advance 65");
  EXPECT_EQ(sim_.Command("get rtc"), "10:01:05");
  EXPECT_EQ(sim_.Command("get watchdog-remaining"), "0");

  // Writing a new time-out starts the count again even after it ran out: 100 s less 40 s leaves
  // 60.
  ASSERT_EQ(Ask(Write(0, 0x1D, {100})), kAccepted);
  Control("advance 40");
  EXPECT_EQ(sim_.Command("get watchdog-remaining"), "60");
}

TEST_F(SimulatorTest, GsensorRepliesLeadWithTheRegisterAndClipAtTheLastOne) {
  const Bytes table = Ask(Read(0, 0x23, {29, 29}));
  // The leading register number plus 29 values.
  ASSERT_EQ(table.size(), 30u);
  EXPECT_EQ(table[0], 29);
  // Register 44 is the 16th value counted from 29, and the leading register number shifts it by
  // none but its own place: index 44 - 29 + 1 = 16.
  EXPECT_EQ(table[44 - 29 + 1], 0x0A);  // data rate register

  const Bytes clipped = Ask(Read(0, 0x23, {50, 10}));
  // Registers 50 to 59 are asked for but 57 is the last, so eight values follow the register
  // number.
  ASSERT_EQ(clipped.size(), 9u);
  // Index 5 holds register 54, the low byte, and index 6 register 55, the high byte.
  const auto z = static_cast<int16_t>(clipped[5] | clipped[6] << 8);
  // The reading varies with the model time, so it is checked as 256 plus or minus 20.
  EXPECT_GE(z, 236);
  EXPECT_LE(z, 276);

  Control("advance 1");
  const Bytes later = Ask(Read(0, 0x23, {50, 6}));
  // The first byte is left out because it repeats the register number and would be equal in both
  // replies. Six values, registers 50 to 55, are compared.
  EXPECT_NE(Bytes(later.begin() + 1, later.end()), Bytes(clipped.begin() + 1, clipped.begin() + 7));
}

TEST_F(SimulatorTest, PoePortSwitchAndPluggedDevicesShowInEveryReading) {
  struct Step {
    std::string command;  // control line, or empty for the port switch below
    Message setting;
    Bytes power, link, consumption3;
    uint8_t total;
  };
  // The steps build on each other. The total starts at 26; port 2 off takes 20 away (6), a 7 W
  // device on port 3 adds 7 (13), port 2 on again brings its 20 back (33), unplugging port 1 takes
  // 6 (27) and port 3 off takes 7 (20). A device stays plugged in while its port is off.
  const Step steps[] = {
      {"", Write(11, 0x08, {2, 0}), {0x0D}, {0x24, 0x00, 0x06, 0x06}, {0}, 6},
      {"poe plug 3 0 7", {}, {0x0D}, {0x24, 0x00, 0x64, 0x06}, {7}, 13},
      {"", Write(11, 0x08, {2, 1}), {0x0F}, {0x24, 0x44, 0x64, 0x06}, {7}, 33},
      {"poe unplug 1", {}, {0x0F}, {0x06, 0x44, 0x64, 0x06}, {7}, 27},
      {"", Write(11, 0x08, {3, 0}), {0x0B}, {0x06, 0x44, 0x00, 0x06}, {0}, 20},
  };
  for (const Step& step : steps) {
    if (step.command.empty()) {
      ASSERT_EQ(Ask(step.setting), kAccepted);
    } else {
      Control(step.command);
    }
    EXPECT_EQ(Ask(Read(11, 0x08)), step.power) << step.command;
    EXPECT_EQ(Ask(Read(11, 0x10)), step.link) << step.command;
    EXPECT_EQ(Ask(Read(11, 0x0C, {3})), step.consumption3) << step.command;
    EXPECT_EQ(Ask(Read(11, 0x06)), Bytes{step.total}) << step.command;
  }
}

TEST_F(SimulatorTest, BatteryModuleAnswersThroughThePassThrough) {
  Control("set bat-current -1000");
  Control("set bat-temperature -5");
  struct Case {
    Message inner;
    Bytes replyData;
  };
  // Negative values come in two's complement, low byte first: -1000 is FC18, sent as 18 FC, and -5
  // is FB. The rows run in order, so each accepted setting is there for the read that follows, and
  // the refused 4 comes after the value 3 was read back.
  const Case cases[] = {
      {Read(10, 0x03), {0xFB}},
      {Read(10, 0x06), {0x18, 0xFC}},
      {Read(10, 0x0A), {0xE2, 0x04, 0x7E, 0x04}},
      {Read(0, 0x0B), {0xCE, 0x04}},
      {Write(0, 0x21, {3}), kAccepted},
      {Read(0, 0x21), {3}},
      {Write(0, 0x21, {4}), kRefused},
      {Write(10, 0x0B, {6}), kRefused},
      {Write(10, 0x0B, {5}), kAccepted},
      {Read(10, 0x0B), {5}},
  };
  for (const Case& c : cases) {
    // The inner reply repeats the inner request's header, as the outer one does for the outer
    // request.
    const Message reply{c.inner.device, c.inner.command, c.inner.address, c.replyData};
    EXPECT_EQ(Ask(PassThrough(c.inner)), PassThroughReplyData(reply)) << int(c.inner.address);
  }
}

TEST_F(SimulatorTest, BatteryDelayCountsDownWhileTheModuleIgnitionIsOff) {
  const Message now = PassThrough(Read(10, 0x0C));
  EXPECT_EQ(Ask(now), PassThroughReplyData({10, 2, 0x0C, {0x2C, 0x01}}));  // 300 s held
  Control("set bat-ignition 0");
  Control("advance 10");
  // 0x22 + 0x01 * 256 = 34 + 256 = 290.
  EXPECT_EQ(Ask(now), PassThroughReplyData({10, 2, 0x0C, {0x22, 0x01}}));  // 290 s
}

TEST_F(SimulatorTest, DetachedModuleAnswersEmptyOrNotAtAll) {
  const Message request = PassThrough(Read(0, 0x01));
  Control("battery detach");
  // Just the leading byte of the outer reply, with no inner frame behind it.
  EXPECT_EQ(Ask(request), Bytes{0x00});

  Control("battery detach silent");
  // Written directly, since Ask would wait for an answer and report its absence. Should one come
  // after all, the next Ask would read it first and fail on its header.
  line_->Write(FrameOfMessage(request));
  EXPECT_EQ(Ask(kMcuVersion), Bytes{3});  // the next reply is the MCU version's

  Control("battery attach");
  Message badLength = request;
  // Announces 9 bytes where 8 follow. The module is attached again, so only the wrong length can
  // be the reason for the silence.
  badLength.data[0]++;
  line_->Write(FrameOfMessage(badLength));
  EXPECT_EQ(Ask(kMcuVersion), Bytes{3});
}

// A battery event's packet without the outer checksum: d0, then the inner frame.
Bytes BatteryEventPacket(uint8_t event, bool badInnerChecksum) {
  const Bytes inner{0x0A, 0x04, 0x01, event};
  // Flipping all bits cannot give the right checksum by chance.
  const auto crc = static_cast<uint8_t>(kavrel::Crc8(inner.data(), inner.size()) ^
                                        (badInnerChecksum ? 0xFF : 0x00));
  return {0x80, 0x06, 0x01, 0x00, 0xF1, 0x0A, 0x04, 0x01, event, crc, 0xF2};
}

TEST_F(SimulatorTest, NotificationsHaveTheirPacketLayouts) {
  struct Case {
    std::string command;
    Bytes packet;  // without checksum
  };
  // Without a value, the key event is 0x81 and the battery event 1. A bad checksum concerns the
  // inner frame only: the outer one is computed over the packet below and stays valid.
  const Case cases[] = {
      {"notify key", {0x00, 0x04, 0x01, 0x81}},
      {"notify key 0x80", {0x00, 0x04, 0x01, 0x80}},
      {"notify alarm 0x11", {0x00, 0x04, 0x03, 0x11}},
      {"notify battery 5", BatteryEventPacket(5, false)},
      {"notify battery bad-checksum", BatteryEventPacket(1, true)},
      {"notify battery 5 bad-checksum", BatteryEventPacket(5, true)},
  };
  for (const Case& c : cases) {
    Control(c.command);
    Bytes packet = c.packet;
    packet.push_back(kavrel::Crc8(packet.data(), packet.size()));
    EXPECT_EQ(line_->ReadFrame(), FrameOf(packet)) << c.command;
  }
}

TEST_F(SimulatorTest, FloodSendsBackToBackNotifications) {
  constexpr size_t kCount = 200;
  Control("flood alarm 200 0x04");
  const Bytes frame = FrameOf(PacketOf(Message{0x00, 0x04, 0x03, {0x04}}));
  // Read as one block and cut at fixed distances, so a lost, added or mixed-in byte shifts all
  // frames after it.
  const Bytes bytes = line_->Read(frame.size() * kCount);
  ASSERT_EQ(bytes.size(), frame.size() * kCount);
  for (size_t i = 0; i < kCount; ++i) {
    // An assertion, to stop at the first wrong frame instead of reporting up to 200.
    ASSERT_EQ(Bytes(bytes.begin() + i * frame.size(), bytes.begin() + (i + 1) * frame.size()),
              frame);
  }
}

// Each fault changes the next fitting reply as its kind says, and only that one.
TEST_F(SimulatorTest, FaultsChangeTheNextReplyOnly) {
  const Bytes good = PacketOf(Message{0x00, 0x02, 0x01, {3}});
  const auto withCrc = [](Bytes body) {
    body.push_back(kavrel::Crc8(body.data(), body.size()));
    return body;
  };
  Bytes badCrc = good;
  badCrc.back() ^= 0xFF;
  Bytes badEscape = FrameOf(good);
  // Goes in right behind the header, giving F1 00 02 01 F0 04 03 B4 F2; the checksum remains that
  // of the unchanged packet.
  badEscape.insert(badEscape.begin() + 4, {0xF0, 0x04});
  const Bytes goodFrame = FrameOf(good);
  // The first half of the frame, F1 00 02, is followed by the complete one, so a second start byte
  // arrives before any end byte.
  Bytes unterminated(goodFrame.begin(), goodFrame.begin() + goodFrame.size() / 2);
  unterminated.insert(unterminated.end(), goodFrame.begin(), goodFrame.end());
  Bytes garbage{0x11, 0xF2, 0x22};
  garbage.insert(garbage.end(), goodFrame.begin(), goodFrame.end());

  const Message gpsOn = Write(0, 0x18, {1});
  const Message battery = PassThrough(Read(0, 0x01));
  Bytes innerBadCrc = PacketOf(Reply{{0x80, 0x06, 0x01, {0x00}}, Message{0, 2, 1, {3}}}, true);

  struct Case {
    std::string fault;
    Message request;
    Bytes wire;
  };
  // The length faults add a zero byte or drop the last data byte and still have a matching
  // checksum, so only the length is wrong. A different reply is normally the MCU version's; when
  // that is what was asked for, another address is used. Delay and split do not alter the bytes,
  // only their timing.
  const Case cases[] = {
      {"silent", kMcuVersion, {}},
      {"checksum", kMcuVersion, FrameOf(badCrc)},
      {"escape", kMcuVersion, badEscape},
      {"length +1", kMcuVersion, FrameOf(withCrc({0x00, 0x02, 0x01, 0x03, 0x00}))},
      {"length -1", kMcuVersion, FrameOf(withCrc({0x00, 0x02, 0x01}))},
      {"delay 30", kMcuVersion, goodFrame},
      {"garbage 11 F2 22", kMcuVersion, garbage},
      {"split 3 5", kMcuVersion, goodFrame},
      {"unterminated 5", kMcuVersion, unterminated},
      {"other-reply", kMcuVersion, FrameOf(withCrc({0x00, 0x02, 0x02, 0x00}))},
      {"other-reply", Read(0, 0x0A), goodFrame},
      {"status 5", gpsOn, FrameOf(withCrc({0x00, 0x03, 0x18, 0x05}))},
      {"inner-checksum", battery, FrameOf(innerBadCrc)},
      {"inner-header", battery,
       FrameOf(PacketOf(Reply{{0x80, 0x06, 0x01, {0x00}}, Message{10, 2, 1, {3}}}))},
      {"inner-header address", battery,
       FrameOf(PacketOf(Reply{{0x80, 0x06, 0x01, {0x00}}, Message{0, 2, 2, {3}}}))},
      {"inner-short", battery,
       FrameOf(PacketOf(Reply{{0x80, 0x06, 0x01, {0x00}}, Message{0, 2, 1, {}}}))},
  };
  for (const Case& c : cases) {
    Control("fault " + c.fault);
    line_->Write(FrameOfMessage(c.request));
    // Sent right behind the first, so its clean reply must follow the faulty one directly. For the
    // silent fault the expected bytes are empty and this is the first reply to arrive.
    line_->Write(FrameOfMessage(kMcuVersion));
    EXPECT_EQ(line_->Read(c.wire.size()), c.wire) << c.fault;
    EXPECT_EQ(line_->ReadFrame(), goodFrame) << "after " << c.fault;
    EXPECT_EQ(sim_.Command("fault list"), "none") << c.fault;
  }
}

TEST_F(SimulatorTest, FaultsWaitForAReplyTheyFitAndRepeatAsAsked) {
  // Fits only the reply to a setting, so it stays queued while queries are answered; the checksum
  // fault fits both.
  Control("fault status 0");
  Control("fault checksum count 2");
  EXPECT_EQ(sim_.Command("fault list"), "status 0 count 1, checksum count 2");

  Bytes badCrc = PacketOf(Message{0x00, 0x02, 0x01, {3}});
  badCrc.back() ^= 0xFF;
  // A query: uses one of the two checksum faults and leaves the status fault waiting.
  line_->Write(FrameOfMessage(kMcuVersion));
  EXPECT_EQ(line_->ReadFrame(), FrameOf(badCrc));
  // The setting meets both remaining faults at once: status 0 under a wrong checksum.
  line_->Write(FrameOfMessage(Write(0, 0x18, {1})));
  Bytes refusedBadCrc = PacketOf(Message{0x00, 0x03, 0x18, {0}});
  refusedBadCrc.back() ^= 0xFF;
  EXPECT_EQ(line_->ReadFrame(), FrameOf(refusedBadCrc));
  EXPECT_EQ(Ask(kMcuVersion), Bytes{3});

  Control("fault silent always");
  const size_t before = sim_.RequestCount();
  line_->Write(FrameOfMessage(kMcuVersion));
  line_->Write(FrameOfMessage(kMcuVersion));
  // Both requests must have reached the simulator before the fault is cleared, or it could still
  // answer them and put the next reply out of step.
  ASSERT_TRUE(sim_.WaitForRequests(before + 2, kReadTimeoutMs));
  Control("fault clear");
  EXPECT_EQ(Ask(kMcuVersion), Bytes{3});
}

TEST_F(SimulatorTest, RefuseLeavesTheChosenSettingUndoneAndOthersPass) {
  // Device 0 and address 24, which is 0x18 in the requests below.
  Control("fault refuse 0 24 count 2");
  EXPECT_EQ(sim_.Command("fault list"), "refuse 0 24 count 2");
  // The GPS query (0x18) and a WiFi setting (0x16) pass; the GPS setting is refused twice.
  EXPECT_EQ(Ask(Read(0, 0x18)), Bytes{1});
  EXPECT_EQ(Ask(Write(0, 0x16, {0x00})), Bytes{1});
  for (int refused = 0; refused < 2; ++refused) {
    EXPECT_EQ(Ask(Write(0, 0x18, {0x00})), kRefused);
    EXPECT_EQ(Ask(Read(0, 0x18)), Bytes{1});
  }
  // The third attempt finds the fault used up and takes effect.
  EXPECT_EQ(Ask(Write(0, 0x18, {0x00})), Bytes{1});
  EXPECT_EQ(Ask(Read(0, 0x18)), Bytes{0});
  EXPECT_EQ(sim_.Command("fault list"), "none");
  // Four settings answered, two of them refused; queries are not settings.
  EXPECT_EQ(sim_.Command("requests settings"), "4");
  // A missing address, one too large for a byte, a device that is not a number and an unknown kind
  // of count.
  for (const char* wrong : {"fault refuse 0", "fault refuse 0 256", "fault refuse x 24", "requests all"}) {
    EXPECT_EQ(sim_.Command(wrong).rfind("error: ", 0), 0u) << wrong;
  }
}

TEST(FaultShapeTest, PiecesAndPausesFollowTheTimingFaults) {
  const Reply reply{{0x00, 0x02, 0x01, {3}}, {}};
  const Bytes frame = FrameOf(PacketOf(reply.message));
  // Shape can ask for some different reply to send instead; no fault here needs one.
  const auto noOther = [] { return std::optional<Reply>(); };
  FaultSet faults;
  ASSERT_EQ(faults.Add({"split", "3", "25"}), "ok");
  ASSERT_EQ(faults.Add({"unterminated", "40"}), "ok");
  ASSERT_EQ(faults.Add({"delay", "70"}), "ok");
  const auto shaped = faults.Shape(reply, noOther);
  ASSERT_TRUE(shaped);
  EXPECT_EQ(shaped->delay, std::chrono::milliseconds(70));
  // The frame F1 00 02 01 03 B4 F2 has 7 bytes. Its first half, 3 bytes, is one piece; the full
  // frame is then split by 3 into 3, 3 and 1.
  ASSERT_EQ(shaped->pieces.size(), 4u);
  EXPECT_EQ(shaped->pieces[0].bytes, Bytes(frame.begin(), frame.begin() + frame.size() / 2));
  // The 40 ms of the unterminated fault separate the half frame from the full one, and the 25 ms
  // of the split lie between the parts of the full one. The delay is kept apart from the pieces.
  const std::chrono::milliseconds pauses[] = {
      std::chrono::milliseconds(0), std::chrono::milliseconds(40), std::chrono::milliseconds(25),
      std::chrono::milliseconds(25)};
  Bytes rest;
  for (size_t i = 0; i < shaped->pieces.size(); ++i) {
    EXPECT_EQ(shaped->pieces[i].pause, pauses[i]) << i;
    // Piece 0 is the broken-off half; the others together must give the whole frame.
    if (i > 0)
      rest.insert(rest.end(), shaped->pieces[i].bytes.begin(), shaped->pieces[i].bytes.end());
  }
  EXPECT_EQ(rest, frame);
  EXPECT_EQ(faults.List(), "none");
}

TEST_F(SimulatorTest, RecordsEveryCompleteRequestFrame) {
  const Bytes first = FrameOfMessage(kMcuVersion);
  // The right checksum is AC. A frame with a wrong one is still complete and therefore recorded.
  const Bytes corrupt{0xF1, 0x00, 0x02, 0x01, 0xAD, 0xF2};
  line_->Write({0x55, 0xF1, 0x00});  // noise, then a frame cut short by the next start byte
  line_->Write(corrupt);
  line_->Write(first);
  ASSERT_TRUE(sim_.WaitForRequests(2, kReadTimeoutMs));
  EXPECT_EQ(sim_.Requests(), (std::vector<Bytes>{corrupt, first}));
  EXPECT_EQ(sim_.Command("requests"), "2");
  // The first reply on the line belongs to the good request, so the corrupt one got none.
  EXPECT_EQ(line_->ReadFrame(), FrameOf(PacketOf(Message{0x00, 0x02, 0x01, {3}})));
  sim_.ClearRequests();
  EXPECT_EQ(sim_.RequestCount(), 0u);
}

TEST_F(SimulatorTest, HangupMakesTheDeviceVanish) {
  EXPECT_EQ(sim_.Command("hangup"), "ok");
  pollfd p{line_->fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, kReadTimeoutMs), 1);
  // The far end of the pseudo-terminal is gone, which poll reports even though only POLLIN was
  // asked for.
  EXPECT_TRUE(p.revents & (POLLHUP | POLLERR));
  EXPECT_FALSE(sim_.Running());
  EXPECT_EQ(sim_.Command("notify key"), "error: the line is down");
  // The model outlives the line: its values can still be read, while anything that has to send
  // fails.
  EXPECT_EQ(sim_.Command("get mcu-version"), "3");
}

TEST_F(SimulatorTest, ControlLanguageRejectsWhatItCannotDo) {
  // Unknown words, missing or surplus arguments, and values out of range: 256 does not fit a byte,
  // 128 exceeds the temperature's signed byte, and a count or flood of 0 would do nothing.
  const char* const wrong[] = {
      "",
      "bogus",
      "get nothing",
      "set mcu-version 256",
      "set mcu-version -1",
      "set mcu-version 1 2",
      "set poe-link 1",
      "set rtc 24:00:00",
      "set alarm 12:00",
      "set poe-temperature 128",
      "get gsensor 58",
      "set gsensor 50 1",
      "fault nonsense",
      "fault delay",
      "fault length 2",
      "fault split 1",
      "fault checksum count 0",
      "fault inner-header flags",
      "notify key 300",
      "notify alarm 1 bad-checksum",
      "notify siren",
      "flood alarm 0",
      "send F",
      "send XY",
      "poe plug 5 1",
      "poe plug 1 5",
      "poe unplug",
      "battery detach later",
      "advance -1",
      "power-cycle now",
      "reset all",
  };
  for (const char* line : wrong) {
    EXPECT_EQ(sim_.Command(line).rfind("error: ", 0), 0u) << '"' << line << '"';
  }
  // No rejected line may have taken partial effect, neither a fault that was half accepted nor a
  // version cut down to a byte.
  EXPECT_EQ(sim_.Command("fault list"), "none");
  EXPECT_EQ(sim_.Command("get mcu-version"), "3");

  Control("set supply-voltage 0x78");
  EXPECT_EQ(sim_.Command("get supply-voltage"), "120");
  Control("set poe-temperature -10");
  // -10 as a signed byte: 256 - 10 = 246 = F6.
  EXPECT_EQ(Ask(Read(11, 0x05)), Bytes{0xF6});
  EXPECT_NE(sim_.Command("help").find("fault KIND"), std::string::npos);
}

}  // namespace
