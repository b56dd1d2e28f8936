/*
 * Forwards a print request to an entry point in the print module, which is loaded on the first
 * call and kept in a function-local static. In script mode, no dialog is shown: each request's
 * document name is recorded and the next queued PDF path is taken. The script state and the last
 * error are statics shared by every call. The error is cleared at the start of each print.
 */
#include "PrintPages.h"

#include "platform/LoadableModule.h"

#include <QCoreApplication>
#include <QQueue>

namespace {

struct Script {
    bool on = false;
    QQueue<QString> pdfFiles;
    QStringList documentNames;
};

Script& script() {
    static Script s;
    return s;
}

QString& lastError() {
    static QString text;
    return text;
}

LoadableModule& module() {
    static LoadableModule print("academy-timer-print");
    return print;
}

} // namespace

namespace PrintPages {

Outcome print(QWidget* parent, const QString& aDocumentName, int aPageCount, const DrawPage& aDraw) {
    lastError().clear();
    QString pdfFile;
    if (script().on) {
        script().documentNames.append(aDocumentName);
        // An empty queue, or an empty queued name, cancels without loading the module.
        if (script().pdfFiles.isEmpty()) return Outcome::Cancelled;
        pdfFile = script().pdfFiles.dequeue();
        if (pdfFile.isEmpty()) return Outcome::Cancelled;
    }
    const auto entry = reinterpret_cast<PrintEntry>(module().resolve(PrintEntryName));
    if (!entry) {
        lastError() = module().error();
        return Outcome::Failed;
    }
    return Outcome(entry(parent, aDocumentName, pdfFile, aPageCount, aDraw, lastError()));
}

QString error() {
    return lastError();
}

void startScript() {
    // Starting a script also drops any earlier queue and recorded names.
    script() = Script();
    script().on = true;
}

void stopScript() {
    script() = Script();
}

bool scripted() {
    return script().on;
}

void queuePdfFile(const QString& path) {
    script().pdfFiles.enqueue(path);
}

QStringList takeDocumentNames() {
    QStringList names;
    // Swapping hands over the recorded names and leaves the list empty for the next test.
    names.swap(script().documentNames);
    return names;
}

} // namespace PrintPages
