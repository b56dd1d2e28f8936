#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// The one file-save dialog of the program: Qt's own dialog, which asks before replacing an
// existing file. Tests switch on the script mode: then no dialog is shown, each request is
// recorded, and the chosen paths come from a queue (an empty path, or an empty queue, cancels).
namespace SaveDialog {

// The chosen path, or an empty text when the operator cancels. filters are name filters such as
// "EXCEL Files (*.xlsx)"; defaultSuffix is added to a name typed without one.
QString askSaveFileName(QWidget* parent, const QString& proposedName, const QStringList& filters,
                        const QString& defaultSuffix);

struct Request {
    QString proposedName;
    QStringList filters;
    QString defaultSuffix;
};

void startScript();
void stopScript();
bool scripted();
void queueFileName(const QString& path);
QList<Request> takeRequests();

} // namespace SaveDialog
