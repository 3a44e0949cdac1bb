// SPDX-License-Identifier: MIT
// The "System Event" page: a time-stamped list of the alarms and sleep-key
// presses the controller reports, and the computer's suspend on the sleep key.
#pragma once

#include <string>

#include "callback_target.h"
#include "page.h"
#include "ui_handoff.h"

class CDialogConfigTab7 : public kavrel::ui::Page {
 public:
  static constexpr int kEventList = 1044;
  static constexpr int kMaxEntries = 100;

  // Becomes the page the library's key and alarm callbacks report to.
  explicit CDialogConfigTab7(const kavrel::ui::PageContext& context);
  ~CDialogConfigTab7() override;

  // Appends "year/month/day hour:minute:second text", the oldest entry making
  // room when the list is full.
  void AddEventEntry(const std::string& strData);

  // From the battery page's callback (a library thread): one entry per event
  // bit set, "Battery: " and the bit's text.
  static void ReportBatteryEvent(int nEvent);

 private:
  // Library threads.
  static void OnSystemAlarm(int nAlarm);
  static void OnKey();
  using Session = kavrel::ui::CallbackTarget<CDialogConfigTab7>::Session;
  static bool AddFromCallback(const Session& session, const char* strData);

  kavrel::ui::UiHandoff m_handoff{services().thread};
};
