// The Win32 windows under Wine: the message window's layout and keys, the progress
// display, the chooser, the pictures, the cursor and the folder browser. Dialogs are
// driven from a thread timer, which fires inside the modal loop; a safety limit turns a
// dialog that never ends into a failure. Screenshots go to the build's screenshots folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "app/Language.h"
#include "dialog/Dialog.h"
#include "gui/win32/Form1.h"
#include "gui/win32/Form2.h"
#include "gui/win32/Resources.h"
#include "gui/win32/Win32UserInterface.h"
#include "platform/win32/ComApartment.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"
#include "tests/support/MessageWindowCases.h"

// After windows.h.
#include <commctrl.h>

namespace vorda {
namespace {

using gui::Tform2;

// Saves what the screen shows of a window as a 24-bit BMP (the test script turns them into
// PNG files).
void SaveScreenshot(HWND window, const std::string& name) {
  std::filesystem::create_directories(VORDA_SCREENSHOT_DIR);
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  // Screen coordinates of the whole window, title bar and frame included. The pixels are copied
  // from the screen, so another window lying on top would be in the picture too.
  RECT outer{};
  ::GetWindowRect(window, &outer);
  int width = outer.right - outer.left;
  int height = outer.bottom - outer.top;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A positive height makes the bitmap run from the bottom row up, which is also the row order of
  // a BMP file, so the bits can be written out unchanged.
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // The previous object is kept to be selected back at the end, since a bitmap must not be deleted
  // while it is selected into a device context.
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, width, height, screen, outer.left, outer.top, SRCCOPY);
  ::GdiFlush();
  // GDI may batch its drawing, so the flush has to come before the bits are read directly. Rows
  // are padded to a multiple of four bytes: 286 pixels need 858 bytes and take up 860.
  auto rowBytes = static_cast<std::uint32_t>((width * 3 + 3) & ~3);
  std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  // The pixels follow the two headers directly, as 24-bit images need no colour table: 14 + 40 =
  // 54.
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + imageBytes;
  std::ofstream out(std::filesystem::path(VORDA_SCREENSHOT_DIR) / (name + ".bmp"),
                    std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
  out.write(static_cast<const char*>(bits), imageBytes);
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
}

// Runs steps, one per timer tick, while a dialog of this thread shows; counts the dialogs.
class DialogScript {
 public:
  using Step = std::function<void(Tform2&)>;

