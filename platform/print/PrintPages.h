#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>

class QPainter;
class QWidget;

// Printing through Qt's print dialog, so a printer or a PDF file can be chosen; the dialog proposes
// a PDF file named after the job in a given folder, and a preview may come first (printed from
// there). Qt Print Support lives in a module loaded on the first print. Pages are drawn on a page
// 1000 units wide (its height follows the paper the dialog chose), so a layout fits A5 and A4
// alike. Tests switch on the script mode: then no dialog is shown, the pages go to the PDF file
// next in a queue (an empty name, or an empty queue, cancels) and each request is recorded.
namespace PrintPages {

constexpr qreal PageWidth = 1000;

// Draws page aIndex into aPage (0 to PageWidth wide) with the painter.
using DrawPage = std::function<void(QPainter& oPainter, const QRectF& aPage, int aIndex)>;

enum class Outcome { Printed, Cancelled, Failed };

struct Job {
    QString name;   // in a printer's queue, and the proposed file's name without ".pdf"
    QString folder; // where the proposed file is
    int pageCount = 0;
    bool preview = false;
};

Outcome print(QWidget* parent, const Job& aJob, const DrawPage& aDraw);
// Why the last print failed.
QString error();

void startScript();
void stopScript();
bool scripted();
void queuePdfFile(const QString& path);
QStringList takeDocumentNames();

// The module's entry point: prints to aPdfFile without a dialog when it is given, else asks with
// the dialog (after the preview when the job asks for one). Returns an Outcome.
using PrintEntry = int (*)(QWidget* parent, const Job& aJob, const QString& aPdfFile, const DrawPage& aDraw,
                           QString& oError);
constexpr const char* PrintEntryName = "academy_print_pages";

} // namespace PrintPages
