// SPDX-License-Identifier: MIT
#include "controller_info.h"

#include <algorithm>
#include <optional>

#include "Kavrel.h"
#include "catalogue.h"

namespace kavreld::telemetry {

namespace {

// Reads version strings as a chain of callbacks, one round per controller. The constructor
// prepares each controller's requests, OnController opens a round, and ReadNext submits one
// request whose reply stores a version and calls ReadNext again. When no request is left, Finish
// replaces the stored versions and hands the listener a snapshot of every controller known.
constexpr int kBiosVersionSize = 256;

// Prometheus label names allow no '-': "a-b" becomes "a_b".
std::string LabelName(const std::string& key) {
  std::string name = key;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// "bios_version" and the BIOS's version string, when the firmware's table gives one.
std::optional<std::pair<std::string, std::string>> BiosVersion() {
  char version[kBiosVersionSize] = {};
  if (Get_BIOS_Version(version, kBiosVersionSize) == 0) return std::nullopt;
  return std::make_pair(std::string("bios_version"), std::string(version));
}

}  // namespace

VersionReader::VersionReader(LineAccess& line, Listener listener) : line_(line), listener_(std::move(listener)) {
  for (const kavrel::catalogue::Item& item : kavrel::catalogue::Items()) {
    if (item.identifies) readings_[static_cast<size_t>(item.controller)].requests.push_back(FieldsRequest(item));
  }
}

// A controller that comes back while a round is under way is read by that round.
void VersionReader::OnController(Controller controller, bool up) {
  Reading& reading = readings_[static_cast<size_t>(controller)];
  // A controller without identifying items has no requests and is never read.
  if (!up || reading.busy || reading.requests.empty()) return;
  reading.busy = true;
  reading.read.clear();
  ReadNext(controller);
}

void VersionReader::ReadNext(Controller controller) {
  Reading& reading = readings_[static_cast<size_t>(controller)];
  // The number of versions read is also the index of the next request: after two of three,
  // requests[2] follows.
  if (reading.read.size() == reading.requests.size()) {
    Finish(controller);
    return;
  }
  const ValueRequest& request = reading.requests[reading.read.size()];
  // The callback keeps a reference into requests, which stays valid because only the constructor
  // changes that vector.
  line_.SubmitLowPriority(RequestPacket(request), ReplyTimeoutMs(request),
                          [this, controller, &request](int result, const kavrel::Packet* reply) {
                            Reading& state = readings_[static_cast<size_t>(controller)];
                            std::vector<Value> values;
                            if (result == RESULT_OK) result = DecodeReply(request, *reply, &values);
                            if (result != RESULT_OK || values.empty()) {
                              // The round is dropped, but versions and known keep the last
                              // complete one; the partial result is cleared when the next round
                              // starts.
                              state.busy = false;  // read again when the controller is back
                              return;
                            }
                            state.read.emplace_back(LabelName(values.front().reading->name),
                                                      values.front().text);
                            ReadNext(controller);
                          });
}

void VersionReader::Finish(Controller controller) {
  Reading& reading = readings_[static_cast<size_t>(controller)];
  reading.busy = false;
  reading.known = true;
  reading.versions = std::move(reading.read);
  // The BIOS version comes from a call on this computer rather than over the line, so it is added
  // after the main board's replies.
  if (controller == Controller::kMainBoard) {
    if (const auto bios = BiosVersion()) reading.versions.push_back(*bios);
  }
  std::vector<ControllerInfo> known;
  for (size_t i = 0; i < kControllerCount; ++i) {
    if (readings_[i].known) known.push_back({static_cast<Controller>(i), readings_[i].versions});
  }
  listener_(known);
}

}  // namespace kavreld::telemetry