  // The timer belongs to no window, so any message loop of this thread dispatches it, including
  // the modal one inside MessageDialog. The callback gets no pointer of its own and finds the
  // script through current_, which is therefore set before the timer starts. Just one script can
  // be active at a time.
  DialogScript(Tform2& form, std::vector<Step> steps) : form_(form), steps_(std::move(steps)) {
    current_ = this;
    timer_ = ::SetTimer(nullptr, 0, 30, Tick);
  }
  ~DialogScript() {
    ::KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  // Says that each step has been started, since next_ moves on before a step runs.
  bool Finished() const { return next_ == steps_.size(); }
  int DialogsSeen() const { return dialogsSeen_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    DialogScript* script = current_;
    // Outside a dialog no step runs and no time is counted. Clearing inDialog_ makes the next
    // dialog count as a new one.
    if (script == nullptr || !script->form_.RunningModal()) {
      if (script != nullptr) script->inDialog_ = false;
      return;
    }
    if (!script->inDialog_) {
      script->inDialog_ = true;
      ++script->dialogsSeen_;
    }
    // Ticks are counted over all dialogs of one script. At 30 ms each, 300 of them are 9 seconds
    // at the least; from then on each tick asks the dialog to close until it does.
    if (++script->ticks_ > 300) {  // about ten seconds: give up, end the dialog
      ADD_FAILURE() << "the dialog did not end";
      ::PostMessageW(script->form_.Handle(), WM_CLOSE, 0, 0);
      return;
    }
    // The index moves on before the step is called, so a tick that arrives while the step is
    // itself handling messages does not start the same step again.
    if (script->next_ < script->steps_.size()) script->steps_[script->next_++](script->form_);
  }

  // Shared by all scripts because Tick is static; null while none exists, which Tick checks.
  static inline DialogScript* current_ = nullptr;
  Tform2& form_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  UINT_PTR timer_ = 0;
  int dialogsSeen_ = 0;
  int ticks_ = 0;
  bool inDialog_ = false;
};

// A key as the keyboard delivers it to the focused control.
void PressKey(WPARAM key) {
  // The messages are posted, not sent, so that they pass through the running message loop, where
  // keys such as Tab are turned into focus changes. Both go to the control focused at this moment,
  // even if the key down moves the focus. The flags of the key up say that the key was down before
  // and is now released.
  HWND focus = ::GetFocus();
  ::PostMessageW(focus, WM_KEYDOWN, key, 1);
  ::PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
}

using Seen = testing::LayoutSeen;

// Holds up to 511 characters; a longer text comes back cut off.
std::string TextOf(HWND window) {
  wchar_t text[512] = {};
  ::GetWindowTextW(window, text, 512);
  return win32::ToUtf8(text);
}

// Fills the same record as on the other toolkit, so one table of expectations serves both. It has
// to run while the dialog is up, because the buttons are gone and the memo is empty afterwards.
Seen Look(Tform2& form) {
  Seen seen;
  seen.caption = form.Caption();
  seen.clientWidth = form.ClientWidth();
  seen.clientHeight = form.ClientHeight();
  seen.picPanelWidth = form.PicPanelWidth();
  seen.picture = form.HasPicture();
  // IsWindowVisible also takes the parents into account, so this would be false for any bar in a
  // hidden window.
  seen.progressBarShown = ::IsWindowVisible(form.ProgressBar1()) != 0;
  seen.memoLines = form.MemoLines();
  seen.displayLines = form.MemoDisplayLines();
  RECT memo = form.MemoRect();
  seen.memoHeight = memo.bottom - memo.top;
  RECT bottom = form.BottomPanelRect();
  for (int k = 1; k <= 5; ++k) {
    HWND button = form.FindButton("but" + std::to_string(k));
    if (button == nullptr) continue;
    seen.buttonNames.push_back("but" + std::to_string(k));
    seen.buttonCaptions.push_back(TextOf(button));
    // The button's rectangle comes in screen coordinates and is mapped to the form's client area,
    // so that its left edge and its distance from the panel's top can be compared with the layout.
    RECT place{};
    ::GetWindowRect(button, &place);
    ::MapWindowPoints(nullptr, form.Handle(), reinterpret_cast<POINT*>(&place), 2);
    seen.buttonLefts.push_back(place.left);
    seen.buttonSizesRight = seen.buttonSizesRight && place.right - place.left == 70 &&
                            place.bottom - place.top == 21 && place.top - bottom.top == 5;
  }
  // Without the null test, no focus and no but1 would compare equal and count as focused.
  seen.focusOnFirstButton = ::GetFocus() != nullptr && ::GetFocus() == form.FindButton("but1");
  return seen;
}

// The returned function refers to the form and must not outlive it.
testing::MeasureWidth Measure(Tform2& form) {
  return [&form](const std::string& line) { return form.MeasureLine(line).width; };
}

class Win32WindowsTest : public ::testing::Test {
 protected:
  int LineHeight() { return form.MeasureLine("Xg").height; }

