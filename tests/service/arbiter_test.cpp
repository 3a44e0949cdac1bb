// SPDX-License-Identifier: MIT
// The arbiter's in-process side, as a poller uses it: requests served behind
// every client's, completions only from the event loop, time-outs, and the
// observer hook that sees notifications and every finished transaction; and
// each client's share of the line: turns between the sockets, queries cut
// after the hold time, time-outs judged by the controller's next answer.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "Kavrel.h"
#include "arbiter.h"
#include "frame.h"
#include "frame_reader.h"
#include "../frame_packet.h"

namespace kavreld_test {
namespace {

using kavreld::Bytes;
using kavreld::Outcome;

class RecordingLine : public kavreld::Line {
 public:
  bool IsOpen() const override { return open; }
  bool Send(const Bytes& frame) override {
    sent.push_back(frame);
    uint64_t now = 0;
    if (loop != nullptr) sd_event_now(loop, CLOCK_MONOTONIC, &now);
    sentUsec.push_back(now);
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
  // On the loop's clock, the arbiter's own: when each frame was sent.
  sd_event* loop = nullptr;
  std::vector<uint64_t> sentUsec;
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
    line_.loop = loop_;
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
    ASSERT_TRUE(arbiter_->Submit({client, kavreld::Access::kControl, 0}, request.received,
                                 {kavreld::RequestKind::kQuery, 1000}, [](const kavreld::Reply&) {}));
  }
  // Answers the request on the line with a one-byte read reply.
  void Answer(uint8_t address) {
    const Packet reply({0x00, COMMAND_READ, address, 0x07});
    arbiter_->OnPacket(reply.received);
    RunPending();
  }
  void SubmitAs(kavreld::ClientId client, kavreld::Access access, uint8_t command, uint8_t address,
                int timeoutMs = 1000) {
    const Packet request({0x00, command, address});
    const kavreld::RequestKind kind = command == COMMAND_READ ? kavreld::RequestKind::kQuery
                                                                : kavreld::RequestKind::kSetting;
    // Each client its own user: no client is distrusted for another's sake.
    ASSERT_TRUE(arbiter_->Submit({client, access, static_cast<uid_t>(client)}, request.received, {kind, timeoutMs},
                                 [](const kavreld::Reply&) {}));
  }
  // Answers the last request sent with one data byte.
  void AnswerLast() {
    const Bytes request = PacketOf(line_.sent.back());
    const Packet reply({request[0], request[1], request[2], 0x07});
    arbiter_->OnPacket(reply.received);
    RunPending();
  }
  bool RunUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      sd_event_run(loop_, 10000);
    }
    return true;
  }
  void RunFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) sd_event_run(loop_, 10000);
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

constexpr kavreld::ClientId kC = 3, kD = 4;
constexpr auto kControl = kavreld::Access::kControl;
constexpr auto kReadOnly = kavreld::Access::kReadOnly;

TEST_F(ArbiterTest, ReadOnlyAndControlClientsTakeTurns) {
  SubmitAs(kA, kControl, COMMAND_READ, 1);  // on the line at once
  SubmitAs(kB, kReadOnly, COMMAND_READ, 11);
  SubmitAs(kC, kReadOnly, COMMAND_READ, 12);
  SubmitAs(kD, kReadOnly, COMMAND_READ, 13);
  SubmitAs(kA, kControl, COMMAND_READ, 2);
  SubmitAs(kA, kControl, COMMAND_READ, 3);
  for (int i = 0; i < 6; ++i) AnswerLast();
  EXPECT_EQ(line_.Addresses(), (std::vector<int>{1, 11, 2, 12, 3, 13}));
}

