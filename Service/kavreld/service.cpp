// SPDX-License-Identifier: MIT
#include "service.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <systemd/sd-daemon.h>

#include "log.h"

namespace kavreld {

Service::Service(Settings settings) : settings_(std::move(settings)) {}

Service::~Service() {
  events_.reset();
  listeners_.reset();
  clients_.reset();
  arbiter_.reset();
  telemetry_.reset();
  device_.reset();
  sd_event_unref(loop_);
}

bool Service::LoadConfig(Config* config, std::string* error) const {
  Config loaded;
  if (!settings_.configFile.empty() &&
      !LoadConfigFile(settings_.configFile, settings_.configRequired, &loaded, error)) {
    return false;
  }
  if (settings_.overrides) settings_.overrides(loaded);
  *config = std::move(loaded);
  return true;
}

void Service::Apply(const Config& config) {
  SetLogLevel(config.debug ? LOG_DEBUG : LOG_INFO);
  clients_->SetLimits({config.maxClients, config.clientOutputLimit});
  arbiter_->queueLimit = config.clientQueue;
  events_->SetActions(config.actions);
}

int Service::Run() {
  std::string error;
  if (!LoadConfig(&config_, &error)) {
    Log(LOG_ERR, error + "; fix the configuration and start kavreld again");
    return 1;
  }
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&signals, signal);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  if (sd_event_new(&loop_) < 0) {
    Log(LOG_ERR, "cannot create the event loop");
    return 1;
  }
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sd_event_add_signal(loop_, nullptr, signal, OnSignal, this);

  device_ = std::make_unique<Device>(
      loop_, config_.device, [this](const Received& packet) { arbiter_->OnPacket(packet); },
      [this] { arbiter_->OnLineDown(); });
  arbiter_ = std::make_unique<Arbiter>(loop_, *device_);
  clients_ = std::make_unique<Clients>(loop_, *arbiter_);
  events_ = std::make_unique<EventActions>(loop_);
  arbiter_->AddObserver(clients_.get());
  arbiter_->AddObserver(events_.get());
  Apply(config_);

  listeners_ = std::make_unique<Listeners>(
      loop_, [this](int fd, bool readOnly) { clients_->AcceptFrom(fd, readOnly); });
  if (!listeners_->Open(config_.socket, config_.readOnlySocket, config_.group, &error)) {
    Log(LOG_ERR, error);
    return 1;
  }
  telemetry_ = TelemetryBridge::Start(loop_, *arbiter_, config_.telemetry, [this] { return clients_->Count(); }, &error);
  if (!telemetry_) {
    Log(LOG_ERR, error);
    return 1;
  }
  device_->Start();
  sd_notify(0, "READY=1\nSTATUS=Serving the controller");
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
  Config next;
  std::string error;
  if (!LoadConfig(&next, &error)) {
    Log(LOG_ERR, error + "; keeping the configuration in use");
  } else {
    if (next.device != config_.device || next.socket != config_.socket ||
        next.readOnlySocket != config_.readOnlySocket || next.group != config_.group) {
      Log(LOG_NOTICE, "the device, sockets and group change when kavreld restarts");
      next.device = config_.device;
      next.socket = config_.socket;
      next.readOnlySocket = config_.readOnlySocket;
      next.group = config_.group;
    }
    next.telemetry = config_.telemetry;  // the telemetry's settings change when kavreld restarts
    Apply(next);
    config_ = std::move(next);
    Log(LOG_INFO, "configuration reread");
  }
  sd_notify(0, "READY=1");
}

void Service::Stop() {
  if (stopping_) return;
  stopping_ = true;
  sd_notify(0, "STOPPING=1");
  Log(LOG_INFO, arbiter_->Busy() ? "stopping after the transaction on the line" : "stopping");
  listeners_->Close();
  arbiter_->Drain([this] {
    clients_->CloseAll();
    device_->Close();
    sd_event_exit(loop_, 0);
  });
}

}  // namespace kavreld
