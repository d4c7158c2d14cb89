/*
 * Builds the chooser from plain Win32 controls and runs the thread's message loop for it. Run
 * fetches each message and Dispatch offers it to HandleKey, then to the dialog keys, then to the
 * window, where HandleMessage turns clicks into Select or the install callback. Mouse, arrow keys
 * and SelectIndex all meet in Select, which alone changes the check marks and reports the change.
 * The check marks themselves hold the selection; no separate index is kept.
 */
#include "gui/win32/Form1.h"

#include "gui/win32/Resources.h"
#include "platform/win32/WideText.h"

namespace vorda::gui {
namespace {

constexpr const wchar_t* className = L"TForm1";
constexpr DWORD windowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr int clientWidth = 272;
constexpr int clientHeight = 124;
constexpr int firstItemId = 10;
constexpr int weiterButtonId = 20;

}  // namespace

TForm1::TForm1() {
  // The window class is registered once per process, and later forms reuse it.
  static bool registered = false;
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  if (!registered) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    windowClass.hIcon = ApplicationIcon();
    windowClass.lpszClassName = className;
    ::RegisterClassExW(&windowClass);
    registered = true;
  }
  // Grows the wanted client area to the outer size. The rectangle's left and top come back
  // negative, so the size is a difference: with 3-pixel side borders it runs from -3 to 275, which
  // is 278 wide.
  RECT outer{0, 0, clientWidth, clientHeight};
  ::AdjustWindowRectEx(&outer, windowStyle, FALSE, 0);
  // The cast to FormWindow* matters: with two base classes that part can lie at another address
  // than this, and a void pointer keeps no type to correct it by.
  window_ = ::CreateWindowExW(0, className, L"VORDA-Control V0.95Demo Installation", windowStyle,
                              CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                              outer.bottom - outer.top, nullptr, nullptr, instance,
                              static_cast<FormWindow*>(this));
  group_ = ::CreateWindowExW(0, L"BUTTON", L"Language / Sprache",
                             WS_CHILD | WS_VISIBLE | BS_GROUPBOX | WS_CLIPSIBLINGS, 16, 16, 241, 89,
                             window_, nullptr, instance, nullptr);
  const wchar_t* captions[2] = {L"English", L"Deutsch"};
  for (int i = 0; i < 2; ++i) {
    // BS_RADIOBUTTON is not the automatic kind: Windows leaves the check mark alone on a click, so
    // Select still finds the old selection and can tell a change. WS_GROUP here and on the install
    // button bounds the group. Item 0 holds the tab stop until Select moves it.
    DWORD style = WS_CHILD | WS_VISIBLE | BS_RADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0);
    items_[i] =
        ::CreateWindowExW(0, L"BUTTON", captions[i], style, 24, 36 + 32 * i, 110, 17, window_,
                          reinterpret_cast<HMENU>(INT_PTR{firstItemId + i}), instance, nullptr);
  }
  // A child of the form, in front of the right part of the group's box.
  weiterButton_ = ::CreateWindowExW(
      0, L"BUTTON", L"install", WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON, 144,
      37, 97, 49, window_, reinterpret_cast<HMENU>(INT_PTR{weiterButtonId}), instance, nullptr);
  ::SetWindowPos(weiterButton_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::EnableWindow(weiterButton_, FALSE);
  font_.ApplyTo(window_);
}

TForm1::~TForm1() = default;

LRESULT TForm1::HandleMessage(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(w) == BN_CLICKED) {
        int id = LOWORD(w);
        if ((id == firstItemId || id == firstItemId + 1) && !focusingQuietly_) {
          Select(id - firstItemId);
        }
        if (id == weiterButtonId && OnWeiterButtonClick) OnWeiterButtonClick();
      }
      return 0;
    case WM_CLOSE:
      // The message does not go on to DefWindowProcW, which would destroy the window; only the
      // loop is told to end.
      Terminate();
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window_, message, w, l);
}

