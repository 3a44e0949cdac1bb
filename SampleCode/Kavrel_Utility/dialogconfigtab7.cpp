#include "dialogconfigtab7.h"

#include <QListWidget>
#include <memory>

#include "Kavrel.h"
#include "callback_target.h"

using namespace kavrel::ui;

namespace {

struct AlarmText {
  int bit;
  const char* text;
};

constexpr AlarmText kAlarmTexts[] = {
    {0x01, "Over voltage"},     {0x02, "Lower voltage"}, {0x04, "Over temperature"},
    {0x08, "Lower temperature"}, {0x10, "Fan error"},
};

// Outlives every page: callbacks may still run while the program ends.
CallbackTarget<CDialogConfigTab7>& EventPage() {
  static auto* target = new CallbackTarget<CDialogConfigTab7>;
  return *target;
}

}  // namespace

CDialogConfigTab7::CDialogConfigTab7(const PageContext& context, QWidget* parent) : Page(context, parent) {
  Build({{"", 0, {{ListBox(kEventList)}}}});
  EventPage().Attach(*this, m_handoff);
  RegisterSystemAlarmCallBackFunction(&CDialogConfigTab7::OnSystemAlarm);
  RegisterKeyCallBackFunction(&CDialogConfigTab7::OnKey);
}

CDialogConfigTab7::~CDialogConfigTab7() { EventPage().Detach(*this, m_handoff); }

void CDialogConfigTab7::AddEventEntry(const QString& strData) {
  auto* list = ControlAs<QListWidget>(kEventList);
  const LocalTime systemTime = services().clock.Now();
  const QString entry = QString::asprintf("%d/%d/%d %d:%d:%d ", systemTime.year, systemTime.month, systemTime.day,
                                          systemTime.hour, systemTime.minute, systemTime.second) +
                        strData;
  while (list->count() >= kMaxEntries) delete list->takeItem(0);
  list->insertItem(list->count(), entry);
  QListWidgetItem* newest = list->item(list->count() - 1);
  list->setCurrentItem(newest, QItemSelectionModel::NoUpdate);
  list->scrollToItem(newest);
}

bool CDialogConfigTab7::AddFromCallback(const char* strData) {
  return EventPage().RunNow([text = QString::fromUtf8(strData)](CDialogConfigTab7& page) { page.AddEventEntry(text); });
}

void CDialogConfigTab7::OnSystemAlarm(int nAlarm) {
  for (const AlarmText& alarm : kAlarmTexts) {
    if (nAlarm & alarm.bit) AddFromCallback(alarm.text);
  }
}

// The entry is in the list before the computer is asked to sleep; the page
// waits for the resume (or the refusal) on this thread, not on the window's.
void CDialogConfigTab7::OnKey() {
  if (!AddFromCallback("Sleep Key")) return;
  auto resumed = std::make_shared<bool>(false);
  const bool answered = EventPage().Run([resumed](CDialogConfigTab7& page, const UiHandoff::Done& done) {
    page.services().suspender.Suspend([resumed, done](bool ok) {
      *resumed = ok;
      done();
    });
  });
  if (!answered) return;
  if (*resumed) {
    AddFromCallback("The system is suspended.");
  } else {
    EventPage().RunNow([](CDialogConfigTab7& page) { page.MessageBox(QStringLiteral("Suspend Failed!!!")); });
  }
}
