// SPDX-License-Identifier: MIT
#include "service.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <systemd/sd-daemon.h>

#include "log.h"

namespace kavreld {

namespace {

// Builds the daemon's parts on one sd-event loop, ties them together with callbacks and observers,
// and runs the loop until a signal ends it. Packets go from the device to the arbiter, which the
// clients and the event actions observe. Apply pushes a configuration into the parts both at start
// and on reload, so they must exist before it runs. A reload keeps the settings fixed at start,
// and a stop drains the arbiter before clients and device close.
constexpr uint64_t kUsecPerMs = 1000;
constexpr uint64_t kUsecPerSecond = 1000000;
// Converts before multiplying, so the product is 64 bits wide: 3600 seconds give 3600000000, more
// than a 32-bit int holds.
uint64_t Usec(int seconds) { return static_cast<uint64_t>(seconds) * kUsecPerSecond; }

// Logs each problem of a reading with what it means for kavreld.
void LogProblems(const LoadedConfig& loaded, const std::string& ifFatal, const std::string& otherwise) {
  for (const Problem& problem : loaded.problems) {
    // After a fatal reading nothing of it is used, so every problem gets the same consequence;
    // otherwise the part concerned is named.
    const std::string consequence =
        loaded.Fatal() ? ifFatal : std::string(PartName(problem.part)) + " " + otherwise;
    Log(LOG_ERR, problem.Text() + "; " + consequence);
  }
}

}  // namespace

Service::Service(Sources sources) : sources_(std::move(sources)) {}

Service::~Service() {
  // The order is spelled out because telemetry_ must outlive the arbiter, while the members' own
  // reverse order would destroy it first.
  profiles_.reset();
  events_.reset();
  listeners_.reset();
  clients_.reset();
  arbiter_.reset();
  telemetry_.reset();
  device_.reset();
  logs_.reset();
  // Last, since the parts were built on this loop; a null loop_, left by an early return from Run,
  // is accepted.
  sd_event_unref(loop_);
}

// Reads only its argument, never config_, so that Reload can apply a configuration before storing
// it.
void Service::Apply(const Config& config) {
  SetLogLevel(config.debug ? LOG_DEBUG : LOG_INFO);
  ClientLimits limits;
  limits.control = {config.maxClients, 0, Usec(config.idleTimeoutSeconds)};
  limits.readOnly = {config.readOnlyMaxClients, config.readOnlyClientsPerUser, Usec(config.readOnlyIdleTimeoutSeconds)};
  limits.outputLimit = config.clientOutputLimit;
  limits.timeoutLimit = config.clientTimeoutLimit;
  clients_->SetLimits(limits);
  arbiter_->queueLimit = config.clientQueue;
  // The shares are passed in microseconds: 250 ms become 250000.
  arbiter_->SetShares(static_cast<uint64_t>(config.clientLineTimeMs) * kUsecPerMs,
                      static_cast<uint64_t>(config.lineHoldMs) * kUsecPerMs);
  logs_->SetLimits(config.logBurst, Usec(config.logIntervalSeconds));
  events_->SetActions(config.actions, Usec(config.eventProgramTimeLimitSeconds));
  profiles_->SetSettings({config.profileDirectory, config.socket, config.profileAllowWatchdog});
}

int Service::Run(LoadedConfig loaded) {
  LogProblems(loaded, "fix the configuration and start kavreld again",
              "is off until the configuration is fixed and kavreld restarted");
  if (loaded.Fatal()) return 1;
  config_ = std::move(loaded.config);
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&signals, signal);
  // sd-event takes signals only when they are blocked beforehand, SIGCHLD for child sources
  // included; threads created later inherit the mask.
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  if (sd_event_new(&loop_) < 0) {
    Log(LOG_ERR, "cannot create the event loop");
    return 1;
  }
  // Under WatchdogSec= the loop itself tells systemd it still turns.
  sd_event_set_watchdog(loop_, 1);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sd_event_add_signal(loop_, nullptr, signal, OnSignal, this);

