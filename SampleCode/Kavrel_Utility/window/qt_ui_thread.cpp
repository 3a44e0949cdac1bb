// SPDX-License-Identifier: MIT
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include "system_services.h"

namespace kavrel::ui {

namespace {

// Work goes through the event loop of the thread that made the object; work
// still queued when it is destroyed is dropped with it.
class QtUiThread : public UiThread {
 public:
  void Post(std::function<void()> work) override {
    QMetaObject::invokeMethod(&context_, std::move(work), Qt::QueuedConnection);
  }
  bool IsCurrent() const override { return context_.thread() == QThread::currentThread(); }

 private:
  QObject context_;
};

}  // namespace

std::unique_ptr<UiThread> MakeQtUiThread() { return std::make_unique<QtUiThread>(); }

}  // namespace kavrel::ui
