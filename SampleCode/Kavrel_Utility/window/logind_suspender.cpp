// SPDX-License-Identifier: MIT
#include "logind_suspender.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace kavrel::ui {

namespace {

// Asks logind over D-Bus to suspend the computer and reports back once it has woken. Suspend keeps
// each callback in waiting_ under a fresh number. It leaves there in one of two ways: Refuse ends
// that one request with a reason, or OnPrepareForSleep ends all that still wait when the computer
// resumes. A successful reply to the call ends nothing, since the sleep is still to come.
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

// Who said no: logind itself, or the bus that found no logind.
std::string Refusal(const QDBusError& error) {
  const std::string why = error.message().toStdString() + " (" + error.name().toStdString() + ")";
  if (error.type() == QDBusError::ServiceUnknown) return "logind is not running on the system bus: " + why;
  return "logind refused: " + why;
}

}  // namespace

LogindSuspender::LogindSuspender(QDBusConnection bus) : bus_(std::move(bus)) {
  // Subscribed once, ahead of any request, so a resume that follows a request
  // at once cannot pass unseen.
  if (bus_.isConnected()) {
    bus_.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                 SLOT(OnPrepareForSleep(bool)));
  }
}

void LogindSuspender::Suspend(SuspendDone done) {
  const int request = nextRequest_++;
  // Stored before the bus is checked, because Refuse finds the callback by its number.
  waiting_.emplace(request, std::move(done));
  if (!bus_.isConnected()) {
    Refuse(request, "the system bus cannot be reached, so logind was not asked: " +
                        bus_.lastError().message().toStdString());
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Suspend"));
  call << false;  // not interactive: no authentication dialog
  // The watcher is a child of this object, which is also the context of the connection below, so
  // no reply reaches a suspender that is gone.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher* finished) {
    finished->deleteLater();
    if (finished->isError()) Refuse(request, Refusal(finished->error()));
  });
}

void LogindSuspender::Refuse(int request, const std::string& refusal) {
  auto found = waiting_.find(request);
  // A resume has already ended this request, so a late error is dropped and done does not run
  // twice.
  if (found == waiting_.end()) return;
  // Taken out of the map before it runs, so done may call Suspend again at once.
  SuspendDone done = std::move(found->second);
  waiting_.erase(found);
  done(false, refusal);
}

void LogindSuspender::OnPrepareForSleep(bool starting) {
  if (starting) return;
  std::map<int, SuspendDone> resumed;
  // Emptied before any callback runs: a callback that asks for another suspend adds to the fresh
  // map and waits for the next resume, and the loop below is not disturbed.
  resumed.swap(waiting_);
  for (auto& [request, done] : resumed) done(true, {});
}

}  // namespace kavrel::ui
