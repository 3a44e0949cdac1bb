// SPDX-License-Identifier: MIT
#include "metrics.h"

#include "exposition.h"

namespace kavreld::telemetry {

namespace {

using prometheus::MetricFamily;
using prometheus::MetricType;

// Keeps the latest polled values, controller states and running counts under one mutex and turns
// them into Prometheus metric families when a scrape asks. The On... calls overwrite or add to
// that state as results arrive. Collect reads it under the same lock and builds new families, so a
// scrape sees one consistent moment. Polled values follow the order of the poll plan and go
// through AddSamples, which chooses between a plain number and one series per state. A controller
// or group not yet reported is left out, whereas the event counters start at 0.
constexpr const char* kPrefix = "kavrel_";

struct ControllerMetric {
  const char* name;
  const char* help;
};

// Indexed by Controller.
constexpr ControllerMetric kControllerMetrics[kControllerCount] = {
    {"kavrel_up", "Whether the main-board controller answers (1) or not (0)."},
    {"kavrel_pse_up", "Whether the PoE controller answers."},
    {"kavrel_battery_module_up", "Whether a battery module answers."},
};


// A value's series: its number, or for a code one series per named state.
void AddSamples(MetricFamily& family, const Value& value) {
  LabelPairs labels;
  // Readings that share a name, such as the ports of one quantity, are told apart by this label;
  // without it their series would be duplicates.
  if (value.reading->label != nullptr) labels.emplace_back(value.reading->label, value.reading->labelValue);
  const std::vector<const char*>& states = *value.reading->states;
  if (states.empty()) {
    family.metric.push_back(Sample(value.number, labels));
    return;
  }
  // The index in the list is the code. With states {"off", "on"} and the number 1, state="off"
  // gets 0 and state="on" gets 1. A null entry is a code without a name and gets no series, so a
  // value that matches no named code leaves every series at 0.
  for (size_t code = 0; code < states.size(); ++code) {
    if (states[code] == nullptr) continue;
    LabelPairs withState = labels;
    withState.emplace_back("state", states[code]);
    family.metric.push_back(Sample(static_cast<double>(code) == value.number ? 1 : 0, withState));
  }
}

}  // namespace

// Every kind and event counted from 0, so that the first one is an increase.
Metrics::Metrics() {
  // -1 makes Collect leave the controller out, so that "not asked yet" is not reported as "down".
  controllers_.fill(-1);
  for (const EventKind kind : kEventKinds) {
    notifications_[EventKindName(kind)] = 0;
    for (const std::string& event : KnownEvents(kind)) events_[{EventKindName(kind), event}] = 0;
  }
}

void Metrics::OnGroup(const GroupResult& result) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The previous values are replaced as a whole, even by a poll that was not up; the success time
  // below then keeps its old value, which shows how stale the group is.
  groups_[result.group->name] = result.values;
  if (result.up) lastSuccess_[result.group->name] = std::chrono::duration<double>(result.time.time_since_epoch()).count();
}

void Metrics::OnController(Controller controller, bool up) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The enum value is the index here and in kControllerMetrics, so its order and that table's must
  // stay the same.
  controllers_[static_cast<size_t>(controller)] = up ? 1 : 0;
}

void Metrics::OnEvent(const Event& event) {
  const char* kind = EventKindName(event.kind);
  const std::vector<std::string> names = EventNames(event.kind, event.value);
  std::lock_guard<std::mutex> lock(mutex_);
  notifications_[kind] += 1;
  // One notification can carry several events: an alarm that names two conditions adds 1 to its
  // kind above and 1 to each of the two events here.
  for (const std::string& name : names) events_[{kind, name}] += 1;
}

void Metrics::OnTransaction(const std::string& outcome, Requester requester) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Unlike notifications and events, a pair of outcome and requester has no series until it first
  // occurs.
  transactions_[{outcome, requester == Requester::kClient ? "client" : "kavreld"}] += 1;
}

