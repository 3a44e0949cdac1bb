// SPDX-License-Identifier: MIT
// Kavrel_Utility on Windows.
#include <windows.h>

#include <commctrl.h>

#include "main_window.h"
#include "program_services.h"

// Wires window, services and logic together and runs the message loop. The window is declared
// first, so it is destroyed after the services and the logic built on it.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&classes);
  using namespace kavrel::ui;
  win32::MainWindow window(instance, {std::begin(kTabCaptions), std::end(kTabCaptions)});
  win32::ProgramServices services(window);
  MainWindowLogic logic(services.Get(), window);
  window.Attach(&logic);
  logic.Start();
  const int status = window.Run();
  // The window outlives logic, so its pointer is cleared before logic is destroyed.
  window.Attach(nullptr);
  return status;
}
