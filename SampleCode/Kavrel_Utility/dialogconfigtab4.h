// The "G-Sensor" page: one accelerometer register read or written at a time,
// the whole register map in a table, and the three axes polled while the
// page is visible.
#pragma once

#include "config_page.h"

class CDialogConfigTab4 : public CConfigPage {
  Q_OBJECT

 public:
  static constexpr int kRegisterSelector = 1013;
  static constexpr int kRegisterValue = 1001;
  static constexpr int kValueInput = 1004;
  static constexpr int kRegisterTable = 1044;

  CDialogConfigTab4(const kavrel::ui::PageContext& context, QWidget* parent);

  // Runs the refresh sequence the first time only; every call restarts the
  // axis polling with its longer first period.
  void StartRefresh() override;

 protected:
  // The acceleration read.
  void Poll() override;

 private:
  int SelectedRegister() const;
  int ReadSelectedRegister(kavrel::ui::Values& values) const;
  void WriteSelectedRegister();
  void ReadRegisterTable();
  bool FillRegisterTable();
  void AddTableRow(const QString& number, int row, const QString& value);
  void SetUpRegisterTable();
};
