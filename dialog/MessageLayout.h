// The toolkit-free geometry of the message and progress window: from a text, a dialog
// kind, a button set and a language it works out the caption and picture, the client size,
// the picture strip's width, the memo's lines (with the empty lines put on top) and the
// button row. Every window implementation feeds it the real metrics of its font and memo
// through TextMetrics and then applies the result to its widgets; nothing here fails.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dialog/Dialog.h"

namespace vorda {

// What the layout needs to know about text as the window really shows it.
class TextMetrics {
 public:
  struct Size {
    int width = 0;
    int height = 0;
  };

  virtual ~TextMetrics() = default;
  // The size the measuring label takes for one line (no line breaks) in the window's font.
  virtual Size MeasureLine(const std::string& line) const = 0;
  // How many display lines the word-wrapping memo takes for one line at this width; an
  // empty line takes one.
  virtual int DisplayLineCount(const std::string& line, int width) const = 0;
};

// The fixed parts of the window's geometry; everything else follows from the client size.
struct WindowGeometry {
  static constexpr int resetClientWidth = 280;
  static constexpr int resetClientHeight = 100;
  static constexpr int maximumClientWidth = 500;
  static constexpr int topStripHeight = 5;            // TopTopPanel
  static constexpr int pictureStripWidth = 60;        // PicPanel with a picture
  static constexpr int narrowPictureStripWidth = 10;  // PicPanel without one
  static constexpr int rightStripWidth = 10;          // rightPanel
  static constexpr int bottomStripHeight = 30;        // BottomPanel
  static constexpr int progressBarHeight = 15;        // ProgressBar1 in the progress display
  static constexpr int buttonWidth = 70;
  static constexpr int buttonHeight = 21;
  static constexpr int buttonGap = 8;
  static constexpr int buttonTop = 5;
  static constexpr int smallestLineHeight = 4;
};

struct ButtonPlacement {
  std::string name;  // "but1", "but2", ... in order of creation
  std::string caption;
  int result = idCancel;
  int left = 0;  // within BottomPanel
  int top = WindowGeometry::buttonTop;
  int width = WindowGeometry::buttonWidth;
  int height = WindowGeometry::buttonHeight;
};

struct MessageLayout {
  // Caption and picture name; nothing for a kind that leaves them as they were. An empty
  // picture name removes the picture.
  std::optional<std::string> caption;
  std::optional<std::string> picture;
  int clientWidth = WindowGeometry::resetClientWidth;
  int clientHeight = WindowGeometry::resetClientHeight;
  int pictureStripWidth = WindowGeometry::pictureStripWidth;
  int progressBarHeight = 0;
  int lineHeight = WindowGeometry::smallestLineHeight;
  std::vector<std::string> memoLines;  // after the empty lines were put on top
  int emptyLinesOnTop = 0;
  std::vector<ButtonPlacement> buttons;  // left to right

  int MemoWidth() const {
    return clientWidth - pictureStripWidth - WindowGeometry::rightStripWidth;
  }
  int MemoHeight() const {
    return clientHeight - WindowGeometry::topStripHeight - WindowGeometry::bottomStripHeight -
           progressBarHeight;
  }
};

// Cuts a message text at every LF CR pair; the remainder after the last pair (possibly
// empty) is the last piece.
std::vector<std::string> SplitMessageLines(const std::string& text);

// A rectangle in client coordinates.
struct StripRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  int Right() const { return left + width; }
  int Bottom() const { return top + height; }
  bool operator==(const StripRect&) const = default;
};

// Where the window's strips and the components that fill them stand for one client size.
// Strips are laid out in the usual order: top strips first, then the bottom, left and right
// strips, and the filling component last, so a resized client area resizes the memo and the
// button row with it. No width or height is negative, however small the window is made.
struct WindowStrips {
  StripRect bottomPanel;
  StripRect topPanel;
  StripRect topTopPanel;
  StripRect picPanel;  // Image1 fills it
  StripRect rightPanel;
  StripRect memoPanel;
  StripRect memo;         // Memo1, above the progress bar
  StripRect progressBar;  // the bottom strip of MemoPanel; no height when it is hidden
};

WindowStrips ArrangeStrips(int clientWidth, int clientHeight, int pictureStripWidth,
                           int progressBarHeight);

// The modal message box. `yesCaption`, when not empty, replaces the Yes button's caption.
MessageLayout LayOutMessage(const std::string& text, TDialogKind kind, TDialogButtons buttons,
                            TLanguageCode language, const std::string& yesCaption,
                            const TextMetrics& metrics);

// The progress display: `text` is appended to the lines the memo already holds; the kind
// names the window.
MessageLayout LayOutProgress(const std::vector<std::string>& memoLines, const std::string& text,
                             TLanguageCode language, ProgressKind kind, const TextMetrics& metrics);

// Sum of the display lines of all memo lines at `width`.
int CountDisplayLines(const std::vector<std::string>& lines, int width, const TextMetrics& metrics);

}  // namespace vorda
