// Window titles as a window manager that reads only WM_NAME gets them: in the encoding the
// property names, so umlauts arrive as umlauts.
#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <string>

#include "gui/fltk/FltkUserInterface.h"
#include "gui/fltk/Form2.h"
#include "tests/gui/fltk/GuiDriver.h"

// The X headers last: their macros (None, Success, ...) clash with names above.
#include <FL/x.H>
#include <X11/Xutil.h>

namespace vorda {
namespace {

// WM_NAME decoded as its type says (STRING is Latin-1, COMPOUND_TEXT by its escapes).
std::string LegacyWindowName(Fl_Window& window) {
  XTextProperty property{};
  if (XGetWMName(fl_display, fl_xid(&window), &property) == 0) return "(none)";
  char** list = nullptr;
  int count = 0;
  std::string name = "(undecodable)";
  if (Xutf8TextPropertyToTextList(fl_display, &property, &list, &count) >= Success && count > 0) {
    name = list[0];
  }
  if (list != nullptr) XFreeStringList(list);
  XFree(property.value);
  return name;
}

TEST(WindowTitleTest, WmNameCarriesTheCaptionInItsOwnEncoding) {
  gui::Tform2 form;
  gui::FltkUserInterface ui(form);
  struct Case {
    const char* text;
    TDialogKind kind;
    TLanguageCode language;
    const char* caption;
  } cases[] = {
      {.text = "Frage?", .kind = dkConfirmation, .language = langGerman, .caption = "Bestätigen"},
      {.text = "Question?",
       .kind = dkConfirmation,
       .language = langEnglish,
       .caption = "confirmation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    std::string seen;
    testing::DialogScript script(form, {[&](gui::Tform2& f) { seen = LegacyWindowName(f); },
                                        [](gui::Tform2& f) { testing::PressKey(f, FL_Enter); }});
    ui.MessageDialog(c.text, c.kind, dbOk, c.language);
    EXPECT_EQ(script.DialogsSeen(), 1);
    EXPECT_EQ(seen, c.caption);
  }
  // A message that takes over the showing progress window renames it.
  ui.ShowProgress("Dateien werden kopiert...", 0, langGerman, ProgressKind::Copying);
  EXPECT_EQ(LegacyWindowName(form), "Kopieren");
  std::string seen;
  testing::DialogScript script(form, {[&](gui::Tform2& f) { seen = LegacyWindowName(f); },
                                      [](gui::Tform2& f) { testing::PressKey(f, FL_Enter); }});
  ui.MessageDialog("Frage?", dkConfirmation, dbOk, langGerman);
  EXPECT_EQ(seen, "Bestätigen");
  ui.HideProgress();
}

}  // namespace
}  // namespace vorda
