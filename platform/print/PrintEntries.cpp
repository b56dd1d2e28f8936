// The print module's entry point (see PrintPages.h).
#include "platform/PartFile.h"
#include "print/PrintPages.h"

#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <type_traits>

namespace {

bool drawPages(QPrinter& oPrinter, int aPageCount, const PrintPages::DrawPage& aDraw, QString& oError) {
    QPainter painter;
    if (!painter.begin(&oPrinter)) {
        oError = oPrinter.outputFileName().isEmpty() ? oPrinter.printerName() : oPrinter.outputFileName();
        return false;
    }
    const QRectF paper = oPrinter.pageRect(QPrinter::DevicePixel);
    const qreal scale = paper.width() / PrintPages::PageWidth;
    for (int index = 0; index < aPageCount; ++index) {
        if (index > 0 && !oPrinter.newPage()) {
            oError = oPrinter.printerName();
            return false;
        }
        painter.save();
        painter.scale(scale, scale);
        aDraw(painter, QRectF(0, 0, PrintPages::PageWidth, paper.height() / scale), index);
        painter.restore();
    }
    return painter.end();
}

} // namespace

extern "C" Q_DECL_EXPORT int academy_print_pages(QWidget* parent, const QString& aDocumentName,
                                                 const QString& aPdfFile, int aPageCount,
                                                 const PrintPages::DrawPage& aDraw, QString& oError) {
    using PrintPages::Outcome;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(aDocumentName);
    printer.setPageSize(QPageSize(QPageSize::A5));
    if (!aPdfFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(aPdfFile);
    } else {
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(aDocumentName);
        dialog.setOption(QAbstractPrintDialog::PrintToFile);
        if (dialog.exec() != QDialog::Accepted) return int(Outcome::Cancelled);
    }
    if (printer.outputFileName().isEmpty())
        return int(drawPages(printer, aPageCount, aDraw, oError) ? Outcome::Printed : Outcome::Failed);
    // A file is written aside and put in place whole, never through a link at the chosen name.
    const QString chosen = printer.outputFileName();
    PartFile part(chosen);
    const bool made = part.isOpen();
    if (made) printer.setOutputFileName(part.closedPath());
    const bool written = made && drawPages(printer, aPageCount, aDraw, oError) && part.putInPlace();
    if (!written) oError = part.error().isEmpty() ? chosen : part.error(); // never the part's own name
    return int(written ? Outcome::Printed : Outcome::Failed);
}

static_assert(std::is_same_v<decltype(&academy_print_pages), PrintPages::PrintEntry>);
