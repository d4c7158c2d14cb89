/*
 * Turns a text, a dialog kind and a button set into a finished MessageLayout, without touching a
 * window. A modal message fixes the picture strip first, then lets its lines widen the window,
 * then derives the height from the wrapped lines, and last pads the memo and centres the buttons.
 * That order matters, since each step reads the sizes the earlier ones left in the layout. The
 * progress display skips the measuring and keeps the reset size. ArrangeStrips separately turns a
 * client size into the rectangles of the window's parts.
 */
#include "dialog/MessageLayout.h"

#include <algorithm>

namespace vorda {
namespace {

using G = WindowGeometry;

// Must run before any line is measured, because the strip width it may change is part of
// MemoWidth.
void SetCaptionAndPicture(MessageLayout& layout, TDialogKind kind, TLanguageCode language) {
  switch (kind) {
    case dkWarning:
      layout.caption = ByLanguage(language, "Warnung", "warning");
      layout.picture = "WARNING";
      break;
    case dkInformation:
      layout.caption = ByLanguage(language, "Information", "information");
      layout.picture = "INFORMATION";
      break;
    case dkError:
      layout.caption = ByLanguage(language, "Fehler", "error");
      layout.picture = "ERROR";
      break;
    case dkConfirmation:
      layout.caption = ByLanguage(language, "Bestätigen", "confirmation");
      layout.picture = "CONFIRMATION";
      break;
    case dkInstaller:
      layout.caption = "VORDA-Control Installation";
      layout.picture = "";
      // At the reset width of 280 this widens the memo from 210 to 260.
      layout.pictureStripWidth = G::narrowPictureStripWidth;
      break;
    default:
      // An unknown kind keeps whatever caption and picture the window shows.
      break;
  }
}

// Widens the window for one line and raises the line height, as the measuring label
// reports them.
void MeasureLine(MessageLayout& layout, const std::string& line, const TextMetrics& metrics) {
  const TextMetrics::Size size = metrics.MeasureLine(line);
  // Only a line wider than the present memo changes the width, so the widest line decides and the
  // window never narrows. With the 60 wide strip, a line of 300 gives a client width of 370. A
  // line of 450 exceeds the room of 430, so the width stops at 500 and the memo wraps the line.
  if (size.width > layout.MemoWidth()) {
    const int room = G::maximumClientWidth - G::rightStripWidth - layout.pictureStripWidth;
    layout.clientWidth = size.width > room
                             ? G::maximumClientWidth
                             : size.width + G::rightStripWidth + layout.pictureStripWidth;
  }
  layout.lineHeight = std::max(layout.lineHeight, size.height);
}

// The loop ends because an empty line counts as one display line. Wrapped lines count in full:
// with 3 wanted, a single line that wraps into two gets one empty line above it.
void PutEmptyLinesOnTop(MessageLayout& layout, int wanted, const TextMetrics& metrics) {
  while (CountDisplayLines(layout.memoLines, layout.MemoWidth(), metrics) < wanted) {
    layout.memoLines.insert(layout.memoLines.begin(), std::string());
    ++layout.emptyLinesOnTop;
  }
}

// One row per button that can be asked for. Four rows keep the names within "but1" to "but5",
// which DialogDriver::HideProgress frees.
struct ButtonKind {
  TDialogButtons bit;
  const char* german;
  const char* english;
  int result;
};

// The order in which buttons are made, and so their order from left to right.
constexpr ButtonKind buttonKinds[] = {
    {dbCancel, "Abbrechen", "cancel", idCancel},
    {dbOk, "OK", "ok", idOk},
    {dbNo, "Nein", "no", idNo},
    {dbYes, "Ja", "yes", idYes},
};

// Needs the final client width. The buttons are collected first, because the start of the row
// depends on their number. At width 280, No and Yes start at (280 - 140 - 8) / 2 = 66, so No
// stands at 66 and Yes at 144.
void PlaceButtons(MessageLayout& layout, TDialogButtons buttons, TLanguageCode language,
                  const std::string& yesCaption) {
  for (const ButtonKind& kind : buttonKinds) {
    if ((buttons & kind.bit) == 0) continue;
    ButtonPlacement button;
    button.caption = (kind.bit == dbYes && !yesCaption.empty())
                         ? yesCaption
                         : ByLanguage(language, kind.german, kind.english);
    button.result = kind.result;
    layout.buttons.push_back(button);
  }
  const int count = static_cast<int>(layout.buttons.size());
  // BottomPanel spans the client width. Division truncates toward zero, also for a row
  // wider than the window, whose start is then negative: the row stays centred.
  const int start = (layout.clientWidth - G::buttonWidth * count - G::buttonGap * (count - 1)) / 2;
  for (int k = 1; k <= count; ++k) {
    ButtonPlacement& button = layout.buttons[static_cast<std::size_t>(k - 1)];
    // DialogDriver frees the buttons by these names.
    button.name = "but" + std::to_string(k);
    button.left = (k - 1) * (G::buttonWidth + G::buttonGap) + start;
  }
}

}  // namespace

// Returns at least one piece, so an empty text gives one empty line. A lone LF or CR does not
// split and stays inside its piece.
std::vector<std::string> SplitMessageLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type from = 0;
  for (;;) {
    const std::string::size_type pair = text.find(LineBreak, from);
    if (pair == std::string::npos) break;
    lines.push_back(text.substr(from, pair - from));
    // Skips both characters of LineBreak.
    from = pair + 2;
  }
  lines.push_back(text.substr(from));
  return lines;
}

