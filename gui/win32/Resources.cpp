/*
 * Loads a picture from the running module's own resources, remembers its size and paints it
 * through a temporary memory device context. A failed load leaves a null handle, which the drawing
 * and the destructor both check.
 */
#include "gui/win32/Resources.h"

#include <algorithm>
#include <cctype>

#include "platform/win32/WideText.h"

namespace vorda::gui {

Bitmap::Bitmap(const std::string& name) {
  if (name.empty()) return;
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  bitmap_ = ::LoadBitmapW(::GetModuleHandleW(nullptr), win32::ToWide(lower).c_str());
  BITMAP info{};
  if (bitmap_ != nullptr && ::GetObjectW(bitmap_, sizeof info, &info) != 0) {
    width_ = info.bmWidth;
    height_ = info.bmHeight;
  }
}

Bitmap::~Bitmap() {
  if (bitmap_ != nullptr) ::DeleteObject(bitmap_);
}

void Bitmap::DrawTransparentCentred(HDC target, const RECT& area) const {
  if (bitmap_ == nullptr) return;
  HDC source = ::CreateCompatibleDC(target);
  HGDIOBJ old = ::SelectObject(source, bitmap_);
  // Rows count from the top, so height_ - 1 is the bottom one.
  COLORREF background = ::GetPixel(source, 0, height_ - 1);
  // With a 40-wide picture, an area from 10 to 110 gives 10 + (100 - 40) / 2 = 40.
  int left = area.left + (area.right - area.left - width_) / 2;
  int top = area.top + (area.bottom - area.top - height_) / 2;
  ::TransparentBlt(target, left, top, width_, height_, source, 0, 0, width_, height_,
                   static_cast<UINT>(background));
  ::SelectObject(source, old);
  ::DeleteDC(source);
}

HICON ApplicationIcon() {
  return ::LoadIconW(::GetModuleHandleW(nullptr), L"VORDA");
}

}  // namespace vorda::gui
