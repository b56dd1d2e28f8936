#include "MemoryFigures.h"

#include "Measure.h"
#include "uMain.h"
#include "uMessage.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

namespace {

// A tray-menu command's window is modal: closed from its own event loop once it has been painted.
void closeModalWhenPainted() {
    QTimer::singleShot(0, [] {
        QWidget* window = nullptr;
        if (!QTest::qWaitFor([&] { return (window = QApplication::activeModalWidget()) != nullptr; }, 5000))
            return;
        Measure::untilPainted(window);
        window->close();
    });
}

void openAndCloseEveryWindow() {
    Form1->mn_trayVisibleClick();
    Measure::untilPainted(Form1);
    Form1->Btn_CloseClick();

    Form1->NonPayTimerTimer(); // an alarm window; without sound.mp3 it stays silent
    if (fmMessage) {
        Measure::untilPainted(fmMessage);
        fmMessage->btn_ConfirmClick();
    }

    closeModalWhenPainted();
    Form1->N3Click();
    closeModalWhenPainted();
    Form1->mn_PaymentReportClick();
    closeModalWhenPainted();
    Form1->N1Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
             {}}};
}
