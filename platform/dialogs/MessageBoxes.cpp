/*
 * Shows notices and OK/Cancel questions as plain-text message boxes; once startScript switches on
 * the shared script state, each box is recorded instead and questions are answered from its queue;
 * both startScript and stopScript reset that state.
 */
#include "MessageBoxes.h"

#include <QMessageBox>
#include <QQueue>
#include <utility>

namespace {

struct Script {
    bool on = false;
    QQueue<bool> answers;
    QList<MessageBoxes::Shown> shown;
    std::function<void()> whileAsking;
};

// A function-local static is built on first use, so the order of static initialization never
// matters.
Script& script() {
    static Script s;
    return s;
}

QString& noticeCaption() {
    static QString caption;
    return caption;
}

} // namespace

namespace MessageBoxes {

void setNoticeCaption(const QString& caption) {
    noticeCaption() = caption;
}

void notice(const QString& text, QWidget* parent) {
    if (script().on) {
        script().shown.append({QString(), text, false});
        return;
    }
    QMessageBox box(QMessageBox::Information, noticeCaption(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool question(const QString& caption, const QString& text, QWidget* parent) {
    if (script().on) {
        script().shown.append({caption, text, true});
        // The action is taken out before it runs, so it serves one question only; a question it
        // asks itself finds none waiting.
        if (auto action = std::exchange(script().whileAsking, {})) action();
        return !script().answers.isEmpty() && script().answers.dequeue();
    }
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void startScript() {
    script() = Script();
    script().on = true;
}

void stopScript() {
    script() = Script();
}

bool scripted() {
    return script().on;
}

void queueAnswer(bool ok) {
    script().answers.enqueue(ok);
}

void whileNextQuestion(std::function<void()> action) {
    script().whileAsking = std::move(action);
}

QList<Shown> takeShown() {
    QList<Shown> shown;
    // Swapping hands over the records and leaves the list empty, so each call returns only the
    // boxes shown since the previous one.
    shown.swap(script().shown);
    return shown;
}

} // namespace MessageBoxes
