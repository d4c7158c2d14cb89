/*
 * Drains waiting window messages, switches the cursor and runs the shell's folder browser. The
 * browser hands out item lists that the caller must free, so each goes into a small owner that
 * releases it on every return path.
 */
#include "gui/win32/Win32UserInterface.h"

#include "platform/win32/WideText.h"

// After windows.h.
#include <objbase.h>
#include <shlobj.h>

namespace vorda::gui {
namespace {

// Frees an item list of the shell when it goes.
class ItemList {
 public:
  ItemList() = default;
  ~ItemList() {
    if (list_ != nullptr) ::CoTaskMemFree(list_);
  }
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  // For a shell function that fills in the pointer. It does not free a list already held, so use
  // it on an empty holder.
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

void Win32UserInterface::ProcessMessages() {
  MSG message{};
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Leave the quit for the main loop.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      // Looping on would fetch the reposted quit again and never end.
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
  // browse keeps bare pointers, so this string and displayName must live until SHBrowseForFolderW
  // returns.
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
  // Null when the user cancels; the caller then gets no folder.
  if (chosen.Get() == nullptr) return std::nullopt;
  wchar_t path[MAX_PATH] = {};
  // Fails for an item that has no file-system path.
  if (!::SHGetPathFromIDListW(chosen.Get(), path)) return std::nullopt;
  return win32::ToUtf8(path);
}

}  // namespace vorda::gui
