/*
 * RadioGroup1Click fills chosenLanguage_ and weiterButtonClick passes it to the install hook;
 * without a selection before it, the hook would get 0.
 */
#include "app/Language.h"

#include <exception>

namespace vorda {
namespace {

constexpr int germanItem = 1;

}  // namespace

void Language::RadioGroup1Click() {
  chosenLanguage_ = langGerman;
  if (view_.SelectedIndex() != germanItem) {
    ui_.MessageDialog(
        "Sorry!\n\r'VORDA-Control' is only available in german language at the moment!",
        dkConfirmation, dbOk, langEnglish);
    // Reported like a user's selection: the handler runs once more, nested, for German.
    view_.SelectIndex(germanItem);
  }
  view_.SetInstallButton("Installieren", true);
}

void Language::weiterButtonClick() {
  view_.HideChooser();
  try {
    // Calling an empty std::function throws std::bad_function_call, so an unset hook is skipped.
    if (install_) install_(chosenLanguage_);
  } catch (const std::exception& error) {
    ui_.MessageDialog(error.what(), dkError, dbOk, chosenLanguage_);
  } catch (...) {
    ui_.MessageDialog(ByLanguage(chosenLanguage_, "Unbekannter Fehler", "unknown error"), dkError,
                      dbOk, chosenLanguage_);
  }
  // Reached after a failure too, since the handlers above end without rethrowing.
  view_.Terminate();
}

}  // namespace vorda
