// The "PoE" page: output power, link status and power state of the four PoE
// ports and the total output, polled while the page is visible, and a power
// switch per port.
#pragma once

#include <vector>

#include "config_page.h"

class CDialogConfigTab6 : public CConfigPage {
  Q_OBJECT

 public:
  CDialogConfigTab6(const kavrel::ui::PageContext& context, QWidget* parent);

 protected:
  void OnSequenceEnd() override;
  // One phase per tick: total, power, the four outputs, link status.
  void Poll() override;

 private:
  void RunAll(const std::vector<int>& reads);
  // On failure the port's power field shows "?".
  void SwitchPort(int nPort, int nPower, int powerField);

  unsigned m_nPollCount = 0;
};