  // The callbacks look up arbiter_ when they run, so the device can be built before the arbiter
  // that refers to it.
  device_ = std::make_unique<Device>(
      loop_, config_.device, [this](const Received& packet) { arbiter_->OnPacket(packet); },
      [this] { arbiter_->OnLineDown(); });
  arbiter_ = std::make_unique<Arbiter>(loop_, *device_);
  logs_ = std::make_unique<LogLimiter>(loop_);
  clients_ = std::make_unique<Clients>(loop_, *arbiter_, *logs_);
  events_ = std::make_unique<EventActions>(loop_);
  profiles_ = std::make_unique<ProfileEnforcer>(loop_);
  device_->OnOpen([this](bool again) { profiles_->Enforce(again ? "controller back" : "start"); });
  arbiter_->AddObserver(clients_.get());
  arbiter_->AddObserver(events_.get());
  // Before the sockets open, so that the first client already meets the configured limits.
  Apply(config_);

  listeners_ = std::make_unique<Listeners>(
      loop_, [this](int fd, bool readOnly) { return clients_->AcceptFrom(fd, readOnly); });
  std::string error;
  if (!listeners_->Open(config_.socket, config_.readOnlySocket, config_.socketGroup, &error)) {
    Log(LOG_ERR, error);
    return 1;
  }
  telemetry_ = TelemetryBridge::Start(loop_, *arbiter_, config_.telemetry, [this] { return clients_->Count(); }, &error);
  if (!telemetry_) Log(LOG_ERR, "telemetry is off until kavreld restarts: " + error);
  // Started once all that its callbacks reach exists.
  device_->Start();
  sd_notify(0, "READY=1\nSTATUS=Serving the controller");
  // Returns the code given to sd_event_exit, 0 from Stop, or a negative error, which becomes exit
  // code 1.
  const int result = sd_event_loop(loop_);
  return result < 0 ? 1 : result;
}

int Service::OnSignal(sd_event_source*, const struct signalfd_siginfo* info, void* self) {
  auto* service = static_cast<Service*>(self);
  if (info->ssi_signo == SIGHUP) {
    service->Reload();
  } else {
    service->Stop();
  }
  return 0;
}

void Service::Reload() {
  sd_notify(0, "RELOADING=1");
  LoadedConfig loaded = ReadConfig(sources_);
  LogProblems(loaded, "keeping the configuration in use", "keeps the settings it started with");
  if (!loaded.Fatal()) {
    Config& next = loaded.config;
    if (next.device != config_.device || next.socket != config_.socket ||
        next.readOnlySocket != config_.readOnlySocket || next.socketGroup != config_.socketGroup) {
      Log(LOG_NOTICE, "the device, sockets and group change when kavreld restarts");
      // Put back so that config_ goes on describing what is really open and the next reload
      // compares against that.
      next.device = config_.device;
      next.socket = config_.socket;
      next.readOnlySocket = config_.readOnlySocket;
      next.socketGroup = config_.socketGroup;
    }
    next.telemetry = config_.telemetry;  // the telemetry's settings change when kavreld restarts
    Apply(next);
    config_ = std::move(next);
    Log(LOG_INFO, "configuration reread");
    // With the device closed, the OnOpen callback enforces the profile later, using the settings
    // just applied.
    if (device_->IsOpen()) profiles_->Enforce("reload");
  }
  // Sent after a fatal reading too, since it ends the reloading state announced above.
  sd_notify(0, "READY=1");
}

void Service::Stop() {
  // A second SIGTERM or SIGINT must not start another drain.
  if (stopping_) return;
  stopping_ = true;
  sd_notify(0, "STOPPING=1");
  Log(LOG_INFO, arbiter_->Busy() ? "stopping after the transaction on the line" : "stopping");
  // Closed first, so no new client arrives while the arbiter drains.
  listeners_->Close();
  arbiter_->Drain([this] {
    clients_->CloseAll();
    device_->Close();
    sd_event_exit(loop_, 0);
  });
}

}  // namespace kavreld
