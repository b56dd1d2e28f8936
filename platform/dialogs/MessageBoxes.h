#pragma once

#include <QList>
#include <QString>
#include <functional>

class QWidget;

// The one way the program shows message boxes. Tests switch on the script mode: then no box is
// shown, each box is recorded, and questions take their answers from a queue (Cancel when empty).
namespace MessageBoxes {

// The caption of plain notices: the program's name. Not Qt's application display name, which Qt
// appends to every window title.
void setNoticeCaption(const QString& caption);
// A plain box with one OK button.
void notice(const QString& text, QWidget* parent = nullptr);
// OK and Cancel under a caption; true for OK.
bool question(const QString& caption, const QString& text, QWidget* parent = nullptr);

struct Shown {
    QString caption; // empty for a notice
    QString text;
    bool isQuestion = false;
};

void startScript();
void stopScript();
bool scripted();
void queueAnswer(bool ok);
// Runs while the next scripted question is open, as an event handled by its loop would.
void whileNextQuestion(std::function<void()> action);
QList<Shown> takeShown();

} // namespace MessageBoxes
