/*
 * Tests the alarm message window TfmMessage: its frameless, always-on-top form, its fixed layout
 * and fonts, the labels its setters fill, the blinking driven by messageTimer, confirmation by
 * click or key, and centring over an owner or the screen. Each test creates the window through
 * newMessage, which also stores it in the global fmMessage. cleanup then deletes whatever that
 * global still points at, so a window left open does not carry into the next test. Because the
 * window frees itself once confirmed, the tests hold it only through QPointer guards.
 */
#include "app/uMessage.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {
// The font family every component must carry, compared by exact name.
const QString MalgunGothic = QStringLiteral("맑은 고딕");

// Deleted on close, so each test creates it on the heap and checks it through a guard.
QPointer<TfmMessage> newMessage() {
    // Created without a parent, so it is a top-level window that only cleanup or its own closing
    // frees.
    auto* window = new TfmMessage;
    // cleanup and confirmSignalsOnceAndGoes read this global; without the assignment, cleanup
    // would not delete the window.
    fmMessage = window;
    return window;
}

// The part of a label its text takes, in the window: all of it on one line, or wrapped within the
// label's width; empty when the label has too little room for it.
QRect textArea(const QLabel* label) {
    // The width of the text unwrapped in the label's font; for example, a 300-pixel text in a
    // 201-pixel label goes on to the wrap check.
    const int oneLine = label->fontMetrics().horizontalAdvance(label->text());
    const QRect place = label->geometry();
    if (oneLine <= place.width())
        return QRect(place.topLeft(), QSize(oneLine, label->fontMetrics().height()));
    // Without word wrap, an over-wide text is cut. With word wrap, the wrapped height must still
    // fit the label's height; otherwise the result is empty and the caller reports a cut.
    if (!label->wordWrap() || label->heightForWidth(place.width()) > place.height()) return {};
    return QRect(place.topLeft(), QSize(place.width(), label->heightForWidth(place.width())));
}
} // namespace

