#include "MemoryFigures.h"

#include "BenchData.h"
#include "Measure.h"
#include "app/uMain.h"
#include "app/uMessage.h"
#include "grid/TAdvStringGrid.h"
#include "platform/Clock.h"
#include "report/uReport.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QLocale>
#include <QTest>
#include <QTimer>
#include <malloc.h>

namespace {

// The tray-menu commands run their windows modally: each dialog shown while one runs is closed
// from its own event loop once it has been painted.
class DialogCloser : public QObject {
public:
    DialogCloser() { QCoreApplication::instance()->installEventFilter(this); }
    ~DialogCloser() override { QCoreApplication::instance()->removeEventFilter(this); }

    static void run(void (TForm1::*command)()) {
        const DialogCloser closer;
        (Form1->*command)();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && event->type() == QEvent::Show)
            QTimer::singleShot(0, dialog, [dialog] {
                Measure::untilPainted(dialog);
                dialog->close();
            });
        return false;
    }
};

void openAndCloseEveryWindow() {
    Form1->mn_trayVisibleClick();
    Measure::untilPainted(Form1);
    Form1->Btn_CloseClick();

    Form1->NonPayTimerTimer(); // an alarm window; without sound.mp3 it stays silent
    if (fmMessage) {
        Measure::untilPainted(fmMessage);
        fmMessage->btn_ConfirmClick();
    }

    DialogCloser::run(&TForm1::N3Click);
    DialogCloser::run(&TForm1::mn_PaymentReportClick);
    DialogCloser::run(&TForm1::N1Click);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

constexpr int LongListRows = 100000;

// Resident memory with the heap's free pages handed back: what is alive then.
double liveMB() {
    malloc_trim(0);
    return Measure::residentMB();
}

// The attendance report, open on a day without timers, widened to a day of 100,000: the growth of
// the process while the list holds them.
Figure attendanceListFigure() {
    const QDate day = Clock::today().addYears(-3);
    BenchData::seedRunningTimers(QDateTime(day, QTime(23, 0)), LongListRows);
    TfmReport form;
    Measure::showPainted(&form);
    form.dt_ToDate->setDate(day); // an empty list: the first date is later
    Measure::flushPaints();
    const double before = liveMB();
    const double residentBefore = Measure::residentMB();
    form.dt_FromDate->setDate(day);
    Measure::flushPaints();
    const double resident = Measure::residentMB() - residentBefore;
    const double growth = liveMB() - before;
    return {QStringLiteral("attendance report holding %1 rows: growth of the process")
                .arg(QLocale(QLocale::English).toString(form.sg_EmployeeList->RowCount() - 1)),
            QStringLiteral("MB"),
            growth,
            std::nullopt,
            {},
            Figure::Limit::Value,
            15,
            QStringLiteral("free heap pages handed back before each reading; %1 MB without")
                .arg(resident, 0, 'f', 1)};
}

} // namespace

QList<Figure> memoryFigures(int openings, double bareWindowMB) {
    Form1 = new TForm1;
    Form1->NonPayTimer->stop(); // opened below like every other window
    Measure::showPainted(Form1);
    QTest::qWait(1000); // hidden to the tray meanwhile
    const double started = Measure::residentMB();
    openAndCloseEveryWindow();
    const double afterFirst = Measure::residentMB();
    for (int opening = 1; opening < openings; ++opening)
        openAndCloseEveryWindow();
    const double afterAll = Measure::residentMB();
    const Figure longList = attendanceListFigure();
    delete Form1;

    const QString note =
        QStringLiteral("the program in the bench process under Xvfb: %1 MB started, %2 MB after "
                       "the first opening")
            .arg(started, 0, 'f', 1)
            .arg(afterFirst, 0, 'f', 1);
    return {{QStringLiteral("resident memory after %1 openings of every window").arg(openings),
             QStringLiteral("MB"), afterAll, bareWindowMB, QStringLiteral("bare window"), Figure::Limit::None,
             0, note},
            {QStringLiteral("its growth from the first to the %1th opening").arg(openings),
             QStringLiteral("MB"),
             afterAll - afterFirst,
             std::nullopt,
             {},
             Figure::Limit::Value,
             5,
             {}},
            longList};
}
