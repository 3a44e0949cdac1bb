#include "metrics.h"

#include "Kavrel.h"
#include "result_texts.h"

namespace kavreld::telemetry {

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

constexpr const char* kPrefix = "kavrel_";

struct TargetMetric {
  const char* name;
  const char* help;
};

// Indexed by Target.
constexpr TargetMetric kTargetMetrics[kTargetCount] = {
    {"kavrel_up", "Whether the main-board controller answers (1) or not (0)."},
    {"kavrel_pse_up", "Whether the PoE controller answers."},
    {"kavrel_battery_module_up", "Whether a battery module answers."},
};

ClientMetric Sample(double value, const std::vector<std::pair<std::string, std::string>>& labels, bool counter) {
  ClientMetric metric;
  for (const auto& [name, labelValue] : labels) metric.label.push_back({name, labelValue});
  if (counter) {
    metric.counter.value = value;
  } else {
    metric.gauge.value = value;
  }
  return metric;
}

MetricFamily Family(const std::string& name, const std::string& help, MetricType type) {
  return MetricFamily{name, help, type, {}};
}

}  // namespace

Metrics::Metrics(std::string version) : version_(std::move(version)) { targets_.fill(-1); }

void Metrics::OnGroup(const GroupResult& result) {
  std::lock_guard<std::mutex> lock(mutex_);
  groups_[result.group->name] = result.values;
}

void Metrics::OnTarget(Target target, bool up) {
  std::lock_guard<std::mutex> lock(mutex_);
  targets_[static_cast<size_t>(target)] = up ? 1 : 0;
}

void Metrics::OnEvent(const Event& event) {
  const char* kind = kavrel::vocabulary::EventKindName(event.kind);
  const std::vector<std::string> texts = kavrel::vocabulary::EventTexts(event.kind, event.value);
  std::lock_guard<std::mutex> lock(mutex_);
  notifications_[kind] += 1;
  for (const std::string& text : texts) events_[{kind, text}] += 1;
}

void Metrics::OnTransaction(int result) {
  const std::string name = kavrel::vocabulary::ResultName(result);
  std::lock_guard<std::mutex> lock(mutex_);
  transactions_[name] += 1;
  if (result == RESULT_TIMEOUT) timeouts_ += 1;
}

void Metrics::OnClients(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  clients_ = count;
}

std::vector<MetricFamily> Metrics::Collect() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<MetricFamily> families;

  MetricFamily build = Family("kavrel_build_info", "Version of kavreld.", MetricType::Gauge);
  build.metric.push_back(Sample(1, {{"version", version_}}, false));
  families.push_back(build);

  for (size_t i = 0; i < kTargetCount; ++i) {
    if (targets_[i] < 0) continue;
    MetricFamily up = Family(kTargetMetrics[i].name, kTargetMetrics[i].help, MetricType::Gauge);
    up.metric.push_back(Sample(targets_[i], {}, false));
    families.push_back(up);
  }

  // The values, one family per name, in the plan's order.
  std::map<std::string, size_t> index;
  for (const Group& group : PollGroups()) {
    const auto it = groups_.find(group.name);
    if (it == groups_.end()) continue;
    for (const Value& value : it->second) {
      const std::string name = kPrefix + std::string(value.reading->name);
      auto [slot, added] = index.emplace(name, families.size());
      if (added) families.push_back(Family(name, HelpOf(value.reading->name), MetricType::Gauge));
      std::vector<std::pair<std::string, std::string>> labels;
      if (value.reading->label != nullptr) labels.emplace_back(value.reading->label, value.reading->labelValue);
      families[slot->second].metric.push_back(Sample(value.number, labels, false));
    }
  }

  MetricFamily notifications =
      Family("kavrel_notifications_total", "Notifications from the controller, by kind.", MetricType::Counter);
  for (const auto& [kind, count] : notifications_) notifications.metric.push_back(Sample(count, {{"kind", kind}}, true));
  families.push_back(notifications);

  MetricFamily events = Family("kavrel_events_total", "Events reported, by kind and event.", MetricType::Counter);
  for (const auto& [key, count] : events_) {
    events.metric.push_back(Sample(count, {{"kind", key.first}, {"event", key.second}}, true));
  }
  families.push_back(events);

  MetricFamily transactions =
      Family("kavrel_transactions_total", "Transactions on the line, by result.", MetricType::Counter);
  for (const auto& [result, count] : transactions_) {
    transactions.metric.push_back(Sample(count, {{"result", result}}, true));
  }
  families.push_back(transactions);

  MetricFamily timeouts = Family("kavrel_timeouts_total", "Requests the controller did not answer in time.",
                                 MetricType::Counter);
  timeouts.metric.push_back(Sample(timeouts_, {}, true));
  families.push_back(timeouts);

  MetricFamily clients = Family("kavrel_clients", "Connected clients.", MetricType::Gauge);
  clients.metric.push_back(Sample(clients_, {}, false));
  families.push_back(clients);
  return families;
}

}  // namespace kavreld::telemetry
