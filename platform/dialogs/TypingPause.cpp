/*
 * A single-shot timer restarts at every operator edit, so the action runs PauseMs after the last
 * one.
 */
#include "TypingPause.h"

#include <QLineEdit>
#include <QTimer>

namespace TypingPause {

void whenPaused(QLineEdit* aEdit, std::function<void()> aAction) {
    auto* pause = new QTimer(aEdit);
    pause->setObjectName(QStringLiteral("TypingPause"));
    pause->setSingleShot(true);
    pause->setInterval(PauseMs);
    // With the edit as context, the connection dies with the edit.
    QObject::connect(pause, &QTimer::timeout, aEdit, std::move(aAction));
    QObject::connect(aEdit, &QLineEdit::textEdited, pause, qOverload<>(&QTimer::start));
}

} // namespace TypingPause