  // Declared first, so COM is entered before the windows are built and left after they are
  // destroyed. The form likewise comes before ui, which is built on it.
  win32::ComApartment com;
  Tform2 form;
  gui::Win32UserInterface ui{form};
};

TEST_F(Win32WindowsTest, MessageWindowSizesItselfToTheTextAndLaysOutTheButtonRow) {
  for (const testing::LayoutCase& c : testing::MessageLayoutCases()) {
    SCOPED_TRACE(c.name);
    ui.SetYesCaption(c.yesCaption);
    const std::string text = testing::LayoutText(c, Measure(form));
    Seen seen;
    // Capturing by reference works because the steps run inside MessageDialog, while these locals
    // still exist. The look comes first and Enter last, since Enter ends the dialog.
    std::vector<DialogScript::Step> steps = {[&](Tform2& f) { seen = Look(f); }};
    if (!c.screenshot.empty()) {
      steps.push_back([&](Tform2& f) { SaveScreenshot(f.Handle(), c.screenshot); });
    }
    steps.push_back([](Tform2&) { PressKey(VK_RETURN); });
    DialogScript script(form, steps);
    ui.MessageDialog(text, c.kind, c.buttons, c.language);
    // If the steps had not all run, the layout check below would compare values that were never
    // filled in.
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(script.DialogsSeen(), 1);
    testing::ExpectLayout(c, text, seen, Measure(form), LineHeight());

    // Afterwards the buttons are freed, the memo is empty and the window hidden.
    EXPECT_EQ(form.FindButton("but1"), nullptr);
    EXPECT_TRUE(form.MemoLines().empty());
    EXPECT_FALSE(::IsWindowVisible(form.Handle()));
  }
}

// A value outside the four enumerators gives 0.
WPARAM VirtualKey(testing::DialogKey key) {
  switch (key) {
    case testing::DialogKey::Enter:
      return VK_RETURN;
    case testing::DialogKey::Tab:
      return VK_TAB;
    case testing::DialogKey::Escape:
      return VK_ESCAPE;
    case testing::DialogKey::Space:
      return VK_SPACE;
  }
  return 0;
}

// A step of the shared keyboard table on Win32's own messages.
DialogScript::Step OnWin32(const testing::KeyStep& step) {
  using Action = testing::KeyStep::Action;
  // Key and button names are copied into the lambdas, which run later from the timer. Closing and
  // clicking are posted, so the step has returned before the dialog handles them and ends.
  switch (step.action) {
    case Action::Press:
      return [key = VirtualKey(step.key)](Tform2&) { PressKey(key); };
    case Action::ExpectFocusOn:
      return
          [name = step.button](Tform2& f) { EXPECT_EQ(::GetFocus(), f.FindButton(name)) << name; };
    case Action::ExpectStillShowing:
      return [](Tform2& f) {
        EXPECT_TRUE(::IsWindowVisible(f.Handle()));
        EXPECT_TRUE(f.RunningModal());
      };
    case Action::Close:
      return [](Tform2& f) { ::PostMessageW(f.Handle(), WM_CLOSE, 0, 0); };
    case Action::Click:
      return
          [name = step.button](Tform2& f) { ::PostMessageW(f.FindButton(name), BM_CLICK, 0, 0); };
  }
  // An empty function for a value outside the enumerators; calling it would throw.
  return {};
}

TEST_F(Win32WindowsTest, KeysAndClosingEndTheDialog) {
  for (const testing::KeyCase& c : testing::MessageKeyCases()) {
    SCOPED_TRACE(c.name);
    std::vector<DialogScript::Step> steps;
    for (const testing::KeyStep& step : c.steps) steps.push_back(OnWin32(step));
    // Created before the dialog and destroyed at the end of each case, which stops its timer
    // before the next script takes over current_.
    DialogScript script(form, steps);
    EXPECT_EQ(ui.MessageDialog("Question?", dkConfirmation, c.buttons, 'g'), c.result);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(script.DialogsSeen(), 1);
  }
}

TEST_F(Win32WindowsTest, ProgressDisplayDoesNotBlockAndAMessageTakesItOver) {
  ui.ShowProgress("Dateien werden kopiert...", 0, 'g', ProgressKind::Copying);
  EXPECT_TRUE(::IsWindowVisible(form.Handle()));
  EXPECT_EQ(form.Caption(), "Kopieren");
  EXPECT_TRUE(form.HasPicture());
  EXPECT_TRUE(::IsWindowVisible(form.ProgressBar1()));
  EXPECT_EQ(form.MemoLines(), (std::vector<std::string>{"", "Dateien werden kopiert..."}));
  ui.SetProgress(50);
  // Lets the window handle its pending messages while no modal loop is running.
  ui.ProcessMessages();
  EXPECT_EQ(form.Progress(), 50);
  SaveScreenshot(form.Handle(), "progress");

  // The progress window is deliberately still showing here, so the message has to take over the
  // same form. Enter answers No on this yes/no dialog.
  DialogScript script(form, {[](Tform2&) { PressKey(VK_RETURN); }});
  EXPECT_EQ(ui.MessageDialog("Frage?", dkConfirmation, dbYes | dbNo, 'g'), idNo);
  EXPECT_FALSE(::IsWindowVisible(form.Handle())) << "the progress display is not restored";

  // Showing progress again after the takeover has to work, with the caption following both the
  // language and the kind.
  ui.ShowProgress("Copying files...", 25, 'e', ProgressKind::Copying);
  EXPECT_EQ(form.Caption(), "copy");
  ui.HideProgress();
  ui.ShowProgress("Dateien werden entfernt...", 25, 'g', ProgressKind::Removing);
  EXPECT_EQ(form.Caption(), "Entfernen");
  ui.HideProgress();
  EXPECT_FALSE(::IsWindowVisible(form.Handle()));
  EXPECT_TRUE(form.MemoLines().empty());
}

TEST_F(Win32WindowsTest, WindowStylesAndFont) {
  auto style = static_cast<DWORD>(::GetWindowLongPtrW(form.Handle(), GWL_STYLE));
  auto exStyle = static_cast<DWORD>(::GetWindowLongPtrW(form.Handle(), GWL_EXSTYLE));
  // WS_CAPTION is made of two bits, one of them WS_BORDER, so a plain non-zero test would also
  // accept a window with a border and no title.
  EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  EXPECT_EQ(style & WS_SYSMENU, 0u) << "caption only: no system menu, no close box";
  EXPECT_NE(style & WS_THICKFRAME, 0u);
  EXPECT_NE(exStyle & WS_EX_TOPMOST, 0u);

  gui::TForm1 chooser;
  auto chooserStyle = static_cast<DWORD>(::GetWindowLongPtrW(chooser.Handle(), GWL_STYLE));
  EXPECT_NE(chooserStyle & WS_SYSMENU, 0u);
  // A fixed-size window: none of the three bits may be set.
  EXPECT_EQ(chooserStyle & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
  RECT client{};
  ::GetClientRect(chooser.Handle(), &client);
  // The client area is compared, not the outer size, which would depend on the theme's frame and
  // title bar.
  EXPECT_EQ(client.right, 272);
  EXPECT_EQ(client.bottom, 124);
  EXPECT_EQ(TextOf(chooser.Handle()), "VORDA-Control V0.95Demo Installation");

  // One control from each window stands for its font.
  for (HWND window : {form.Memo1(), chooser.weiterButton()}) {
    auto font = reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
    LOGFONTW logFont{};
    // Asserted because the checks below would otherwise read a structure still filled with zeros.
    ASSERT_NE(::GetObjectW(font, sizeof logFont, &logFont), 0);
    EXPECT_EQ(std::wstring(logFont.lfFaceName), L"MS Sans Serif");
    // A negative height gives the size of the characters without the leading. Eight points at 96
    // dots per inch are 8 * 96 / 72 = 10.67, rounded to 11.
    EXPECT_EQ(logFont.lfHeight, -11);
  }
  // The memo: no border, no scroll bars, read-only, wrapping, not a tab stop.
  auto memoStyle = static_cast<DWORD>(::GetWindowLongPtrW(form.Memo1(), GWL_STYLE));
  // A multi-line edit control wraps its lines when it has neither horizontal scrolling style, so
  // the absence of these bits is what makes the memo wrap.
  EXPECT_EQ(memoStyle & (WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | ES_AUTOHSCROLL), 0u);
  EXPECT_NE(memoStyle & ES_READONLY, 0u);
  EXPECT_NE(memoStyle & ES_MULTILINE, 0u);
}

TEST_F(Win32WindowsTest, EachPictureLoadsByNameAndTheIconToo) {
  for (const char* name : {"WARNING", "ERROR", "INFORMATION", "CONFIRMATION", "DISK"}) {
    SCOPED_TRACE(name);
    gui::Bitmap bitmap(name);
    EXPECT_NE(bitmap.Get(), nullptr);
    EXPECT_EQ(bitmap.Width(), 32);
    EXPECT_EQ(bitmap.Height(), 32);
  }
  // A name that matches no picture yields a null handle, not an exception.
  EXPECT_EQ(gui::Bitmap("NOSUCHPICTURE").Get(), nullptr);
  EXPECT_NE(gui::ApplicationIcon(), nullptr);
}

TEST_F(Win32WindowsTest, HourglassOverTheWindows) {
  ui.ShowProgress("Dateien werden kopiert...", 0, 'g', ProgressKind::Copying);
  // Windows asks a window for its cursor when the mouse moves over it. The test has no real mouse
  // there, so it sends that message itself; sending waits for the handler, and the cursor can be
  // read right after.
  ui.SetCursor(CursorShape::Hourglass);
  ::SendMessageW(form.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(form.Handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_WAIT));
  ui.SetCursor(CursorShape::Default);
  ::SendMessageW(form.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(form.Handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_ARROW));
  ui.HideProgress();
}

// The chooser with the real windows and the shared logic.
TEST_F(Win32WindowsTest, ChooserSwitchesEnglishToGermanAfterTheApology) {
  gui::TForm1 chooser;
  Language language(chooser, ui);
  // Connects the window to the shared logic; without it a click would select an item and nothing
  // more would happen.
  chooser.OnRadioGroup1Click = [&] { language.RadioGroup1Click(); };
  chooser.ShowCentred();
  // Before a language is chosen the button is labelled in English and disabled.
  EXPECT_EQ(TextOf(chooser.weiterButton()), "install");
  EXPECT_FALSE(::IsWindowEnabled(chooser.weiterButton()));
  SaveScreenshot(chooser.Handle(), "chooser");

  std::string caption;
  std::vector<std::string> buttons;
  // Runs while the click sent below is still being handled: that call returns only after the
  // apology has been answered, so the captured values are complete when they are checked.
  DialogScript script(form, {[&](Tform2& f) {
                               caption = f.Caption();
                               buttons.push_back(TextOf(f.FindButton("but1")));
                               SaveScreenshot(f.Handle(), "apology");
                             },
                             [](Tform2&) { PressKey(VK_RETURN); }});
  ::SendMessageW(chooser.Item(0), BM_CLICK, 0, 0);
  EXPECT_EQ(script.DialogsSeen(), 1);
  EXPECT_EQ(caption, "confirmation");
  EXPECT_EQ(buttons, std::vector<std::string>{"ok"});
  // Item 0, English, was clicked, yet the selection ends on item 1 and the button is labelled in
  // German and enabled.
  EXPECT_EQ(chooser.SelectedIndex(), 1);
  EXPECT_EQ(language.ChosenLanguage(), 'g');
  EXPECT_EQ(TextOf(chooser.weiterButton()), "Installieren");
  EXPECT_TRUE(::IsWindowEnabled(chooser.weiterButton()));

  // German again, and the item already selected: no message.
  ::SendMessageW(chooser.Item(1), BM_CLICK, 0, 0);
  // The same script is still active, so a second message would have raised the count to 2.
  EXPECT_EQ(script.DialogsSeen(), 1);
}

// The chooser from the keyboard alone: key events through the chooser's own loop.
TEST_F(Win32WindowsTest, ChooserAnswersTheKeyboard) {
  gui::TForm1 chooser;
  Language language(chooser, ui);
  chooser.OnRadioGroup1Click = [&] { language.RadioGroup1Click(); };
  chooser.OnWeiterButtonClick = [&] { language.weiterButtonClick(); };
  TLanguageCode installed = 0;
  language.SetInstallHook([&](TLanguageCode chosen) { installed = chosen; });
  // Sends everything queued through the chooser's own Dispatch, so its keyboard handling takes
  // part, and returns once the queue is empty instead of waiting.
  auto pump = [&] {
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) chooser.Dispatch(message);
  };
  // Both halves of the key press have been handled when this returns, so the checks can follow
  // directly.
  auto press = [&](WPARAM key) {
    PressKey(key);
    pump();
  };
  auto focusIs = [&](HWND control) { return ::GetFocus() == control; };
  chooser.ShowCentred();
  pump();
  EXPECT_TRUE(focusIs(chooser.Item(0))) << "focus on " << ::GetFocus();
  // The focus rests on the first item without selecting it; -1 means no choice yet.
  EXPECT_EQ(chooser.SelectedIndex(), -1);

  // Started before the first key, so that it can also show that choosing German brings up no
  // message.
  DialogScript apology(form, {[](Tform2&) { PressKey(VK_RETURN); }});
  press(VK_DOWN);
  EXPECT_EQ(chooser.SelectedIndex(), 1) << "Down selects Deutsch";
  EXPECT_TRUE(focusIs(chooser.Item(1)));
  EXPECT_TRUE(::IsWindowEnabled(chooser.weiterButton()));
  EXPECT_EQ(apology.DialogsSeen(), 0);

  // This press blocks inside pump until the script's Enter has answered the apology. The selection
  // is then back on German, and the focus must have followed it there.
  press(VK_UP);
  EXPECT_EQ(apology.DialogsSeen(), 1) << "Up selects English, which apologises";
  EXPECT_EQ(chooser.SelectedIndex(), 1);
  EXPECT_TRUE(focusIs(chooser.Item(1))) << "the focus goes with the selection";

  press(VK_TAB);
  EXPECT_TRUE(focusIs(chooser.weiterButton()));
  // The button has the focus from the Tab before, so Enter runs the click handler and through it
  // the install hook.
  press(VK_RETURN);
  EXPECT_EQ(installed, 'g') << "Enter presses the focused install button";
}

TEST_F(Win32WindowsTest, InstallButtonHandsOverAndEnds) {
  gui::TForm1 chooser;
  Language language(chooser, ui);
  chooser.OnRadioGroup1Click = [&] { language.RadioGroup1Click(); };
  chooser.OnWeiterButtonClick = [&] { language.weiterButtonClick(); };
  TLanguageCode installed = 0;
  // The chooser must already be hidden when the hook is called.
  language.SetInstallHook([&](TLanguageCode chosen) {
    installed = chosen;
    EXPECT_FALSE(::IsWindowVisible(chooser.Handle()));
  });
  // German is selected by a sent message, so the button is enabled before its own click is queued.
  // That click is posted, because it has to be handled inside Run, whose loop it ends.
  chooser.ShowCentred();
  ::SendMessageW(chooser.Item(1), BM_CLICK, 0, 0);
  ::PostMessageW(chooser.weiterButton(), BM_CLICK, 0, 0);
  EXPECT_EQ(chooser.Run(), 0) << "the loop ends after the installation";
  EXPECT_EQ(installed, 'g');
}

// The shell's folder browser: its instruction, a choice and a cancel.
struct BrowserState {
  // Filled in by the timer callback while the browser is open and read by the test after it has
  // closed.
  std::string instruction;
  bool choose = false;
  bool done = false;
};

BOOL CALLBACK FindInstruction(HWND child, LPARAM data) {
  auto* state = reinterpret_cast<BrowserState*>(data);
  wchar_t className[64] = {};
  ::GetClassNameW(child, className, 64);
  std::string text = TextOf(child);
  // The control class is checked too, because a button or the window's title could contain the
  // same word. If several labels match, the last one is kept.
  if (std::wstring(className) == L"Static" && text.find("Install") != std::string::npos) {
    state->instruction = text;
  }
  // TRUE continues the enumeration with the next child.
  return TRUE;
}

// A timer callback gets no pointer of its own, so the running test leaves its state here. Null
// means that nobody is waiting.
BrowserState* browserState = nullptr;

void CALLBACK DriveBrowser(HWND, UINT, UINT_PTR timer, DWORD) {
  // This is the class of the standard system dialogs. When none is open yet, the callback returns
  // with the timer still running and tries again at the next tick.
  HWND dialog = ::FindWindowW(L"#32770", nullptr);
  if (dialog == nullptr || browserState == nullptr || browserState->done) return;
  DWORD process = 0;
  ::GetWindowThreadProcessId(dialog, &process);
  // Another program may have a dialog of the same class open; that one must not be touched.
  if (process != ::GetCurrentProcessId()) return;
  ::EnumChildWindows(dialog, FindInstruction, reinterpret_cast<LPARAM>(browserState));
  if (browserState->choose) {
    // The root is expanded before its first child is asked for, so that the child exists. That
    // child is then selected, and OK is posted, not sent, so the callback finishes before the
    // dialog closes.
    HWND tree = ::FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr);
    auto root = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
    auto drive = reinterpret_cast<HTREEITEM>(
        ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root)));
    ::SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(drive));
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  } else {
    ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  }
  // Set before the timer is stopped, so that a tick still in the queue does nothing.
  browserState->done = true;
  ::KillTimer(nullptr, timer);
}

