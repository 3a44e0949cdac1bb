// SPDX-License-Identifier: MIT
// Suspend through systemd-logind on the system bus: Suspend(false) on
// org.freedesktop.login1.Manager. logind answers the call as soon as it has
// queued the sleep; the computer has slept and woken when the manager signals
// PrepareForSleep(false).
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <map>

#include "services.h"

namespace kavrel::ui {

class LogindSuspender : public QObject, public Suspender {
  Q_OBJECT

 public:
  explicit LogindSuspender(QDBusConnection bus = QDBusConnection::systemBus());

  void Suspend(SuspendDone done) override;

 private slots:
  void OnPrepareForSleep(bool starting);

 private:
  void Refuse(int request, const std::string& refusal);

  QDBusConnection bus_;
  int nextRequest_ = 0;
  // Requests that logind has not refused and that no resume has ended yet.
  std::map<int, SuspendDone> waiting_;
};

}  // namespace kavrel::ui
