// The window of a form: the form is handed to CreateWindowExW as its creation parameter,
// kept in the window's user data, and every message of the window goes to the form's
// HandleMessage; messages before that and after the form let go of the window go to the
// default procedure. The window goes with the form.
#pragma once

#include "platform/win32/WindowsApi.h"

namespace vorda::gui {

class FormWindow {
 public:
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;
  virtual ~FormWindow();

  HWND Handle() const { return window_; }

 protected:
  FormWindow() = default;

  // The procedure to register the form's window class with.
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
  virtual LRESULT HandleMessage(UINT message, WPARAM w, LPARAM l) = 0;

  HWND window_ = nullptr;
};

}  // namespace vorda::gui
