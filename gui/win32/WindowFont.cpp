/*
 * Creates one GDI font and hands it to a window and its children with WM_SETFONT. That message
 * passes no ownership, so this object must outlive the windows' use of the font.
 */
#include "gui/win32/WindowFont.h"

namespace vorda::gui {
namespace {

BOOL CALLBACK SetChildFont(HWND child, LPARAM font) {
  ::SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
  // TRUE keeps the enumeration going; FALSE would end it here.
  return TRUE;
}

}  // namespace

WindowFont::WindowFont()
    : font_(::CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          VARIABLE_PITCH | FF_SWISS, L"MS Sans Serif")) {}

WindowFont::~WindowFont() {
  if (font_ != nullptr) ::DeleteObject(font_);
}

void WindowFont::ApplyTo(HWND window) const {
  ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  ::EnumChildWindows(window, SetChildFont, reinterpret_cast<LPARAM>(font_));
}

}  // namespace vorda::gui