TEST_F(Win32WindowsTest, FolderBrowserOnMyComputer) {
  const std::string title =
      "Choose Install Directory : \n\r(Dir. 'VORDA' will be created automatically):";
  for (bool choose : {false, true}) {
    SCOPED_TRACE(choose ? "a drive chosen" : "closed without a choice");
    BrowserState state;
    state.choose = choose;
    // Set before the timer starts, since the callback does nothing without it.
    browserState = &state;
    ::SetTimer(nullptr, 0, 300, DriveBrowser);
    // Blocks until the callback has answered; the timer's messages are handled by the browser's
    // own loop.
    std::optional<std::string> chosen = ui.BrowseForFolder("c:\\", title);
    // Cleared before state goes out of scope, so a late tick finds null instead of a dangling
    // pointer.
    browserState = nullptr;
    EXPECT_TRUE(state.done);
    EXPECT_NE(state.instruction.find("Choose Install Directory"), std::string::npos)
        << state.instruction;
    if (choose) {
      // Asserted because the value is dereferenced in the next check.
      ASSERT_TRUE(chosen.has_value());
      // After both rounds of escaping the pattern ends in one backslash: "C:\" matches, while "C:"
      // or a folder below the drive does not.
      EXPECT_TRUE(std::regex_match(*chosen, std::regex("[A-Za-z]:\\\\"))) << *chosen;
    } else {
      EXPECT_FALSE(chosen.has_value());
    }
  }
}

}  // namespace
}  // namespace vorda
