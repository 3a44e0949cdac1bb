// SPDX-License-Identifier: MIT
#include "telemetry_bridge.h"

#include "Kavrel.h"
#include "log.h"
#include "telemetry/log.h"

namespace kavreld {

namespace {

// Connects the arbiter to the telemetry in both directions. The poller's requests go out through
// SubmitLowPriority, and their outcomes come back as library result codes. Notifications and
// transaction records arrive through the observer hooks and are translated into telemetry's own
// types. Start registers the observer only once telemetry exists, because the hooks use telemetry_
// unchecked.
telemetry::EventKind KindOf(EventSource source) {
  switch (source) {
    case EventSource::kKey:
      return telemetry::EventKind::kKey;
    case EventSource::kSystemAlarm:
      return telemetry::EventKind::kAlarm;
    case EventSource::kBatteryAlarm:
      return telemetry::EventKind::kBattery;
  }
  return telemetry::EventKind::kAlarm;
}

// The result the library would have returned to a client for the outcome.
int ResultOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::kReply:
      return RESULT_OK;
    case Outcome::kTimeout:
      return RESULT_TIMEOUT;
    case Outcome::kDeviceDown:
      // The poller counts this as a missed reply, just like a timeout.
      return RESULT_WRITE_FAILED;
    case Outcome::kRefused:
      return RESULT_FAILED;
    case Outcome::kAbandoned:
      break;
  }
  // An abandoned request yields a result from which the poller draws no conclusion about the
  // controller.
  return RESULT_NOT_CONNECTED;
}

}  // namespace

std::unique_ptr<TelemetryBridge> TelemetryBridge::Start(sd_event* loop, Arbiter& arbiter,
                                                        const telemetry::Options& options,
                                                        std::function<size_t()> clientCount, std::string* error) {
  // Set first, because starting the telemetry can already log, for instance when the metrics
  // address is taken.
  telemetry::SetLogger([](int priority, const std::string& message) { Log(priority, message); });
  std::unique_ptr<TelemetryBridge> bridge(new TelemetryBridge(arbiter));
  bridge->telemetry_ = telemetry::Telemetry::Start(loop, *bridge, options, std::move(clientCount), error);
  if (!bridge->telemetry_) return nullptr;
  arbiter.AddObserver(bridge.get());
  return bridge;
}

void TelemetryBridge::SubmitLowPriority(const std::vector<uint8_t>& packet, int timeoutMs, Done done) {
  arbiter_.SubmitInProcess(packet, timeoutMs, [done = std::move(done)](const Reply& reply) {
    // The packet pointer is passed only with a reply and is null otherwise. It points into the
    // arbiter's reply, so done has to read it during the call, as the poller does by decoding at
    // once.
    done(ResultOf(reply.outcome), reply.outcome == Outcome::kReply ? &reply.packet->packet : nullptr);
  });
}

void TelemetryBridge::OnNotification(const Notification& notification, const Received&) {
  telemetry_->OnNotification(KindOf(notification.source), notification.value);
}

void TelemetryBridge::OnTransaction(const TransactionRecord& record) {
  // Requests sent through SubmitInProcess are told apart by this client id, so the poller's own
  // traffic is not counted as a client's.
  const bool own = record.client == kInProcess;
  telemetry_->OnTransaction(OutcomeName(record.outcome),
                            own ? telemetry::Requester::kKavreld : telemetry::Requester::kClient);
}

}  // namespace kavreld
