// SPDX-License-Identifier: MIT
#include "dialogconfigtab7.h"

#include <cstdio>
#include <memory>
#include <string>

#include "Kavrel.h"
#include "callback_target.h"
#include "event_bits.h"

using namespace kavrel::ui;

namespace {

namespace vocab = kavrel::vocabulary;

constexpr const char* kBatteryPrefix = "Battery: ";

// Outlives every page: callbacks may still run while the program ends.
CallbackTarget<CDialogConfigTab7>& EventPage() {
  static auto* target = new CallbackTarget<CDialogConfigTab7>;
  return *target;
}

}  // namespace

CDialogConfigTab7::CDialogConfigTab7(const PageContext& context) : Page(context) {
  Build({{"", 0, {{ListBox(kEventList).Named("System events")}}}});
  EventPage().Attach(*this, m_handoff);
  RegisterSystemAlarmCallBackFunction(&CDialogConfigTab7::OnSystemAlarm);
  RegisterKeyCallBackFunction(&CDialogConfigTab7::OnKey);
}

CDialogConfigTab7::~CDialogConfigTab7() { EventPage().Detach(*this, m_handoff); }

void CDialogConfigTab7::AddEventEntry(const std::string& strData) {
  PageSurface& list = Surface();
  const LocalTime systemTime = services().clock.Now();
  char time[64];
  std::snprintf(time, sizeof time, "%d/%d/%d %d:%d:%d ", systemTime.year, systemTime.month, systemTime.day,
                systemTime.hour, systemTime.minute, systemTime.second);
  while (list.EntryCount(kEventList) >= kMaxEntries) list.DeleteEntry(kEventList, 0);
  list.InsertEntry(kEventList, list.EntryCount(kEventList), time + strData);
  list.ShowEntry(kEventList, list.EntryCount(kEventList) - 1);
}

bool CDialogConfigTab7::AddFromCallback(const Session& session, const char* strData) {
  return session.RunNow([text = std::string(strData)](CDialogConfigTab7& page) { page.AddEventEntry(text); });
}

void CDialogConfigTab7::OnSystemAlarm(int nAlarm) {
  const Session session = EventPage().Begin();
  for (const vocab::EventBit& alarm : vocab::kSystemAlarmBits) {
    if (nAlarm & alarm.mask) AddFromCallback(session, alarm.text);
  }
}

void CDialogConfigTab7::ReportBatteryEvent(int nEvent) {
  const Session session = EventPage().Begin();
  for (const vocab::EventBit& event : vocab::kBatteryAlarmBits) {
    if (nEvent & event.mask) AddFromCallback(session, (std::string(kBatteryPrefix) + event.text).c_str());
  }
}

// The entry is in the list before the computer is asked to sleep; the page
// waits for the resume (or the refusal) on this thread, not on the window's.
// The whole path goes through one session: a page that goes away meanwhile
// ends it, and a page created after it is never touched.
void CDialogConfigTab7::OnKey() {
  const Session session = EventPage().Begin();
  if (!AddFromCallback(session, "Sleep Key")) return;
  auto resumed = std::make_shared<bool>(false);
  auto refusal = std::make_shared<std::string>();
  const bool answered = session.Run([resumed, refusal](CDialogConfigTab7& page, const UiHandoff::Done& done) {
    page.services().suspender.Suspend([resumed, refusal, done](bool ok, const std::string& why) {
      *resumed = ok;
      *refusal = why;
      done();
    });
  });
  if (!answered) return;
  if (*resumed) {
    AddFromCallback(session, "The system is suspended.");
  } else {
    session.RunNow([refusal](CDialogConfigTab7& page) {
      page.MessageBox("Suspend Failed!!!", *refusal);
    });
  }
}