void Metrics::OnClients(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  clients_ = count;
}

void Metrics::OnControllerInfo(const std::vector<ControllerInfo>& known) {
  std::lock_guard<std::mutex> lock(mutex_);
  info_ = known;
}

std::vector<MetricFamily> Metrics::Collect() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<MetricFamily> families;

  MetricFamily build = Family("kavrel_build_info", "Version of kavreld.", MetricType::Gauge);
  // The value is a constant 1; the information is in the label.
  build.metric.push_back(Sample(1, {{"version", KAVREL_VERSION}}));
  families.push_back(build);

  MetricFamily info = Family("kavrel_controller_info",
                              "Versions of a controller (firmware, board, boot-loader; the main board's with the "
                              "computer's BIOS), read when it begins to answer.",
                              MetricType::Gauge);
  for (const ControllerInfo& controller : info_) {
    LabelPairs labels = {{"controller", kavrel::catalogue::ControllerKey(controller.controller)}};
    labels.insert(labels.end(), controller.versions.begin(), controller.versions.end());
    info.metric.push_back(Sample(1, labels));
  }
  families.push_back(info);

  for (size_t i = 0; i < kControllerCount; ++i) {
    if (controllers_[i] < 0) continue;
    MetricFamily up = Family(kControllerMetrics[i].name, kControllerMetrics[i].help, MetricType::Gauge);
    up.metric.push_back(Sample(controllers_[i]));
    families.push_back(up);
  }

  // The values, one family per name, in the plan's order.
  std::map<std::string, size_t> index;
  // Walking the plan instead of the map gives the plan's order; a group without a result yet is
  // skipped.
  for (const PollGroup& group : PollGroups()) {
    const auto it = groups_.find(group.name);
    if (it == groups_.end()) continue;
    for (const Value& value : it->second) {
      const std::string name = kPrefix + std::string(value.reading->name);
      // Remembers the position and not a pointer, because push_back may move the families. If port
      // 1 of a reading creates the family at position 5, port 2 finds the name taken, gets slot 5
      // back and adds its sample there.
      auto [slot, added] = index.emplace(name, families.size());
      if (added) families.push_back(Family(name, value.reading->help, MetricType::Gauge));
      AddSamples(families[slot->second], value);
    }
  }

  MetricFamily lastSuccess =
      Family("kavrel_last_poll_success_timestamp_seconds",
             "When every value of a group was last read (Unix time); absent until the first such poll.",
             MetricType::Gauge);
  for (const auto& [group, seconds] : lastSuccess_) lastSuccess.metric.push_back(Sample(seconds, {{"group", group}}));
  families.push_back(lastSuccess);

  MetricFamily notifications =
      Family("kavrel_notifications_total", "Notifications from the controller, by kind.", MetricType::Counter);
  for (const auto& [kind, count] : notifications_) notifications.metric.push_back(CounterSample(count, {{"kind", kind}}));
  families.push_back(notifications);

  MetricFamily events = Family("kavrel_events_total", "Events reported, by kind and event (the journal's KAVREL_EVENT names).",
             MetricType::Counter);
  for (const auto& [key, count] : events_) {
    events.metric.push_back(CounterSample(count, {{"kind", key.first}, {"event", key.second}}));
  }
  families.push_back(events);

  MetricFamily transactions =
      Family("kavrel_transactions_total",
             "Requests served, by outcome and by requester: a client, or kavreld itself (its polls and probes).",
             MetricType::Counter);
  for (const auto& [key, count] : transactions_) {
    transactions.metric.push_back(CounterSample(count, {{"outcome", key.first}, {"requester", key.second}}));
  }
  families.push_back(transactions);

  MetricFamily clients = Family("kavrel_clients", "Connected clients.", MetricType::Gauge);
  clients.metric.push_back(Sample(clients_));
  families.push_back(clients);
  return families;
}

}  // namespace kavreld::telemetry
