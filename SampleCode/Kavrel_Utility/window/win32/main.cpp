// SPDX-License-Identifier: MIT
// Kavrel_Utility on Windows.
#include <windows.h>

#include <commctrl.h>

#include "main_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&classes);
  kavrel::ui::win32::MainWindow window(instance, {{"Config 1", {}},
                                                 {"Config 2", {}},
                                                 {"Config 3", {}},
                                                 {"G-Sensor", {}},
                                                 {"Battery", {}},
                                                 {"PoE", {}},
                                                 {"System Event", {}}});
  return window.Run();
}
