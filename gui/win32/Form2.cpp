/*
 * Builds a topmost window from a memo, a progress bar, an optional picture and buttons added by
 * name, and shows it either modeless or modal. The size setters end in Arrange, which has
 * ArrangeStrips divide the current client area and moves the child windows to match. RunModal runs
 * its own message loop until modalResult_ is no longer 0; a button click, Enter on a focused
 * button or WM_CLOSE sets it. MeasureLine and DisplayLineCount measure text without changing what
 * is shown.
 */
#include "gui/win32/Form2.h"

#include <algorithm>

#include "platform/win32/WideText.h"

// After windows.h.
#include <commctrl.h>

namespace vorda::gui {
namespace {

using G = WindowGeometry;
using win32::ToUtf8;
using win32::ToWide;

constexpr const wchar_t* className = L"Tform2";
constexpr DWORD windowStyle = WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_CLIPCHILDREN;
constexpr DWORD windowExStyle = WS_EX_TOPMOST;
// WS_VISIBLE is left out because the hidden measuring memo shares this style; equal styles make
// both wrap text by the same rules.
constexpr DWORD memoStyle = WS_CHILD | ES_MULTILINE | ES_READONLY | ES_LEFT | ES_AUTOVSCROLL;
constexpr int outerWidth = 278;
constexpr int outerHeight = 120;
constexpr int firstButtonId = 100;

// Puts the break between lines only, so "a" and "b" give "a\r\nb" with no empty line at the end.
// The edit control needs the full CR LF pair to start a new line.
std::wstring JoinLines(const std::vector<std::string>& lines) {
  std::wstring text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += L"\r\n";
    text += ToWide(lines[i]);
  }
  return text;
}

RECT AsRect(const StripRect& strip) {
  return {strip.left, strip.top, strip.Right(), strip.Bottom()};
}

}  // namespace

Tform2::Tform2() {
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
  window_ = ::CreateWindowExW(windowExStyle, className, L"", windowStyle, CW_USEDEFAULT,
                              CW_USEDEFAULT, outerWidth, outerHeight, nullptr, nullptr, instance,
                              static_cast<FormWindow*>(this));
  memo_ = ::CreateWindowExW(0, L"EDIT", L"", memoStyle | WS_VISIBLE, 0, 0, 10, 10, window_, nullptr,
                            instance, nullptr);
  measuringMemo_ = ::CreateWindowExW(0, L"EDIT", L"", memoStyle, 0, 0, 10, 10, window_, nullptr,
                                     instance, nullptr);
  // Starts without WS_VISIBLE; Arrange shows it once its strip has a height above 0.
  progressBar_ = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD, 0, 0, 10, 10, window_,
                                   nullptr, instance, nullptr);
  ::SendMessageW(progressBar_, PBM_SETRANGE32, 0, 100);
  font_.ApplyTo(window_);
  Arrange();
}

Tform2::~Tform2() = default;

LRESULT Tform2::HandleMessage(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_SIZE:
      Arrange();
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    // Windows sends this message, not WM_CTLCOLOREDIT, for a read-only edit control. The text
    // background and the returned brush must agree, or the text would stand on patches of another
    // colour. The brush belongs to the system and must not be deleted.
    case WM_CTLCOLORSTATIC: {
      // The read-only memo takes the window's own background.
      HDC dc = reinterpret_cast<HDC>(w);
      ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_COMMAND:
      if (HIWORD(w) == BN_CLICKED) {
        // The button is found by its window handle, since ids can repeat after FreeButton. A click
        // counts only while RunModal is running.
        for (const Button& button : buttons_) {
          if (button.window == reinterpret_cast<HWND>(l) && modal_) modalResult_ = button.result;
        }
      }
      return 0;
    case WM_CLOSE:
      // No close box, but Alt+F4 and the task list still ask: a dialog ends with Cancel.
      if (modal_) {
        // Ends RunModal's loop at its next check, so the window is hidden and the other windows
        // are enabled again there, not here.
        modalResult_ = idCancel;
      } else {
        Hide();
      }
      return 0;
    case WM_SETCURSOR:
      if (waitCursor_ && LOWORD(l) == HTCLIENT) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        // TRUE stops further handling; DefWindowProcW would put the class's arrow cursor back.
        return TRUE;
      }
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window_, message, w, l);
}

