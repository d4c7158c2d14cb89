// The vocabulary of the installer's one message window: dialog kinds, button sets,
// results and the language code every text is chosen by. Shared by the install engine
// and every window implementation; no toolkit types appear here.
#pragma once

#include <cstdint>

namespace vorda {

// 'g' means German; any other value means English ('e' where a text is explicitly English).
using TLanguageCode = char;
inline constexpr TLanguageCode langGerman = 'g';
inline constexpr TLanguageCode langEnglish = 'e';

inline bool IsGerman(TLanguageCode language) {
  return language == langGerman;
}

// Picks the German or the English form of a text.
inline const char* ByLanguage(TLanguageCode language, const char* german, const char* english) {
  return IsGerman(language) ? german : english;
}

enum TDialogKind : std::uint8_t {
  dkWarning = 0,
  dkInformation = 1,
  dkError = 2,
  dkInstaller = 3,
  dkConfirmation = 4,
};

// What the progress display shows under way; it gives the window its caption.
enum class ProgressKind : std::uint8_t { Copying, Removing };

// A set of buttons in one byte.
using TDialogButtons = std::uint8_t;
inline constexpr TDialogButtons dbOk = 1;
inline constexpr TDialogButtons dbCancel = 2;
inline constexpr TDialogButtons dbYes = 4;
inline constexpr TDialogButtons dbNo = 8;

// Results of a modal dialog. Named like the platform's constants but kept in our own
// namespace with a prefix, so that a window implementation may include the platform's
// headers too.
inline constexpr int idOk = 1;
inline constexpr int idCancel = 2;
inline constexpr int idYes = 6;
inline constexpr int idNo = 7;

// The line break inside message texts: LF followed by CR.
inline constexpr const char* LineBreak = "\n\r";

}  // namespace vorda