class TestMessage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // data() is null once the window has deleted itself, and deleting null does nothing, so a
    // confirmed window is never freed twice.
    void cleanup() { delete fmMessage.data(); }

    void window() {
        const QPointer<TfmMessage> message = newMessage();
        QCOMPARE(message->objectName(), QStringLiteral("fmMessage"));
        QCOMPARE(message->windowTitle(), QStringLiteral("알람 메시지"));
        QVERIFY(message->isWindow());
        QVERIFY(message->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(message->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // The designed size, which longNamesShownWhole expects the window to return to after a
        // long name.
        QCOMPARE(message->size(), QSize(866, 177));
        QVERIFY(message->messageTimer->isActive());
        QCOMPARE(message->messageTimer->interval(), 1000);
        QCOMPARE(message->messageTimer->objectName(), QStringLiteral("messageTimer"));
        // A long alarm text is cut off at the window's right edge.
        QVERIFY(message->Label1->geometry().right() > message->width());
    }

    void components_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<QString>("text");
        // Geometry, pixel size and text are compared exactly, so any change to the form's layout
        // must be matched in these rows.
        QTest::newRow("lb_Name") << "lb_Name" << QRect(48, 16, 201, 57) << 40 << "";
        QTest::newRow("Label1") << "Label1" << QRect(255, 16, 1010, 57) << 40
                                << "학생의 수업이 종료 되었습니다.";
        QTest::newRow("btn_Confirm") << "btn_Confirm" << QRect(320, 112, 225, 49) << 27 << "확인";
    }
    void components() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(int, pixelSize);
        QFETCH(QString, text);
        const QPointer<TfmMessage> message = newMessage();
        auto* widget = message->findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(widget->font().family(), MalgunGothic);
        QCOMPARE(widget->font().pixelSize(), pixelSize);
        // Read through the text property, so that the labels and the button share one check.
        QCOMPARE(widget->property("text").toString(), text);
    }

    void nameInHotTrackBlueTextInWindowText() {
        const QPointer<TfmMessage> message = newMessage();
        // lb_Name carries a fixed blue, while Label1 must match the window's own WindowText colour
        // rather than set one of its own.
        QCOMPARE(message->lb_Name->palette().color(QPalette::WindowText), QColor(0, 102, 204));
        QCOMPARE(message->Label1->palette().color(QPalette::WindowText),
                 message->palette().color(QPalette::WindowText));
    }

    void propertiesSetTheLabels_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("no");
        QTest::addColumn<QString>("alarmMessage");
        // The rows cover a class timer, the unpaid reminder's empty name with number 0, and an
        // empty alarm text; each setter must reach both its getter and its label.
        QTest::newRow("class timer") << "김민준" << 7 << "학생의 수업이 종료 되었습니다.";
        QTest::newRow("unpaid reminder") << "" << 0 << "미수납 내역이 존재합니다.";
        QTest::newRow("empty text") << "이서연" << 12 << "";
    }
    void propertiesSetTheLabels() {
        QFETCH(QString, name);
        QFETCH(int, no);
        QFETCH(QString, alarmMessage);
        const QPointer<TfmMessage> message = newMessage();
        message->SetName(name);
        message->SetNo(no);
        message->SetAlarmMessage(alarmMessage);
        QCOMPARE(message->Name(), name);
        QCOMPARE(message->lb_Name->text(), name);
        QCOMPARE(message->No(), no);
        QCOMPARE(message->AlarmMessage(), alarmMessage);
        QCOMPARE(message->Label1->text(), alarmMessage);
    }

    // A name longer than the form's place is read whole, with the text after it and the button,
    // and the window stays on the screen.
    void longNamesShownWhole_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("name and grade") << "남궁민재(고1)";
        QTest::newRow("20 characters") << "가나다라마바사아자차카타파하거너더러머버";
        QTest::newRow("20 with blanks") << "Alexander 김 (고등1)";
        // repeated(2) gives 40 characters, twice the previous row's length.
        QTest::newRow("40 characters") << QString("가나다라마바사아자차카타파하거너더러머버").repeated(2);
    }
    void longNamesShownWhole() {
        QFETCH(QString, name);
        const QPointer<TfmMessage> message = newMessage();
        message->SetName(name);
        message->SetAlarmMessage(QStringLiteral("학생의 수업이 종료 되었습니다."));
        message->centreOver(nullptr);
        message->show();
        QVERIFY(QTest::qWaitForWindowExposed(message));
        // textArea returns an empty rectangle when a text does not fit its label, which the next
        // two checks report as cut.
        const QRect nameArea = textArea(message->lb_Name);
        const QRect text = textArea(message->Label1);
        QVERIFY2(!nameArea.isEmpty(), "the name is cut");
        QVERIFY2(!text.isEmpty(), "the text is cut");
        const QRect button = message->btn_Confirm->geometry();
        // Every part must lie inside the window and no two may overlap, so a long name cannot push
        // the text or the button off the window or over each other.
        for (const QRect& part : {nameArea, text, button})
            QVERIFY(message->rect().contains(part));
        QVERIFY(!nameArea.intersects(text) && !nameArea.intersects(button) && !text.intersects(button));
        // The whole frame, not just the client area, must fit within the screen's available area.
        QVERIFY(message->screen()->availableGeometry().contains(message->frameGeometry()));
        // Back to a short name: the form as it was.
        message->SetName(QStringLiteral("김민준"));
        // A short name must restore the designed size and positions, so the layout grows for long
        // names and shrinks back afterwards.
        QCOMPARE(message->size(), QSize(866, 177));
        QCOMPARE(message->lb_Name->geometry(), QRect(48, 16, 201, 57));
        QCOMPARE(message->btn_Confirm->geometry(), QRect(320, 112, 225, 49));
    }

    void labelsBlinkTogether() {
        const QPointer<TfmMessage> message = newMessage();
        message->show();
        QVERIFY(QTest::qWaitForWindowExposed(message));
        QVERIFY(message->lb_Name->isVisible() && message->Label1->isVisible());
        // Each state is waited for up to 5 seconds; the timer's interval is 1000 ms, so both the
        // hide and the show come well within that.
        QTRY_VERIFY_WITH_TIMEOUT(message->lb_Name->isHidden() && message->Label1->isHidden(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(message->lb_Name->isVisible() && message->Label1->isVisible(), 5000);
    }

    void blinksWhileOutOfSight() {
        const QPointer<TfmMessage> message = newMessage(); // never shown
        // Called directly; each call toggles both labels together, even on a window that was never
        // shown.
        message->messageTimerTimer();
        QVERIFY(message->lb_Name->isHidden() && message->Label1->isHidden());
        message->messageTimerTimer();
        QVERIFY(!message->lb_Name->isHidden() && !message->Label1->isHidden());
    }

    void confirmOnActivation_data() {
        QTest::addColumn<int>("key");
        // Both keys activate a focused push button; the test first checks that the focus is on
        // btn_Confirm.
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("space") << int(Qt::Key_Space);
    }
    void confirmOnActivation() {
        QFETCH(int, key);
        const QPointer<TfmMessage> message = newMessage();
        QSignalSpy confirmed(message.data(), &TfmMessage::Confirmed);
        message->show();
        QVERIFY(QTest::qWaitForWindowActive(message));
        QVERIFY(message->btn_Confirm->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QTRY_COMPARE(confirmed.count(), 1);
    }

    void confirmSignalsOnceAndGoes() {
        const QPointer<TfmMessage> message = newMessage();
        message->show();
        QVERIFY(QTest::qWaitForWindowExposed(message));
        bool enabledWhenConfirmed = true;
        bool visibleWhenConfirmed = false;
        // Records the state at the moment Confirmed is sent: the button must already be disabled
        // while the window is still visible, and the window hides only afterwards.
        connect(message, &TfmMessage::Confirmed, this, [&] {
            enabledWhenConfirmed = message->btn_Confirm->isEnabled();
            visibleWhenConfirmed = message->isVisible();
        });
        QSignalSpy confirmed(message.data(), &TfmMessage::Confirmed);

        QTest::mouseClick(message->btn_Confirm, Qt::LeftButton);
        QCOMPARE(confirmed.count(), 1);
        QVERIFY(!enabledWhenConfirmed); // a second click can do nothing
        QVERIFY(visibleWhenConfirmed);
        QVERIFY(!message->btn_Confirm->isEnabled());
        QVERIFY(message->isHidden());
        // A second click on the disabled, hidden button must not send Confirmed again.
        QTest::mouseClick(message->btn_Confirm, Qt::LeftButton);
        QCOMPARE(confirmed.count(), 1);
        // Deletion is deferred, so the check waits; fmMessage then reads null instead of pointing
        // at freed memory.
        QTRY_VERIFY(fmMessage.isNull()); // freed; the global never dangles
    }

    void centredOverTheMainWindow_data() {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("hiddenAgain");
        QTest::newRow("shown") << true << false;
        // Shown and then hidden: shown stays true, so the message must still centre on the main
        // window's frame even while it sits in the tray.
        QTest::newRow("hidden in the tray") << true << true;
        QTest::newRow("never shown") << false << false;
    }
    void centredOverTheMainWindow() {
        QFETCH(bool, shown);
        QFETCH(bool, hiddenAgain);
        QWidget mainWindow;
        mainWindow.setGeometry(120, 90, 1000, 640);
        if (shown) {
            mainWindow.show();
            QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        }
        if (hiddenAgain) mainWindow.hide();
        const QPointer<TfmMessage> message = newMessage();
        message->centreOver(&mainWindow);

        // The expected centre is the main window's frame if it was ever shown, and the screen's
        // available area otherwise. A difference of one pixel is allowed, since halving an odd
        // size rounds.
        const QRect over = shown ? mainWindow.frameGeometry() : message->screen()->availableGeometry();
        QVERIFY(qAbs(message->frameGeometry().center().x() - over.center().x()) <= 1);
        QVERIFY(qAbs(message->frameGeometry().center().y() - over.center().y()) <= 1);
    }
};

QTEST_MAIN(TestMessage)
#include "tst_message.moc"
