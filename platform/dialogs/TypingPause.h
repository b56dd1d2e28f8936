#pragma once

#include <functional>

class QLineEdit;

// A filter field read once typing pauses rather than at every key: a name typed costs one read of
// the list, not one per letter (and per input-method composition step).
namespace TypingPause {

// How long after the last edit the field counts as paused.
constexpr int PauseMs = 150;

// aAction runs once the operator's edits of aEdit (textEdited) have paused for PauseMs. The wait is
// a single-shot timer named "TypingPause", a child of the edit.
void whenPaused(QLineEdit* aEdit, std::function<void()> aAction);

} // namespace TypingPause