// The strips are worked out afresh from the client area at each call, so there is no stored layout
// to keep in step.
WindowStrips Tform2::Strips() const {
  RECT client{};
  ::GetClientRect(window_, &client);
  return ArrangeStrips(client.right, client.bottom, picPanelWidth_, progressBarHeight_);
}

RECT Tform2::BottomPanelRect() const {
  return AsRect(Strips().bottomPanel);
}

RECT Tform2::MemoRect() const {
  return AsRect(Strips().memo);
}

void Tform2::Arrange() {
  // Covers a WM_SIZE that comes while the constructor has not yet made the child windows.
  if (memo_ == nullptr) return;
  const WindowStrips strips = Strips();
  auto place = [](HWND window, const StripRect& rect) {
    ::MoveWindow(window, rect.left, rect.top, rect.width, rect.height, TRUE);
  };
  place(memo_, strips.memo);
  place(progressBar_, strips.progressBar);
  ::ShowWindow(progressBar_, progressBarHeight_ > 0 ? SW_SHOWNA : SW_HIDE);
  // Buttons keep their place in the row and move with BottomPanel.
  for (const Button& button : buttons_) {
    // GetWindowRect answers in screen coordinates, while MoveWindow wants the parent's client
    // coordinates for a child. Only the left edge is kept from the old place; the top follows the
    // panel.
    RECT now{};
    ::GetWindowRect(button.window, &now);
    ::MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&now), 2);
    ::MoveWindow(button.window, now.left, strips.bottomPanel.top + G::buttonTop, G::buttonWidth,
                 G::buttonHeight, TRUE);
  }
  ::InvalidateRect(window_, nullptr, TRUE);
}

void Tform2::Paint() {
  PAINTSTRUCT paint{};
  // BeginPaint is needed even without a picture: it marks the area as painted, and without it
  // Windows would keep sending WM_PAINT.
  HDC dc = ::BeginPaint(window_, &paint);
  if (picture_ != nullptr) picture_->DrawTransparentCentred(dc, AsRect(Strips().picPanel));
  ::EndPaint(window_, &paint);
}

TextMetrics::Size Tform2::MeasureLine(const std::string& line) const {
  // A label with no text still takes the height of one line.
  std::wstring text = line.empty() ? std::wstring(L" ") : ToWide(line);
  HDC dc = ::GetDC(window_);
  // A fresh device context has its own default font, so the window's font is selected for
  // measuring and the old one put back before release. DT_CALCRECT only fills in bounds and draws
  // nothing.
  HGDIOBJ old = ::SelectObject(dc, font_.Get());
  RECT bounds{};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &bounds,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS);
  ::SelectObject(dc, old);
  ::ReleaseDC(window_, dc);
  return {static_cast<int>(bounds.right - bounds.left),
          static_cast<int>(bounds.bottom - bounds.top)};
}