TEST_F(ArbiterTest, AQueryPastTheHoldTimeGivesWayIsJudgedByTheControllersNextAnswerAndItsClientSlowed) {
  // 200 ms of line time a second, 20 ms of hold.
  arbiter_->SetShares(200000, 20000);
  std::vector<kavreld::Strike> strikes;
  arbiter_->SetStrikeHandler([&](const kavreld::Strike& strike) { strikes.push_back(strike); });
  // kavreld's own question comes first once a time-out is to be judged.
  const auto answerQuestion = [&] {
    const Bytes question = PacketOf(line_.sent.back());
    EXPECT_EQ(question.at(0), 0x00);
    EXPECT_EQ(question.at(1), COMMAND_READ);
    AnswerLast();
  };
  const auto cutAndJudge = [&](uint8_t waiting) {
    SubmitAs(kB, kControl, COMMAND_READ, waiting);
    const size_t sent = line_.sent.size();
    ASSERT_TRUE(RunUntil([&] { return line_.sent.size() == sent + 1; }));
    answerQuestion();
    EXPECT_EQ(line_.Addresses().back(), waiting);
  };
  SubmitAs(kA, kControl, COMMAND_READ, 0x30);
  cutAndJudge(0x31);
  EXPECT_EQ(recorder_.transactions.at(0), (Recorder::Seen{kA, 0x30, Outcome::kTimeout}));
  ASSERT_EQ(strikes.size(), 1u);
  EXPECT_EQ(strikes[0].client, kA);
  EXPECT_EQ(strikes[0].timeouts, 1);

  // A suspect now: it goes after the others, once the line has been free for
  // a moment (10 ms), and gives way as soon as the controller would have
  // answered. The moment is measured on the loop's clock, so that a loaded
  // machine's stall cannot pass for it.
  SubmitAs(kA, kControl, COMMAND_READ, 0x32);
  SubmitAs(kB, kControl, COMMAND_READ, 0x33);
  AnswerLast();
  EXPECT_EQ(line_.Addresses().back(), 0x33);
  uint64_t freedUsec = 0;
  sd_event_now(loop_, CLOCK_MONOTONIC, &freedUsec);
  AnswerLast();
  ASSERT_TRUE(RunUntil([&] { return line_.Addresses().back() == 0x32; }));
  EXPECT_GE(line_.sentUsec.back() - freedUsec, 10000u);
  cutAndJudge(0x34);
  ASSERT_EQ(strikes.size(), 2u);
  EXPECT_EQ(strikes[1].timeouts, 2);
  AnswerLast();

  // Alone on the line its query runs to its time-out, which costs it twice
  // its time on the line, more than a client may owe: slowed for three
  // seconds, the idle line goes to an in-process request that came later, and
  // the client goes again once its budget is back. The time-out is long so
  // that a loaded machine's stall before the send cannot expire the request
  // in the queue or leave too little held time to slow it.
  const size_t before = line_.sent.size();
  SubmitAs(kA, kControl, COMMAND_READ, 0x35);
  ASSERT_TRUE(RunUntil([&] { return line_.sent.size() == before + 2; }));
  answerQuestion();
  ASSERT_EQ(strikes.size(), 3u);
  SubmitAs(kA, kControl, COMMAND_READ, 0x36, 5000);  // waits out the slowing
  arbiter_->SubmitInProcess({0x00, COMMAND_READ, 0x40}, 1000, [](const kavreld::Reply&) {});
  ASSERT_TRUE(RunUntil([&] { return line_.Addresses().back() == 0x40; }));
  AnswerLast();
  ASSERT_TRUE(RunUntil([&] { return line_.Addresses().back() == 0x36; }));
  AnswerLast();
  EXPECT_EQ(recorder_.transactions.back(), (Recorder::Seen{kA, 0x36, Outcome::kReply}));
}

TEST_F(ArbiterTest, AClientThatLeavesAsASuspectLeavesItsUserDistrusted) {
  arbiter_->SetShares(200000, 20000);
  const auto submit = [&](kavreld::ClientId client, uid_t uid, uint8_t address) {
    const Packet packet({0x00, COMMAND_READ, address});
    ASSERT_TRUE(arbiter_->Submit({client, kControl, uid}, packet.received, {kavreld::RequestKind::kQuery, 100},
                                 [](const kavreld::Reply&) {}));
  };
  submit(kA, 1000, 0x30);
  ASSERT_TRUE(RunUntil([&] { return line_.sent.size() == 2; }));  // its time-out, then the question
  AnswerLast();
  arbiter_->ForgetClient(kA);
  // The same user's next client is a suspect: it goes after another user's
  // client that came later.
  submit(kB, 2000, 0x31);
  submit(kC, 1000, 0x32);
  submit(kD, 3000, 0x33);
  AnswerLast();
  AnswerLast();
  ASSERT_TRUE(RunUntil([&] { return line_.Addresses().back() == 0x32; }));
  EXPECT_EQ(line_.Addresses(), (std::vector<int>{0x30, line_.Addresses()[1], 0x31, 0x33, 0x32}));
}

TEST_F(ArbiterTest, ATimeOutWhileTheControllerAnswersNobodyCountsAgainstNobody) {
  arbiter_->SetShares(50000, 20000);
  std::vector<kavreld::Strike> strikes;
  arbiter_->SetStrikeHandler([&](const kavreld::Strike& strike) { strikes.push_back(strike); });
  SubmitAs(kA, kControl, COMMAND_READ, 0x30, 50);
  // Its time-out, then kavreld's question, unanswered too (its whole second).
  ASSERT_TRUE(RunUntil([&] { return recorder_.transactions.size() == 2; }));
  EXPECT_EQ(recorder_.transactions.at(1).outcome, Outcome::kTimeout);
  SubmitAs(kA, kControl, COMMAND_READ, 0x31);
  EXPECT_EQ(line_.Addresses().back(), 0x31);  // neither slowed nor a suspect: sent at once
  AnswerLast();
  EXPECT_TRUE(strikes.empty());
}

TEST_F(ArbiterTest, ASettingKeepsTheLineForItsWholeTimeOut) {
  arbiter_->SetShares(50000, 20000);
  SubmitAs(kA, kControl, COMMAND_WRITE, 0x16);
  SubmitAs(kB, kControl, COMMAND_READ, 0x31);
  RunFor(std::chrono::milliseconds(200));  // ten hold times
  ASSERT_EQ(line_.sent.size(), 1u);
  AnswerLast();
  EXPECT_EQ(recorder_.transactions.at(0), (Recorder::Seen{kA, 0x16, Outcome::kReply}));
  EXPECT_EQ(line_.Addresses().back(), 0x31);
}

}  // namespace
}  // namespace kavreld_test
