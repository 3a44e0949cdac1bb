// SPDX-License-Identifier: MIT
// Suspend through a fake systemd-logind (python3-dbusmock's logind template)
// on a private bus of the test's own.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <optional>

#include "harness.h"
#include "logind_suspender.h"
#include "page_fixture.h"

namespace kavrel::test {
namespace {

// Tests the suspender against a mock logind on a bus daemon that PrivateBus starts, so the
// computer running the tests is not suspended. Each case prepares how the mock reacts to Suspend,
// starts the suspend and waits for the callback. The outcome depends on the order of the method's
// answer and the PrepareForSleep signals, which come either from Python code inside the mock or
// from the test itself.
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kPython = QStringLiteral(KAVREL_DBUSMOCK_PYTHON);

// Tries the import in a separate process; a Python that cannot be started also gives false.
bool HaveDbusmock() {
  QProcess probe;
  probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
  return probe.waitForFinished() && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// A bus daemon of the test's own, standing in for the system bus.
class PrivateBus {
 public:
  PrivateBus() {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    // The daemon prints its address as its first line, and nothing can connect before that is
    // known.
    if (daemon_.waitForReadyRead()) address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    connection_.emplace(QDBusConnection::connectToBus(address_, QStringLiteral("kavrel-test-bus")));
  }
  ~PrivateBus() {
    // The mock goes first, while its bus is still running. The daemon is ended last, when its
    // QProcess member is destroyed.
    logind_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("kavrel-test-bus"));
  }

  bool Connected() const { return connection_->isConnected(); }
  QDBusConnection& Bus() { return *connection_; }

  // Starts the fake logind and waits until it owns its name.
  bool StartLogind() {
    logind_.emplace();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The mock is told to use the system bus; this variable makes that the private one.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
    logind_->setProcessEnvironment(environment);
    logind_->start(kPython, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                             QStringLiteral("--template"), QStringLiteral("logind")});
    // A started process does not yet own its name, and a suspender asking too early would find no
    // logind.
    return WaitUntil([&] { return Bus().interface()->isServiceRegistered(kLogind).value(); });
  }

  // The interactive flag of the first Suspend call logind received.
  std::optional<bool> SuspendArgument() {
    // The mock lists its recorded calls as an array of structures with a time and the arguments.
    // Without a recorded call the result has no value, which the test also uses to wait for the
    // call.
    const QDBusMessage reply = CallMock(QStringLiteral("GetMethodCalls"), {QStringLiteral("Suspend")});
    const QDBusArgument calls = reply.arguments().value(0).value<QDBusArgument>();
    std::optional<bool> interactive;
    calls.beginArray();
    if (!calls.atEnd()) {
      quint64 time = 0;
      QVariantList args;
      calls.beginStructure();
      // The fields must be taken in their order, so the time is read although it is not used.
      calls >> time >> args;
      calls.endStructure();
      interactive = args.value(0).toBool();
    }
    calls.endArray();
    return interactive;
  }

  QDBusMessage CallMock(const QString& method, const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(kLogind, kPath, kMock, method);
    call.setArguments(args);
    // Blocks until the mock has answered.
    return Bus().call(call);
  }

 private:
  QProcess daemon_;
  std::optional<QProcess> logind_;
  QString address_;
  std::optional<QDBusConnection> connection_;
};

// Builds a line of Python for the mock to run as part of a method; true becomes the Python word
// True.
QString EmitPrepareForSleep(bool starting) {
  return QStringLiteral("self.EmitSignal('%1', 'PrepareForSleep', 'b', [%2])")
      .arg(kManager, starting ? QStringLiteral("True") : QStringLiteral("False"));
}

// How logind behaves: it is not on the bus, it sends both signals before its answer, it answers
// and the signals follow later, or it answers with an error.
enum class Logind { kAbsent, kResumesBeforeAnswering, kAnswersThenResumes, kRefuses };

// The refusal is compared by its beginning, so further text from the bus may follow.
struct SuspendCase {
  const char* name;
  Logind logind;
  bool resumed;
  const char* refusalStart;  // who refused and why
};
void PrintTo(const SuspendCase& c, std::ostream* os) { *os << c.name; }

class LogindSuspenderTest : public ::testing::TestWithParam<SuspendCase> {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running.
    if (!HaveDbusmock()) GTEST_SKIP() << "python3-dbusmock is not installed";
    ASSERT_TRUE(bus.Connected());
  }

  PrivateBus bus;
};

TEST_P(LogindSuspenderTest, SucceedsOnlyWhenTheComputerResumes) {
  const Logind logind = GetParam().logind;
  if (logind != Logind::kAbsent) {
    ASSERT_TRUE(bus.StartLogind());
  }
  // For an early resume the two signals are sent within Suspend itself, and so before its answer.
  // Where no code is set here, the template's own Suspend stays in place.
  const QString suspendCode = logind == Logind::kResumesBeforeAnswering
                                  ? EmitPrepareForSleep(true) + "; " + EmitPrepareForSleep(false)
                              : logind == Logind::kRefuses
                                  ? QStringLiteral("raise dbus.exceptions.DBusException('refused', "
                                                   "name='org.freedesktop.DBus.Error.AccessDenied')")
                                  : QString();
  if (!suspendCode.isEmpty()) {
    bus.CallMock(QStringLiteral("AddMethod"), {kManager, QStringLiteral("Suspend"), QStringLiteral("b"), QString(),
                                               suspendCode});
  }
  ui::LogindSuspender suspender(bus.Bus());
  std::optional<bool> outcome;
  std::string refusal;

  suspender.Suspend([&](bool resumed, const std::string& why) {
    outcome = resumed;
    refusal = why;
  });

  if (logind == Logind::kAnswersThenResumes) {
    // Signals sent before the call has arrived would not belong to this suspend.
    ASSERT_TRUE(WaitUntil([&] { return bus.SuspendArgument().has_value(); }));
    // That the call arrived is not yet a success: the callback has to wait for the resume.
    EXPECT_FALSE(outcome.has_value());
    // True announces the sleep, False the return from it.
    for (bool starting : {true, false}) {
      bus.CallMock(QStringLiteral("EmitSignal"),
                   {kManager, QStringLiteral("PrepareForSleep"), QStringLiteral("b"), QVariantList{starting}});
    }
  }
  ASSERT_TRUE(WaitUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, GetParam().resumed);
  EXPECT_EQ(refusal.rfind(GetParam().refusalStart, 0), 0u) << refusal;
  if (GetParam().resumed) {
    EXPECT_EQ(refusal, "");
  }
  if (logind != Logind::kAbsent) {
    // Suspend must be called with the interactive flag off; the comparison also fails when no call
    // was recorded.
    EXPECT_EQ(bus.SuspendArgument(), false);
  }
}

INSTANTIATE_TEST_SUITE_P(Logind, LogindSuspenderTest,
                         ::testing::Values(SuspendCase{"absent", Logind::kAbsent, false,
                                                       "logind is not running on the system bus: "},
                                           SuspendCase{"resumes_before_answering", Logind::kResumesBeforeAnswering,
                                                       true, ""},
                                           SuspendCase{"answers_then_resumes", Logind::kAnswersThenResumes, true, ""},
                                           SuspendCase{"refuses", Logind::kRefuses, false,
                                                       "logind refused: refused "
                                                       "(org.freedesktop.DBus.Error.AccessDenied)"}),
                         CaseName());

}  // namespace
}  // namespace kavrel::test
