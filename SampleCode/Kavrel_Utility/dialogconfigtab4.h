// SPDX-License-Identifier: MIT
// The "G-Sensor" page: one accelerometer register read or written at a time,
// the whole register map in a table, and the three axes polled while the
// page is visible.
#pragma once

#include "config_page.h"

class CDialogConfigTab4 : public CConfigPage {
 public:
  enum ControlId : int {
    kRegisterValue = 1001,
    kReadButton = 1002,
    kWriteButton = 1003,
    kValueInput = 1004,
    kAxisX = 1005,
    kAxisY = 1006,
    kAxisZ = 1007,
    kRegisterSelector = 1013,
    kRefreshButton = 1036,
    kRegisterTable = 1044,
  };

  explicit CDialogConfigTab4(const kavrel::ui::PageContext& context);

  // Runs the refresh sequence the first time only; every call restarts the
  // axis polling with its longer first period.
  void StartRefresh() override;
  // The link is back: the selected register and the table are read again;
  // nothing is written.
  void Reload(bool visible) override;

 private:
  int SelectedRegister() const;
  void ReadSelectedRegister(kavrel::ui::Finished done);
  void WriteSelectedRegister(kavrel::ui::Finished done);
  void ReadRegisterTable(kavrel::ui::Finished done);
  void AddTableRow(const std::string& number, int row, const std::string& value);
  void SetUpRegisterTable();
};
