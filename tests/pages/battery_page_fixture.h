// SPDX-License-Identifier: MIT
// The Battery page against the simulated battery module, with the controls
// its events show.
#pragma once

#include <set>
#include <string>
#include <utility>

#include "dialogconfigtab5.h"
#include "page_fixture.h"

namespace kavrel::test {

using C = CDialogConfigTab5;

constexpr int kClear = C::kClearButton;
// The red texts the module's events show, with "Clear".
const std::pair<int, const char*> kEventTexts[] = {{C::kLowBackupBattery, "Low Backup Battery"},
                                                   {C::kOverTemperature, "Over Temperature"},
                                                   {C::kUnderTemperature, "Under Temperature"},
                                                   {C::kVinLost, "Vin Lost"}};

class BatteryPageTest : public PageTest<CDialogConfigTab5> {
 protected:
  // The tab selected for the first time, and every read of the sequence.
  void RunSequence() {
    StartRefresh();
    Timers().FireUntilStopped(CConfigPage::kRefreshTimer);
  }
  std::set<int> ShownEventControls() const {
    std::set<int> shown;
    for (const auto& [id, text] : kEventTexts) {
      if (Shown(*page, id)) shown.insert(id);
    }
    if (Shown(*page, kClear)) shown.insert(kClear);
    return shown;
  }
};

}  // namespace kavrel::test
