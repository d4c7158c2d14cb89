/*
 * Records what the flow under test does as UiEvents in events_, in call order, and takes the
 * replies from queues the test filled beforehand. MessageDialog and BrowseForFolder consume the
 * front of a queue; when nothing is left they add a nonfatal test failure and return a cancelling
 * value, so the flow can go on. The query methods only filter events_ and return copies, so asking
 * never changes the record.
 */
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

namespace vorda::testing {
namespace {

UiEvent MakeEvent(UiEvent::Type type, const std::string& text = {}) {
  UiEvent event;
  event.type = type;
  event.text = text;
  return event;
}

}  // namespace

std::vector<UiEvent> ScriptedUserInterface::EventsOf(UiEvent::Type type) const {
  std::vector<UiEvent> found;
  for (const auto& event : events_) {
    if (event.type == type) found.push_back(event);
  }
  return found;
}

std::vector<std::string> ScriptedUserInterface::MessageTexts() const {
  std::vector<std::string> texts;
  for (const auto& event : EventsOf(UiEvent::Type::Message)) texts.push_back(event.text);
  return texts;
}

// Joins both kinds of progress call into one sequence: ShowProgress at 0, then SetProgress with 40
// and 100, gives 0, 40, 100.
std::vector<int> ScriptedUserInterface::ProgressValues() const {
  std::vector<int> values;
  for (const auto& event : events_) {
    if (event.type == UiEvent::Type::ShowProgress || event.type == UiEvent::Type::SetProgress) {
      values.push_back(event.percent);
    }
  }
  return values;
}

int ScriptedUserInterface::MessageDialog(const std::string& text, TDialogKind kind,
                                         TDialogButtons buttons, TLanguageCode language) {
  // A message takes the window over from the progress display.
  progressVisible_ = false;
  UiEvent event = MakeEvent(UiEvent::Type::Message, text);
  event.kind = kind;
  event.buttons = buttons;
  event.language = language;
  event.yesCaption = yesCaption_;
  // Fixed answers go first, in whatever order the test queued the two kinds: a callable is asked
  // only once answers_ is empty.
  if (!answers_.empty()) {
    event.answer = answers_.front();
    answers_.pop_front();
  } else if (!dynamicAnswers_.empty()) {
    // The callable runs before the event is recorded, so Events() does not hold this message yet.
    // It is called in place and may leave the queue only after it has returned.
    event.answer = dynamicAnswers_.front()(event);
    dynamicAnswers_.pop_front();
  } else {
    ADD_FAILURE() << "unscripted dialog: " << text;
    event.answer = idCancel;
  }
  events_.push_back(event);
  return event.answer;
}

void ScriptedUserInterface::ShowProgress(const std::string& text, int percent,
                                         TLanguageCode language, ProgressKind kind) {
  progressVisible_ = true;
  UiEvent event = MakeEvent(UiEvent::Type::ShowProgress, text);
  event.language = language;
  event.progressKind = kind;
  event.percent = percent;
  events_.push_back(event);
}

void ScriptedUserInterface::SetProgress(int percent) {
  UiEvent event = MakeEvent(UiEvent::Type::SetProgress);
  event.percent = percent;
  events_.push_back(event);
}

void ScriptedUserInterface::HideProgress() {
  progressVisible_ = false;
  events_.push_back(MakeEvent(UiEvent::Type::HideProgress));
}

void ScriptedUserInterface::SetCursor(CursorShape shape) {
  cursor_ = shape;
  UiEvent event = MakeEvent(UiEvent::Type::Cursor);
  event.cursor = shape;
  events_.push_back(event);
}

std::optional<std::string> ScriptedUserInterface::BrowseForFolder(const std::string& root,
                                                                  const std::string& title) {
  UiEvent event = MakeEvent(UiEvent::Type::Browse, title);
  event.root = root;
  // Recorded before the script is looked at, so an unscripted browse shows up in Events() too.
  events_.push_back(event);
  if (browses_.empty()) {
    ADD_FAILURE() << "unscripted folder browser";
    return std::nullopt;
  }
  auto folder = browses_.front();
  browses_.pop_front();
  return folder;
}

}  // namespace vorda::testing