// Lets the hidden memo wrap the text at the given width and asks it for the number of lines: text
// that wraps twice gives 3. The width is raised to at least 1, and empty text counts as one line.
int Tform2::DisplayLineCount(const std::string& line, int width) const {
  ::SetWindowPos(measuringMemo_, nullptr, 0, 0, std::max(1, width), 1000,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  ::SetWindowTextW(measuringMemo_, ToWide(line).c_str());
  return std::max(1, static_cast<int>(::SendMessageW(measuringMemo_, EM_GETLINECOUNT, 0, 0)));
}

void Tform2::SetClientSize(int width, int height) {
  RECT outer{0, 0, width, height};
  ::AdjustWindowRectEx(&outer, windowStyle, FALSE, windowExStyle);
  ::SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  // WM_SIZE comes only when the size really changes; this call lays the children out in the other
  // case too.
  Arrange();
}

int Tform2::ClientWidth() const {
  RECT client{};
  ::GetClientRect(window_, &client);
  return client.right;
}

int Tform2::ClientHeight() const {
  RECT client{};
  ::GetClientRect(window_, &client);
  return client.bottom;
}

void Tform2::SetPicPanelWidth(int width) {
  picPanelWidth_ = width;
  Arrange();
}

void Tform2::SetProgressBarHeight(int height) {
  progressBarHeight_ = height;
  Arrange();
}

void Tform2::SetCaption(const std::string& caption) {
  ::SetWindowTextW(window_, ToWide(caption).c_str());
}

std::string Tform2::Caption() const {
  // Room for 255 characters and the closing null; a longer caption comes back cut.
  wchar_t text[256] = {};
  ::GetWindowTextW(window_, text, 256);
  return ToUtf8(text);
}

void Tform2::SetPicture(const std::string& name) {
  if (name.empty()) {
    picture_.reset();
  } else {
    // The new bitmap is built before the assignment releases the old one.
    picture_ = std::make_unique<Bitmap>(name);
  }
  ::InvalidateRect(window_, nullptr, TRUE);
}

void Tform2::SetMemoLines(const std::vector<std::string>& lines) {
  memoLines_ = lines;
  ::SetWindowTextW(memo_, JoinLines(lines).c_str());
}

int Tform2::MemoDisplayLines() const {
  // An edit control reports one line even when it is empty, so the stored lines are needed to tell
  // no text from a single line.
  if (memoLines_.empty()) return 0;
  return static_cast<int>(::SendMessageW(memo_, EM_GETLINECOUNT, 0, 0));
}

// placement.top counts from the top of the bottom panel: a panel at 80 and a top of 5 put the
// button at 85. The font is set here because the constructor applied it before this button
// existed.
void Tform2::AddButton(const ButtonPlacement& placement) {
  RECT bottom = BottomPanelRect();
  auto id = static_cast<INT_PTR>(firstButtonId + buttons_.size());
  HWND button =
      ::CreateWindowExW(0, L"BUTTON", ToWide(placement.caption).c_str(),
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, placement.left,
                        bottom.top + placement.top, placement.width, placement.height, window_,
                        reinterpret_cast<HMENU>(id), ::GetModuleHandleW(nullptr), nullptr);
  ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
  buttons_.push_back({placement.name, button, placement.result});
}

// Returns the first button of that name, or null when there is none.
HWND Tform2::FindButton(const std::string& name) const {
  for (const Button& button : buttons_) {
    if (button.name == name) return button.window;
  }
  return nullptr;
}

void Tform2::FreeButton(const std::string& name) {
  auto found = std::find_if(buttons_.begin(), buttons_.end(),
                            [&](const Button& button) { return button.name == name; });
  if (found == buttons_.end()) return;
  ::DestroyWindow(found->window);
  // Erased only after DestroyWindow, because the handle is read from this entry.
  buttons_.erase(found);
}

// Values outside the bar's range are pulled to its ends: 130 becomes 100 and -5 becomes 0.
void Tform2::SetProgress(int percent) {
  ::SendMessageW(progressBar_, PBM_SETPOS, static_cast<WPARAM>(std::clamp(percent, 0, 100)), 0);
}

int Tform2::Progress() const {
  return static_cast<int>(::SendMessageW(progressBar_, PBM_GETPOS, 0, 0));
}

bool Tform2::IsShowing() const {
  return ::IsWindowVisible(window_) != 0;
}

void Tform2::CentreOnScreen() {
  RECT outer{};
  ::GetWindowRect(window_, &outer);
  int width = outer.right - outer.left;
  int height = outer.bottom - outer.top;
  int left = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  int top = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  ::SetWindowPos(window_, HWND_TOPMOST, left, top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

// Returns at once, unlike RunModal. UpdateWindow has the window paint itself without waiting for
// the caller to fetch messages.
void Tform2::ShowModeless() {
  ::ShowWindow(window_, SW_SHOW);
  ::UpdateWindow(window_);
}

void Tform2::Hide() {
  ::ShowWindow(window_, SW_HIDE);
}

int Tform2::FocusedButton() const {
  HWND focus = ::GetFocus();
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i].window == focus) return static_cast<int>(i);
  }
  return -1;
}

