// SPDX-License-Identifier: MIT
// The arbiter's in-process side, as a poller uses it: requests served behind
// every client's, completions only from the event loop, time-outs, and the
// observer hook that sees notifications and every finished transaction.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Kavrel.h"
#include "arbiter.h"
#include "frame.h"
#include "frame_reader.h"

namespace kavreld_test {
namespace {

using kavreld::Bytes;
using kavreld::Outcome;

class RecordingLine : public kavreld::Line {
 public:
  bool IsOpen() const override { return open; }
  bool Send(const Bytes& frame) override {
    sent.push_back(frame);
    return true;
  }
  // The address byte of each request sent, in order.
  std::vector<int> Addresses() const {
    std::vector<int> addresses;
    for (const Bytes& frame : sent) addresses.push_back(frame.at(3));
    return addresses;
  }
  bool open = true;
  std::vector<Bytes> sent;
};

// A checked packet as the device would deliver it.
struct Packet {
  explicit Packet(Bytes bytes) : bytes_(std::move(bytes)) {
    bytes_.push_back(kavrel::Crc8(bytes_.data(), bytes_.size()));
    const kavrel::Packet header{bytes_[0], bytes_[1], bytes_[2], bytes_.data() + 3,
                                static_cast<int>(bytes_.size()) - 4};
    received = {header, bytes_.data(), bytes_.size()};
  }
  Bytes bytes_;
  kavreld::Received received;
};

class Recorder : public kavreld::ArbiterObserver {
 public:
  void OnNotification(const kavreld::Notification& n, const kavreld::Received&) override {
    notifications.push_back(n.value);
  }
  void OnTransaction(const kavreld::TransactionRecord& record) override {
    transactions.push_back({record.client, record.request.at(2), record.outcome});
  }
  struct Seen {
    kavreld::ClientId client;
    int address;
    Outcome outcome;
    bool operator==(const Seen& o) const { return client == o.client && address == o.address && outcome == o.outcome; }
  };
  std::vector<int> notifications;
  std::vector<Seen> transactions;
};

class ArbiterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(sd_event_new(&loop_), 0);
    arbiter_ = std::make_unique<kavreld::Arbiter>(loop_, line_);
    arbiter_->AddObserver(&recorder_);
  }
  void TearDown() override {
    arbiter_.reset();
    sd_event_unref(loop_);
  }

  void RunPending() {
    while (sd_event_run(loop_, 0) > 0) {
    }
  }
  void Submit(kavreld::ClientId client, uint8_t address) {
    const Packet request({0x00, COMMAND_READ, address});
    ASSERT_TRUE(arbiter_->Submit(client, request.received, 1000, [](const kavreld::Reply&) {}));
  }
  // Answers the request on the line with a one-byte read reply.
  void Answer(uint8_t address) {
    const Packet reply({0x00, COMMAND_READ, address, 0x07});
    arbiter_->OnPacket(reply.received);
    RunPending();
  }

  sd_event* loop_ = nullptr;
  RecordingLine line_;
  Recorder recorder_;
  std::unique_ptr<kavreld::Arbiter> arbiter_;
};

constexpr kavreld::ClientId kA = 1, kB = 2;

TEST_F(ArbiterTest, InProcessRequestsWaitBehindEveryClientRequest) {
  std::vector<Outcome> polled;
  const auto poll = [&](uint8_t address) {
    arbiter_->SubmitInProcess({0x00, COMMAND_READ, address}, 1000,
                              [&](const kavreld::Reply& r) { polled.push_back(r.outcome); });
  };
  Submit(kA, 1);  // on the line at once
  poll(10);
  Submit(kB, 2);
  Submit(kA, 3);
  RunPending();
  Answer(1);
  Answer(2);
  Answer(3);
  ASSERT_EQ(line_.Addresses(), (std::vector<int>{1, 2, 3, 10}));
  // With the poller's request on the line, a client waits for that one only.
  poll(11);
  Submit(kB, 4);
  Answer(10);
  Answer(4);
  Answer(11);
  EXPECT_EQ(line_.Addresses(), (std::vector<int>{1, 2, 3, 10, 4, 11}));
  EXPECT_EQ(polled, (std::vector<Outcome>{Outcome::kReply, Outcome::kReply}));
  EXPECT_EQ(recorder_.transactions.at(3), (Recorder::Seen{kavreld::kInProcess, 10, Outcome::kReply}));
}

TEST_F(ArbiterTest, InProcessCompletionsComeFromTheLoopNeverFromTheCall) {
  line_.open = false;
  int calls = 0;
  Outcome outcome = Outcome::kReply;
  arbiter_->SubmitInProcess({0x00, COMMAND_READ, 1}, 1000, [&](const kavreld::Reply& r) {
    ++calls;
    outcome = r.outcome;
  });
  EXPECT_EQ(calls, 0);
  RunPending();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(outcome, Outcome::kDeviceDown);
  EXPECT_TRUE(line_.sent.empty());
}

TEST_F(ArbiterTest, ATimedOutRequestGivesWayAndItsLateReplyIsDropped) {
  std::vector<Outcome> outcomes;
  arbiter_->SubmitInProcess({0x00, COMMAND_READ, 1}, 50,
                            [&](const kavreld::Reply& r) { outcomes.push_back(r.outcome); });
  RunPending();
  Submit(kA, 2);
  // The client's request waits for the time-out of the one on the line.
  const auto start = std::chrono::steady_clock::now();
  while (outcomes.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    sd_event_run(loop_, 100000);
  }
  ASSERT_EQ(outcomes, (std::vector<Outcome>{Outcome::kTimeout}));
  RunPending();
  EXPECT_EQ(line_.Addresses(), (std::vector<int>{1, 2}));
  Answer(1);  // late: answers nothing on the line now
  EXPECT_EQ(recorder_.transactions.size(), 1u);
  Answer(2);
  EXPECT_EQ(recorder_.transactions.back(), (Recorder::Seen{kA, 2, Outcome::kReply}));
}

TEST_F(ArbiterTest, ObserversSeeNotificationsWhileATransactionRuns) {
  Submit(kA, 1);
  const Packet alarm({0x00, COMMAND_NOTIFY, 0x03, 0x11});
  arbiter_->OnPacket(alarm.received);
  EXPECT_EQ(recorder_.notifications, (std::vector<int>{0x11}));
  EXPECT_TRUE(recorder_.transactions.empty());  // a notification answers nothing
  Answer(1);
  EXPECT_EQ(recorder_.transactions.size(), 1u);
}

}  // namespace
}  // namespace kavreld_test