int TForm1::SelectedIndex() const {
  for (int i = 0; i < 2; ++i) {
    if (::SendMessageW(items_[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return i;
  }
  return -1;
}

void TForm1::Select(int index) {
  if (index == SelectedIndex()) return;
  for (int i = 0; i < 2; ++i) {
    ::SendMessageW(items_[i], BM_SETCHECK, i == index ? BST_CHECKED : BST_UNCHECKED, 0);
    // Tab comes back into the group on the selected item, as in the platform's dialogs.
    LONG_PTR style = ::GetWindowLongPtrW(items_[i], GWL_STYLE);
    style = i == index ? (style | WS_TABSTOP) : (style & ~LONG_PTR{WS_TABSTOP});
    ::SetWindowLongPtrW(items_[i], GWL_STYLE, style);
  }
  if (OnRadioGroup1Click) OnRadioGroup1Click();
}

void TForm1::SelectIndex(int index) {
  Select(index);
  // The focus goes with a selection made for the user, so that the keys go on from it.
  if (index >= 0 && index < 2 && ::IsWindowVisible(window_)) FocusQuietly(items_[index]);
}

void TForm1::FocusQuietly(HWND control) {
  // The click notification is sent, not posted, so it arrives inside SetFocus while the flag is
  // still set.
  focusingQuietly_ = true;
  ::SetFocus(control);
  focusingQuietly_ = false;
}

bool TForm1::HandleKey(const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  HWND focus = ::GetFocus();
  const int focused = focus == items_[0] ? 0 : focus == items_[1] ? 1 : -1;
  switch (message.wParam) {
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT: {
      // The arrow keys select as they move, in both directions round the two items.
      if (focused < 0) return false;
      // With two items both directions lead to the other one: 1 - 0 = 1 and 1 - 1 = 0.
      const int next = 1 - focused;
      // The focus moves first and quietly, so the one report of the change comes from Select.
      FocusQuietly(items_[next]);
      Select(next);
      return true;
    }
    case VK_RETURN:
      // Enter presses the focused install button, as Space does.
      if (focus != weiterButton_ || !::IsWindowEnabled(weiterButton_)) return false;
      if (OnWeiterButtonClick) OnWeiterButtonClick();
      return true;
    default:
      return false;
  }
}

void TForm1::SetInstallButton(const std::string& caption, bool enabled) {
  ::SetWindowTextW(weiterButton_, win32::ToWide(caption).c_str());
  ::EnableWindow(weiterButton_, enabled ? TRUE : FALSE);
}

void TForm1::HideChooser() {
  ::ShowWindow(window_, SW_HIDE);
}

void TForm1::Terminate() {
  ::PostQuitMessage(0);
}

void TForm1::ShowCentred() {
  RECT outer{};
  ::GetWindowRect(window_, &outer);
  int width = outer.right - outer.left;
  int height = outer.bottom - outer.top;
  ::SetWindowPos(window_, nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ::ShowWindow(window_, SW_SHOW);
  ::UpdateWindow(window_);
  // A control has the keyboard focus from the start: the selected item, else the first.
  const int selected = SelectedIndex();
  // Quietly, because focusing an unchecked first item would otherwise count as choosing English.
  FocusQuietly(items_[selected < 0 ? 0 : selected]);
}

int TForm1::Run() {
  MSG message{};
  for (;;) {
    BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    // WM_QUIT gives 0 and carries the exit code, which is 0 after Terminate; a failed call gives
    // -1 and ends the loop with code 1.
    if (got == 0) return static_cast<int>(message.wParam);
    if (got < 0) return 1;
    Dispatch(message);
  }
}

void TForm1::Dispatch(MSG& message) {
  // Once the chooser is hidden its keys no longer apply, and messages go straight to the windows
  // they are meant for.
  if (::IsWindowVisible(window_)) {
    // Must come before IsDialogMessageW, which would take the arrow keys and Enter for itself.
    // That function also dispatches what it handles, so such a message must not be dispatched
    // again.
    if (HandleKey(message)) return;
    // Tab moves between the chooser's controls.
    if (::IsDialogMessageW(window_, &message)) return;
  }
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
}

}  // namespace vorda::gui