// True means the key is used up and RunModal does not dispatch it. Keys for windows outside this
// one and its children are left alone.
bool Tform2::HandleKey(const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  if (message.hwnd != window_ && !::IsChild(window_, message.hwnd)) return false;
  switch (message.wParam) {
    case VK_RETURN: {
      int focused = FocusedButton();
      // Without a focused button, Enter is swallowed and the dialog stays open.
      if (focused >= 0) modalResult_ = buttons_[static_cast<std::size_t>(focused)].result;
      return true;
    }
    case VK_TAB: {
      if (buttons_.empty()) return true;
      int count = static_cast<int>(buttons_.size());
      int focused = FocusedButton();
      bool back = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
      // Going back adds count - 1 so the sum never turns negative. With three buttons, Shift+Tab
      // from 0 gives (0 + 2) % 3 = 2 and Tab from 2 gives (2 + 1) % 3 = 0. With no button focused,
      // the first is taken.
      int next = focused < 0 ? 0 : (focused + (back ? count - 1 : 1)) % count;
      ::SetFocus(buttons_[static_cast<std::size_t>(next)].window);
      return true;
    }
    case VK_ESCAPE:
      return true;  // no button is the cancel button
    default:
      return false;
  }
}

namespace {

// Remembers just the windows DisableOthers disabled, so that one already disabled before the
// dialog stays so afterwards.
struct DisabledWindows {
  HWND keep;
  std::vector<HWND> windows;
};

BOOL CALLBACK DisableOthers(HWND window, LPARAM data) {
  auto* state = reinterpret_cast<DisabledWindows*>(data);
  if (window != state->keep && ::IsWindowVisible(window) && ::IsWindowEnabled(window)) {
    ::EnableWindow(window, FALSE);
    state->windows.push_back(window);
  }
  // TRUE keeps the enumeration going to the thread's next window.
  return TRUE;
}

}  // namespace

int Tform2::RunModal(const std::string& focused) {
  DisabledWindows disabled{window_, {}};
  ::EnumThreadWindows(::GetCurrentThreadId(), DisableOthers, reinterpret_cast<LPARAM>(&disabled));
  ::ShowWindow(window_, SW_SHOW);
  ::SetForegroundWindow(window_);
  // An unknown name gives null, and the focus then goes to the window itself.
  HWND button = FindButton(focused);
  ::SetFocus(button != nullptr ? button : window_);
  modal_ = true;
  // 0 stands for "still open", so a button meant to close the dialog needs a result other than 0.
  modalResult_ = 0;
  while (modalResult_ == 0) {
    MSG message{};
    BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    // 0 means WM_QUIT, which this loop has now taken from the queue, and -1 means a failed call.
    // Both end the dialog as cancelled.
    if (got <= 0) {
      // The application is ending: hand the quit on to the outer loop.
      if (got == 0) ::PostQuitMessage(static_cast<int>(message.wParam));
      modalResult_ = idCancel;
      break;
    }
    if (HandleKey(message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  modal_ = false;
  // The other windows are enabled before this one is hidden; otherwise Windows would find none of
  // them fit to activate and could bring another program to the front.
  for (HWND window : disabled.windows) ::EnableWindow(window, TRUE);
  Hide();
  return modalResult_;
}

}  // namespace vorda::gui
