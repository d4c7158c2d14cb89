#include "gui/win32/Win32UserInterface.h"

#include "platform/win32/WideText.h"

// After windows.h.
#include <objbase.h>
#include <shlobj.h>

namespace vorda::gui {
namespace {

constexpr int buttonsFreedByHideProgress = 5;

// Text sizes as Form2 shows them: its label for lines, its edit control for wrapping.
class Win32TextMetrics : public TextMetrics {
 public:
  explicit Win32TextMetrics(const Tform2& form) : form_(form) {}
  Size MeasureLine(const std::string& line) const override {
    return form_.MeasureWithTestLabel(line);
  }
  int DisplayLineCount(const std::string& line, int width) const override {
    return form_.DisplayLineCount(line, width);
  }

 private:
  const Tform2& form_;
};

// Frees an item list of the shell when it goes.
class ItemList {
 public:
  ItemList() = default;
  ~ItemList() {
    if (list_ != nullptr) ::CoTaskMemFree(list_);
  }
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  PIDLIST_ABSOLUTE* Out() { return &list_; }
  void Reset(PIDLIST_ABSOLUTE list) {
    if (list_ != nullptr) ::CoTaskMemFree(list_);
    list_ = list;
  }
  PIDLIST_ABSOLUTE Get() const { return list_; }

 private:
  PIDLIST_ABSOLUTE list_ = nullptr;
};

}  // namespace

void Win32UserInterface::ApplyLayout(const MessageLayout& layout) {
  form_.SetClientSize(layout.clientWidth, layout.clientHeight);
  form_.SetPicPanelWidth(layout.pictureStripWidth);
  form_.SetProgressBarHeight(layout.progressBarHeight);
  if (layout.caption) form_.SetCaption(*layout.caption);
  if (layout.picture) form_.SetPicture(*layout.picture);
  form_.SetMemoLines(layout.memoLines);
}

int Win32UserInterface::MessageDialog(const std::string& text, TDialogKind kind,
                                      TDialogButtons buttons, TLanguageCode language) {
  // The reset size comes first, so the layout measures against the memo it will fill.
  form_.SetClientSize(WindowGeometry::resetClientWidth, WindowGeometry::resetClientHeight);
  form_.SetPicPanelWidth(WindowGeometry::pictureStripWidth);
  form_.SetProgressBarHeight(0);
  form_.ClearMemo();

  const Win32TextMetrics metrics(form_);
  const MessageLayout layout = LayOutMessage(text, kind, buttons, language, YesCaption, metrics);
  ApplyLayout(layout);
  for (const ButtonPlacement& placement : layout.buttons) form_.AddButton(placement);
  form_.SetWaitCursor(cursor_ == CursorShape::Hourglass);

  const int result = form_.ShowModal();

  form_.ClearMemo();
  for (const ButtonPlacement& placement : layout.buttons) form_.FreeButton(placement.name);
  return result;
}

void Win32UserInterface::ShowProgress(const std::string& text, int percent,
                                      TLanguageCode language) {
  form_.SetClientSize(WindowGeometry::resetClientWidth, WindowGeometry::resetClientHeight);
  form_.SetPicPanelWidth(WindowGeometry::pictureStripWidth);
  form_.SetProgressBarHeight(WindowGeometry::progressBarHeight);
  const Win32TextMetrics metrics(form_);
  ApplyLayout(LayOutProgress(form_.MemoLines(), text, language, metrics));
  SetProgress(percent);
  form_.SetWaitCursor(cursor_ == CursorShape::Hourglass);
  form_.ShowCentred();
}

void Win32UserInterface::SetProgress(int percent) {
  form_.SetProgress(percent);
}

void Win32UserInterface::HideProgress() {
  form_.Hide();
  form_.ClearMemo();
  for (int k = 1; k <= buttonsFreedByHideProgress; ++k) {
    form_.FreeButton("but" + std::to_string(k));
  }
}

void Win32UserInterface::ProcessMessages() {
  MSG message{};
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Leave the quit for the main loop.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

void Win32UserInterface::SetCursor(CursorShape shape) {
  cursor_ = shape;
  form_.SetWaitCursor(shape == CursorShape::Hourglass);
  ::SetCursor(::LoadCursorW(nullptr, shape == CursorShape::Hourglass ? IDC_WAIT : IDC_ARROW));
}

std::optional<std::string> Win32UserInterface::BrowseForFolder(const std::string& /*root*/,
                                                               const std::string& title) {
  HWND owner = ::GetActiveWindow();
  ItemList root;
  if (FAILED(::SHGetSpecialFolderLocation(owner, CSIDL_DRIVES, root.Out()))) return std::nullopt;
  std::wstring instruction = win32::ToWide(title);
  wchar_t displayName[MAX_PATH] = {};
  BROWSEINFOW browse{};
  browse.hwndOwner = owner;
  browse.pidlRoot = root.Get();
  browse.pszDisplayName = displayName;
  browse.lpszTitle = instruction.c_str();
  browse.ulFlags = BIF_RETURNONLYFSDIRS;
  ItemList chosen;
  chosen.Reset(::SHBrowseForFolderW(&browse));
  if (chosen.Get() == nullptr) return std::nullopt;
  wchar_t path[MAX_PATH] = {};
  if (!::SHGetPathFromIDListW(chosen.Get(), path)) return std::nullopt;
  return win32::ToUtf8(path);
}

}  // namespace vorda::gui