int CountDisplayLines(const std::vector<std::string>& lines, int width,
                      const TextMetrics& metrics) {
  int count = 0;
  for (const std::string& line : lines) count += metrics.DisplayLineCount(line, width);
  return count;
}

// For 280 by 100 with a strip of 60 and a bar of 15, the bottom panel starts at 70, the body runs
// from 5 to 70, the memo is 210 by 50 and the bar stands at 55. The memo's size must agree with
// MemoWidth and MemoHeight, by which the text was laid out.
WindowStrips ArrangeStrips(int clientWidth, int clientHeight, int pictureStripWidth,
                           int progressBarHeight) {
  WindowStrips strips;
  // In a window lower than 30 the bottom panel takes the whole height and the top panel gets none.
  const int bottomTop = std::max(0, clientHeight - G::bottomStripHeight);
  strips.bottomPanel = {0, bottomTop, clientWidth, clientHeight - bottomTop};
  strips.topPanel = {0, 0, clientWidth, bottomTop};
  strips.topTopPanel = {0, 0, clientWidth, G::topStripHeight};
  const int bodyTop = G::topStripHeight;
  const int bodyHeight = std::max(0, bottomTop - G::topStripHeight);
  strips.picPanel = {0, bodyTop, pictureStripWidth, bodyHeight};
  strips.rightPanel = {clientWidth - G::rightStripWidth, bodyTop, G::rightStripWidth, bodyHeight};
  const int memoWidth = std::max(0, clientWidth - pictureStripWidth - G::rightStripWidth);
  strips.memoPanel = {pictureStripWidth, bodyTop, memoWidth, bodyHeight};
  strips.memo = {pictureStripWidth, bodyTop, memoWidth,
                 std::max(0, bodyHeight - progressBarHeight)};
  strips.progressBar = {pictureStripWidth, strips.memo.Bottom(), memoWidth, progressBarHeight};
  return strips;
}

MessageLayout LayOutMessage(const std::string& text, TDialogKind kind, TDialogButtons buttons,
                            TLanguageCode language, const std::string& yesCaption,
                            const TextMetrics& metrics) {
  MessageLayout layout;  // the reset size, no progress bar, an empty memo
  SetCaptionAndPicture(layout, kind, language);

  for (std::string& line : SplitMessageLines(text)) {
    layout.memoLines.push_back(std::move(line));
    MeasureLine(layout, layout.memoLines.back(), metrics);
  }

  // Counted only after all lines are measured, since a later line may widen the memo and change
  // how earlier ones wrap.
  const int displayLines = CountDisplayLines(layout.memoLines, layout.MemoWidth(), metrics);
  // The reset memo is 65 high. At line height 13, four lines need 56 and fit; five need 70, so the
  // height becomes 6 * 13 + 35 = 113. The 35 matches the top and bottom strips, which leaves the
  // memo room for six lines.
  if (displayLines * (layout.lineHeight + 1) > layout.MemoHeight()) {
    layout.clientHeight = (displayLines + 1) * layout.lineHeight + 35;
  }

  PutEmptyLinesOnTop(layout, 3, metrics);
  PlaceButtons(layout, buttons, language, yesCaption);
  return layout;
}

MessageLayout LayOutProgress(const std::vector<std::string>& memoLines, const std::string& text,
                             TLanguageCode language, ProgressKind kind,
                             const TextMetrics& metrics) {
  MessageLayout layout;
  layout.progressBarHeight = G::progressBarHeight;
  layout.caption = kind == ProgressKind::Removing ? ByLanguage(language, "Entfernen", "remove")
                                                  : ByLanguage(language, "Kopieren", "copy");
  layout.picture = "DISK";
  // Earlier lines stay, including empty ones put on top before. A first text of one line gets one
  // empty line above it; a second text then makes three lines and adds none.
  layout.memoLines = memoLines;
  for (std::string& line : SplitMessageLines(text)) layout.memoLines.push_back(std::move(line));
  PutEmptyLinesOnTop(layout, 2, metrics);
  return layout;
}

}  // namespace vorda
