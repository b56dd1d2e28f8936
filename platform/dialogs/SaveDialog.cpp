#include "SaveDialog.h"

#include <QFileDialog>
#include <QQueue>

namespace {

struct Script {
    bool on = false;
    QQueue<QString> fileNames;
    QList<SaveDialog::Request> requests;
};

Script& script() {
    static Script s;
    return s;
}

QString scriptedFileName(const SaveDialog::Request& request) {
    script().requests.append(request);
    return script().fileNames.isEmpty() ? QString() : script().fileNames.dequeue();
}

} // namespace

namespace SaveDialog {

QString askSaveFileName(QWidget* parent, const QString& proposedName, const QStringList& filters,
                        const QString& defaultSuffix) {
    if (script().on) return scriptedFileName({proposedName, filters, defaultSuffix});

    // Qt's own dialog rather than the desktop portal, so it looks the same everywhere and tests
    // can drive it. Leaving out DontConfirmOverwrite keeps the question before replacing a file;
    // this dialog has no read-only check box to hide.
    QFileDialog dialog(parent);
    dialog.setOptions(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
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

void queueFileName(const QString& path) {
    script().fileNames.enqueue(path);
}

QList<Request> takeRequests() {
    QList<Request> requests;
    requests.swap(script().requests);
    return requests;
}

} // namespace SaveDialog
