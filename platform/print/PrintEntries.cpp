// The print module's entry point (see PrintPages.h).
#include "platform/PartFile.h"
#include "print/PrintPages.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <type_traits>

namespace {

// Opens a painter on the printer and draws aPageCount pages, each scaled so the caller's page is
// PrintPages::PageWidth units wide. For example, paper 4000 device pixels wide and 5600 high gives
// scale 4 and a page rect of 1000 × 1400 units. Returns false with oError set when the painter
// cannot start or a new page fails; otherwise returns what ending the painter reports.
bool drawPages(QPrinter& oPrinter, int aPageCount, const PrintPages::DrawPage& aDraw, QString& oError) {
    QPainter painter;
    if (!painter.begin(&oPrinter)) {
        // The error names the target: the output file when one is set, else the printer.
        oError = oPrinter.outputFileName().isEmpty() ? oPrinter.printerName() : oPrinter.outputFileName();
        return false;
    }
    const QRectF paper = oPrinter.pageRect(QPrinter::DevicePixel);
    const qreal scale = paper.width() / PrintPages::PageWidth;
    for (int index = 0; index < aPageCount; ++index) {
        // A new page is only started between pages, because the painter's begin already opened the
        // first one.
        if (index > 0 && !oPrinter.newPage()) {
            oError = oPrinter.printerName();
            return false;
        }
        // Save and restore keep each page's scale from stacking on the last one.
        painter.save();
        painter.scale(scale, scale);
        aDraw(painter, QRectF(0, 0, PrintPages::PageWidth, paper.height() / scale), index);
        painter.restore();
    }
    return painter.end();
}

// The pages as they will print, on the paper chosen so far; true when "인쇄" was chosen.
bool previewAccepted(QWidget* parent, QPrinter& oPrinter, const PrintPages::Job& aJob,
                     const PrintPages::DrawPage& aDraw) {
    // The preview widget and buttons are children of this stack dialog and go with it when the
    // function returns.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("printPreview"));
    dialog.setWindowTitle(QStringLiteral("%1 미리보기").arg(aJob.name));
    dialog.resize(720, 900);
    auto* pages = new QPrintPreviewWidget(&oPrinter, &dialog);
    QString ignored;
    // The preview asks for its pages whenever it needs them again; a failed draw has nowhere to be
    // reported here, so its error is dropped.
    QObject::connect(pages, &QPrintPreviewWidget::paintRequested, &dialog,
                     [&](QPrinter* oPreview) { drawPages(*oPreview, aJob.pageCount, aDraw, ignored); });
    pages->fitInView();
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* print = buttons->addButton(QStringLiteral("인쇄"), QDialogButtonBox::AcceptRole);
    print->setObjectName(QStringLiteral("print"));
    buttons->addButton(QStringLiteral("닫기"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(pages, 1);
    layout->addWidget(buttons);
    // Enter picks "인쇄".
    print->setDefault(true);
    return dialog.exec() == QDialog::Accepted;
}

// Qt's dialog fills its file field as it is shown; the proposal is put there once it has.
class FileProposal : public QObject {
public:
    // Owned by the dialog through the QObject parent, so it lives exactly as long as the dialog
    // and watches its events.
    FileProposal(QPrintDialog& oDialog, const QString& aPath)
        : QObject(&oDialog)
        , m_path(aPath) {
        oDialog.installEventFilter(this);
    }

protected:
    // On every Show of the dialog, the child line edit named "filename" gets the proposed path, if
    // such a field exists. Returning false lets the dialog handle the event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* field = watched->findChild<QLineEdit*>(QStringLiteral("filename")))
                field->setText(m_path);
        return false;
    }

private:
    QString m_path;
};

} // namespace

extern "C" Q_DECL_EXPORT int academy_print_pages(QWidget* parent, const PrintPages::Job& aJob,
                                                 const QString& aPdfFile, const PrintPages::DrawPage& aDraw,
                                                 QString& oError) {
    using PrintPages::Outcome;
    // The page starts at A5; the dialog or preview may change the paper, and drawPages scales to
    // whatever is chosen.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(aJob.name);
    printer.setPageSize(QPageSize(QPageSize::A5));
    if (!aPdfFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(aPdfFile);
    } else {
        // Closing the preview cancels before the print dialog is ever shown.
        if (aJob.preview && !previewAccepted(parent, printer, aJob, aDraw)) return int(Outcome::Cancelled);
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(aJob.name);
        // Lets the dialog offer printing to a file as well as to a printer.
        dialog.setOption(QAbstractPrintDialog::PrintToFile);
        // Not leaked: FileProposal's parent is the dialog.
        new FileProposal(dialog, QDir(aJob.folder).filePath(aJob.name + QStringLiteral(".pdf")));
        if (dialog.exec() != QDialog::Accepted) return int(Outcome::Cancelled);
    }
    // An empty output file name means a real printer, which is drawn to directly.
    if (printer.outputFileName().isEmpty())
        return int(drawPages(printer, aJob.pageCount, aDraw, oError) ? Outcome::Printed : Outcome::Failed);
    // A file is written aside and put in place whole, never through a link at the chosen name.
    const QString chosen = printer.outputFileName();
    // When the part opened, the printer is pointed at its path instead of the chosen name.
    PartFile part(chosen);
    const bool made = part.isOpen();
    if (made) printer.setOutputFileName(part.closedPath());
    // Short-circuits: nothing is drawn if the part did not open, and the part is put in place only
    // after every page was drawn.
    const bool written = made && drawPages(printer, aJob.pageCount, aDraw, oError) && part.putInPlace();
    // drawPages would report the part's path, so that is replaced by the part's own error or, when
    // it has none, the chosen name.
    if (!written) oError = part.error().isEmpty() ? chosen : part.error(); // never the part's own name
    return int(written ? Outcome::Printed : Outcome::Failed);
}

// Keeps this function's type identical to the pointer type the caller resolves it as.
static_assert(std::is_same_v<decltype(&academy_print_pages), PrintPages::PrintEntry>);
