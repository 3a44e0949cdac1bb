// The "Battery" page: the external battery module's versions, power input,
// outputs, smart battery and delay time, its events in red, and its flash.
#pragma once

#include "config_page.h"
#include "ui_handoff.h"

class CDialogConfigTab5 : public CConfigPage {
  Q_OBJECT

 public:
  static constexpr int kBatteryStatus = 1011;
  static constexpr int kClearButton = 1038;

  // Becomes the page the library's battery callback reports to.
  CDialogConfigTab5(const kavrel::ui::PageContext& context, QWidget* parent);
  ~CDialogConfigTab5() override;

  // The first time, reads the module only if it answers; each later call (the
  // page shown again) lets a polling stopped by a failed read go on.
  void StartRefresh() override;

  // Shows the event texts of the bits set in nEvent, and "Clear" for any bit.
  void ShowEvents(int nEvent);

 protected:
  void OnSequenceEnd() override;
  // The next of the six battery values in turn.
  void Poll() override;

 private:
  // A library thread.
  static void OnBatteryEvent(int nEvent);

  void ProbeModule();
  void CentreThresholdTexts();
  void SetUpEventFields();
  void UpdateGroup(size_t group);
  void ClearEvents();

  unsigned m_nPollCount = 0;
  bool m_bPollStopped = false;
  kavrel::ui::UiHandoff m_handoff{this};
};
