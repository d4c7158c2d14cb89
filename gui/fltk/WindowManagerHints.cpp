#include "gui/fltk/WindowManagerHints.h"

#include <FL/x.H>
#include <X11/Xutil.h>

#include <array>
#include <string>

namespace vorda::gui {
namespace {

// The Motif window manager hints, as window managers read them.
constexpr unsigned long mwmHintsFunctions = 1UL << 0;
constexpr unsigned long mwmHintsDecorations = 1UL << 1;
constexpr unsigned long mwmFunctionResize = 1UL << 1;
constexpr unsigned long mwmFunctionMove = 1UL << 2;
constexpr unsigned long mwmDecorationBorder = 1UL << 1;
constexpr unsigned long mwmDecorationResizeHandle = 1UL << 2;
constexpr unsigned long mwmDecorationTitle = 1UL << 3;

constexpr long netWmStateAdd = 1;

Atom Intern(const char* name) {
  return XInternAtom(fl_display, name, False);
}

unsigned char* PropertyData(void* data) {
  return static_cast<unsigned char*>(data);
}

}  // namespace

void RequestCaptionOnlyTitleBar(Fl_Window& window) {
  if (!window.shown() || fl_display == nullptr) return;
  // A sizeable frame with a title, movable and resizable, but no close or menu functions.
  std::array<unsigned long, 5> hints = {
      mwmHintsFunctions | mwmHintsDecorations, mwmFunctionMove | mwmFunctionResize,
      mwmDecorationBorder | mwmDecorationResizeHandle | mwmDecorationTitle, 0, 0};
  const Atom motifHints = Intern("_MOTIF_WM_HINTS");
  XChangeProperty(fl_display, fl_xid(&window), motifHints, motifHints, 32, PropModeReplace,
                  PropertyData(hints.data()), static_cast<int>(hints.size()));
  XFlush(fl_display);
}

void RequestAlwaysOnTop(Fl_Window& window) {
  if (!window.shown() || fl_display == nullptr) return;
  const Atom state = Intern("_NET_WM_STATE");
  Atom above = Intern("_NET_WM_STATE_ABOVE");
  // For a window manager that reads the state when it takes the window on ...
  XChangeProperty(fl_display, fl_xid(&window), state, XA_ATOM, 32, PropModeReplace,
                  PropertyData(&above), 1);
  // ... and the request a running one acts on for a window it already manages.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = fl_xid(&window);
  event.xclient.message_type = state;
  event.xclient.format = 32;
  event.xclient.data.l[0] = netWmStateAdd;
  event.xclient.data.l[1] = static_cast<long>(above);
  event.xclient.data.l[3] = 1;  // a normal application
  XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(fl_display);
}

void PublishLegacyWindowName(Fl_Window& window) {
  if (!window.shown() || fl_display == nullptr || window.label() == nullptr) return;
  // Xutf8TextListToTextProperty takes a list of writable strings.
  std::string caption = window.label();
  std::array<char*, 1> list = {caption.data()};
  XTextProperty property{};
  if (Xutf8TextListToTextProperty(fl_display, list.data(), 1, XStdICCTextStyle, &property) <
      Success) {
    return;  // FLTK's own WM_NAME stays, and _NET_WM_NAME is right anyway
  }
  XSetWMName(fl_display, fl_xid(&window), &property);
  XFree(property.value);
  XFlush(fl_display);
}

}  // namespace vorda::gui
