// The "Config 1" page: the computer's identity and power input, the radios
// (WWAN, WiFi, Bluetooth), the Mini PCIe slot modes and the SIM card of each
// WWAN module. Rows that need a slot in PCIe mode are hidden while it is SATA.
//
// While the page is visible it polls ignition, input voltage and input
// frequency in turn, once its refresh sequence has ended. A poll read that
// fails pauses the polling until the page is shown again, so a silent
// controller does not block the window one time-out after another.
#pragma once

#include "config_page.h"

class CDialogConfigTab1 : public CConfigPage {
  Q_OBJECT

 public:
  static constexpr int kPollMs = 200;

  CDialogConfigTab1(const kavrel::ui::PageContext& context, QWidget* parent);

  bool PollingPaused() const { return m_bPollPaused; }

 protected:
  void Poll() override;
  void OnSequenceEnd() override;
  void showEvent(QShowEvent* event) override;

 private:
  void ShowBiosVersion();
  void ShowSlotRows(const kavrel::ui::Values& values);

  unsigned m_nPollCount = 0;
  bool m_bPollPaused = false;
};
