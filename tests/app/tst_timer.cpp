/*
 * Qt Test suite for the timer main window (TForm1). Each slot builds its own TestWorld or
 * TimerListWorld, which provides a fresh database, a controllable clock and the form under test.
 * The tests drive the form by calling its handlers directly or by sending keys. They then check
 * grid cells, the form's Timers() list, the TB_TimerEvent rows (world.rows returns each row as its
 * columns joined by '|'), and the boxes recorded by MessageBoxes. Qt runs the private slots in
 * declaration order and feeds each slot the rows of its _data twin. That order matters because
 * exitWhileCancelQuestionIsOpen must stay last.
 */
#include "MainWindowWorld.h"

#include "app/uMain.h"
#include "app/uMessage.h"
#include "data/uDataBase.h"
#include "dialogs/MessageBoxes.h"
#include "grid/TAdvStringGrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCompleter>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringEncoder>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// Exact text expected in the box that rejects the minutes field; input() compares the shown box
// text against it.
const QString NumberMessage = QStringLiteral("알람시간은 숫자로 생성하셔야 합니다.");
// Exact text expected in the box that rejects an empty name.
const QString NameMessage = QStringLiteral("이름을 입력 하셔야 합니다.");

// The timer list of the main window.
struct TimerListWorld : MainWindowWorld {
    using MainWindowWorld::MainWindowWorld;
    // The grid belongs to the form the world holds, so the reference is valid only while that
    // world lives.
    TAdvStringGrid& grid() { return *form->sg_list; }
    // Reads the six columns of a row. In these tests column 3 holds the remaining time, column 4
    // the cancel button and column 5 the zero-width timer number.
    QStringList gridRow(int row) {
        QStringList cells;
        for (int col = 0; col < 6; ++col)
            cells << grid().Cells(col, row);
        return cells;
    }
};

// Builds an insert for TB_TimerEvent in column order date, seq, name, start, end, enable. For
// example, storedEvent(1, "a", "20240310080000", "20240310081000", 1) yields values('20240310', 1,
// 'a', '20240310080000', '20240310081000', 1). Name, start and end go through a single
// three-argument arg(), so a '%' inside one of them is not substituted again by the later
// arg(enable).
QString storedEvent(int seq, const QString& name, const QString& start, const QString& end, int enable,
                    const QString& day = "20240310") {
    return QStringLiteral("insert into TB_TimerEvent values('%1', %2, '%3', '%4', '%5', %6)")
        .arg(day)
        .arg(seq)
        .arg(name, start, end)
        .arg(enable);
}

} // namespace

// The private slots are run by QTest in this order. Each *_data slot supplies the rows for the
// slot of the same name.
class TestTimer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startUpState();
    void startUpBoxThenHidesToTray();
    void logoIcon_data();
    void logoIcon();
    void settingsFile_data();
    void settingsFile();
    void input_data();
    void input();
    void enterKeysMoveThenSet();
    void nameFieldOffersActiveStudents();
    void numberingContinuesAfterRestart();
    void cancelOnlyTimerLeavesEmptyRow();
    void cancelOneOfTwoRemovesRow();
    void cancelAnsweredCancelChangesNothing();
    void cancelAfterMidnightCancelsStoredRow_data();
    void cancelAfterMidnightCancelsStoredRow();
    void remainingTimeShowsTimeOfDayPart();
    void countdownMarksDueTimers();
    void restartReloadsRunningTimersOfTheDay();
    void quotedNameSurvivesRestart();
    void menuOpensFreshModalWindows_data();
    void menuOpensFreshModalWindows();
    void closeHidesAndExitCommandQuits();
    void exitWhileCancelQuestionIsOpen();
};

// A fresh form has a header row plus one empty row, a hidden number column, 60 as the default
// minutes, and its periodic timers running.
void TestTimer::startUpState() {
    TimerListWorld w;
    TForm1& form = *w.form;
    QCOMPARE(form.windowTitle(), QStringLiteral("타이머"));
    QCOMPARE(w.grid().RowCount(), 2);
    QCOMPARE(w.grid().ColWidths(5), 0);
    QCOMPARE(w.grid().Cells(3, 0), QStringLiteral("알람남은시간"));
    QCOMPARE(form.ed_mm->text(), QStringLiteral("60"));
    QVERIFY(form.TrayTimer->isActive());
    QVERIFY(form.AlarmTimer->isActive());
    QVERIFY(form.soundTimer1->isActive());
    // NonPayTimer is expected to stay idle because the world starts with no student rows.
    QVERIFY(!form.NonPayTimer->isActive()); // empty roster
    // Separators are written as "-" so that the whole menu layout, order included, is compared as
    // a single list.
    QStringList captions;
    for (QAction* action : form.pm_TrayMenu->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(captions, QStringList({"등원설정", "출결현황조회", "-", "수납처리", "수납현황조회", "통계",
                                    "알림기록", "-", "종료"}));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.resize(700, 600);
    // QTRY is used because the new layout may settle only after the resize is processed. With a
    // 700-pixel frame the close button is centred at x = 350 - 74 = 276 (149 / 2 truncates to 74).
    QTRY_COMPARE(form.Btn_Close->x(), form.frameGeometry().width() / 2 - 149 / 2);
    QCOMPARE(form.Btn_Close->width(), 149);
}

// A database that cannot be opened is reported in a box while the window is being created; the
// box is answered after the half second the window stays up. The window still shows and then
// goes to the tray (offscreen there is no tray, so it minimises), as on every start.
void TestTimer::startUpBoxThenHidesToTray() {
    // A damaged local file is how this test forces the open to fail. The server setup cannot use
    // that route.
    if (TestWorld::onServer()) QSKIP("a damaged file is this test's way to a failing start");
    TestWorld world;
    // 4096 bytes of 'x' replace Timer.mdb, so the database cannot be opened as one.
    QFile damaged(world.path("Timer.mdb"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    world.openDatabase();
    // From here on, real QMessageBox windows appear, and the timer below has to answer them.
    MessageBoxes::stopScript(); // the real boxes from here on

    QElapsedTimer started;
    started.start();
    int answered = 0;
    QTimer answerer;
    // The box is modal inside the form's constructor, so this timer fires from the box's own event
    // loop. It waits 800 ms before answering, which is longer than the half second the window
    // stays up. Every visible message box is then closed with Ok.
    connect(&answerer, &QTimer::timeout, [&] {
        if (started.elapsed() < 800) return;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                box->done(QMessageBox::Ok);
                ++answered;
            }
    });
    answerer.start(50);
    ScriptedPlayer player;
    TForm1 form(&player);
    // A nonzero count proves the box was shown, and answered, while the constructor was still
    // running.
    QVERIFY(answered > 0);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The window is first shown normally and only later minimised, which the two-second QTRY waits
    // for.
    QVERIFY(!form.isMinimized());
    QTRY_VERIFY_WITH_TIMEOUT(form.isMinimized(), 2000);
}

void TestTimer::logoIcon_data() {
    // A null array means no file is written. QByteArray("") is empty but not null, so it produces
    // a zero-byte file.
    QTest::addColumn<QByteArray>("file"); // null: no file
    QTest::addColumn<bool>("used");
    QByteArray logo;
    {
        // A solid red 32×32 icon, saved as ICO into memory, gives a centre pixel that cannot be
        // confused with the built-in icon.
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(QColor(200, 0, 0));
        QBuffer buffer(&logo);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(image.save(&buffer, "ICO"));
    }
    QTest::newRow("readable") << logo << true;
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("not an image") << QByteArray("this is no icon\n") << false;
    // Only the first 30 bytes of a valid icon, so the file is present but cannot be read as an
    // image.
    QTest::newRow("cut short") << logo.left(30) << false;
}

// A readable logo.ico becomes the window, application and tray icon; any other keeps the built-in one.
void TestTimer::logoIcon() {
    QFETCH(QByteArray, file);
    QFETCH(bool, used);
    TestWorld world;
    if (!file.isNull()) {
        QFile ico(world.path("logo.ico"));
        QVERIFY(ico.open(QIODevice::WriteOnly));
        ico.write(file);
    }
    // Clears the application icon left behind by an earlier row, so the "not used" rows can expect
    // a null application icon.
    QApplication::setWindowIcon(QIcon());
    world.openDatabase();
    ScriptedPlayer player;
    TForm1 form(&player);
    // Samples the middle pixel of a 32×32 rendering to tell one icon from another.
    const auto centre = [](const QIcon& icon) { return icon.pixmap(32, 32).toImage().pixelColor(16, 16); };
    const QColor builtIn = centre(QIcon(QStringLiteral(":/icons/timer.png")));
    // The test only means something if the built-in icon's centre differs from the red logo.
    QVERIFY(builtIn.isValid() && builtIn != QColor(200, 0, 0));
    const QColor expected = used ? QColor(200, 0, 0) : builtIn;
    QCOMPARE(centre(form.windowIcon()), expected);
    QCOMPARE(centre(form.TrayIcon1->icon()), expected);
    if (used)
        QCOMPARE(centre(QApplication::windowIcon()), expected);
    else
        QVERIFY(QApplication::windowIcon().isNull());
}

void TestTimer::settingsFile_data() {
    // An empty array means no Timer.ini is written (settingsFile checks isEmpty, not isNull).
    QTest::addColumn<QByteArray>("ini"); // empty: no file
    QTest::addColumn<QString>("alarmText");
    const QString fallback = QStringLiteral("학생의 수업이 종료 되었습니다.");
    // Bytes in a legacy Korean encoding. Their expected decoding is the second column of the
    // "cp949" row.
    const QByteArray cp949Ended("\xbc\xf6\xbe\xf7\xc0\xcc\x20\xb3\xa1\xb3\xb5\xbd\xc0\xb4\xcf\xb4\xd9");
    // The encoder prepends a byte-order mark and writes UTF-16LE, which covers files saved in that
    // form.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray utf16File = utf16(QStringLiteral("[Message]\r\nAlarmMessage=수업 끝\r\n"));
    QTest::newRow("missing file") << QByteArray() << fallback;
    QTest::newRow("own text") << QByteArray("[Message]\nAlarmMessage=수업 끝!\n")
                              << QStringLiteral("수업 끝!");
    QTest::newRow("comma") << QByteArray("[Message]\nAlarmMessage=수업이 끝났습니다, 확인하세요\n")
                           << QStringLiteral("수업이 끝났습니다, 확인하세요");
    QTest::newRow("semicolon") << QByteArray("[Message]\nAlarmMessage=수업 끝; 확인\n")
                               << QStringLiteral("수업 끝; 확인");
    QTest::newRow("hash") << QByteArray("[Message]\nAlarmMessage=#1 수업 끝\n")
                          << QStringLiteral("#1 수업 끝");
    QTest::newRow("backslash") << QByteArray("[Message]\nAlarmMessage=C:\\수업\\n끝\\\n")
                               << QStringLiteral("C:\\수업\\n끝\\");
    QTest::newRow("double quotes") << QByteArray("[Message]\nAlarmMessage=\"수업 끝\"\n")
                                   << QStringLiteral("\"수업 끝\"");
    QTest::newRow("quote inside") << QByteArray("[Message]\nAlarmMessage=김 선생님's \"반\" 끝\n")
                                  << QStringLiteral("김 선생님's \"반\" 끝");
    // Only the first '=' separates key from value, so "a=b" keeps its own '='.
    QTest::newRow("equals sign") << QByteArray("[Message]\nAlarmMessage=a=b\n") << QStringLiteral("a=b");
    // Blanks around the section and key names, and around the value, are expected to be trimmed.
    QTest::newRow("blanks around") << QByteArray("  [ Message ]  \n\t AlarmMessage \t=  수업 끝 \t \n")
                                   << QStringLiteral("수업 끝");
    QTest::newRow("lower-case names")
        << QByteArray("[message]\nalarmmessage=수업 끝\n") << QStringLiteral("수업 끝");
    QTest::newRow("upper-case names")
        << QByteArray("[MESSAGE]\nALARMMESSAGE=수업 끝\n") << QStringLiteral("수업 끝");
    QTest::newRow("windows line ends")
        << QByteArray("[Message]\r\nAlarmMessage=수업 끝\r\nOther=1\r\n") << QStringLiteral("수업 끝");
    QTest::newRow("no line end") << QByteArray("[Message]\nAlarmMessage=수업 끝")
                                 << QStringLiteral("수업 끝");
    QTest::newRow("cp949") << QByteArray("[Message]\r\nAlarmMessage=") + cp949Ended + "\r\n"
                           << QStringLiteral("수업이 끝났습니다");
    QTest::newRow("utf-8 byte-order mark")
        << QByteArray("\xef\xbb\xbf[Message]\nAlarmMessage=수업 끝\n") << QStringLiteral("수업 끝");
    QTest::newRow("utf-16 byte-order mark") << utf16File << QStringLiteral("수업 끝");
    // With duplicate keys, the first value wins.
    QTest::newRow("first of two keys")
        << QByteArray("[Message]\nAlarmMessage=첫째\nAlarmMessage=둘째\n") << QStringLiteral("첫째");
    QTest::newRow("key of another section")
        << QByteArray("[Other]\nAlarmMessage=다른 곳\n[Message]\nAlarmMessage=여기\n")
        << QStringLiteral("여기");
    QTest::newRow("commented-out key") << QByteArray("[Message]\n;AlarmMessage=주석\n") << fallback;
    QTest::newRow("key missing") << QByteArray("[Message]\nOther=1\n") << fallback;
    QTest::newRow("section missing") << QByteArray("AlarmMessage=구역 없음\n") << fallback;
    // A key that is present but empty yields an empty text, not the fallback. A blank value
    // behaves the same once trimmed.
    QTest::newRow("empty value") << QByteArray("[Message]\nAlarmMessage=\n") << QString();
    QTest::newRow("blank value") << QByteArray("[Message]\nAlarmMessage=   \n") << QString();
    // Unparseable content falls back to the built-in text rather than failing.
    QTest::newRow("garbage") << QByteArray("\x01\x02[[[=\n\xff\xfe garbage") << fallback;
}

// The text each file gives is the text of the alarm window.
void TestTimer::settingsFile() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, alarmText);
    if (TestWorld::onServer())
        QSKIP("the settings file as written is the subject; the server's section would be in it");
    TestWorld world;
    if (!ini.isEmpty()) {
        QFile file(world.path("Timer.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }
    world.openDatabase();
    ScriptedPlayer player;
    TForm1 form(&player);
    // With both timers stopped, only the manual ticks below advance the alarm, so the test is
    // deterministic.
    form.AlarmTimer->stop();
    form.soundTimer1->stop();
    form.ed_name->setText(QStringLiteral("김민수"));
    // Zero minutes makes the new timer due on the very first AlarmTimerTimer tick.
    // soundTimer1Timer then opens the alarm window.
    form.ed_mm->setText(QStringLiteral("0"));
    form.btn_SettingClick();
    form.AlarmTimerTimer();
    form.soundTimer1Timer();
    // Takes ownership of the alarm window through fmMessage's raw pointer, so the window is
    // deleted when the test ends.
    const std::unique_ptr<TfmMessage> alarm(fmMessage.data());
    QVERIFY(alarm);
    QCOMPARE(alarm->Label1->text(), alarmText);
    QFile file(world.path("Timer.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Without a file, the default file is created with exactly this text. With a file, its bytes
    // must stay unchanged.
    if (ini.isEmpty())
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QStringLiteral("[Message]\nAlarmMessage=학생의 수업이 종료 되었습니다.\n"));
    else
        QCOMPARE(file.readAll(), ini); // never written back
}

void TestTimer::input_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("minutes");
    // An empty message means the input is accepted. expectedMinutes is then added to the 09:00
    // start to give the end time.
    QTest::addColumn<QString>("message"); // empty: the timer is set
    QTest::addColumn<qint64>("expectedMinutes");
    QTest::newRow("zero") << "A"
                          << "0" << QString() << qint64(0);
    QTest::newRow("leading zeros") << "A"
                                   << "007" << QString() << qint64(7);
    QTest::newRow("blank name accepted") << " "
                                         << "5" << QString() << qint64(5);
    QTest::newRow("letters") << "A"
                             << "abc" << NumberMessage << qint64(0);
    QTest::newRow("sign") << "A"
                          << "-5" << NumberMessage << qint64(0);
    // Only digits are accepted: a sign or a leading blank is rejected rather than converted.
    QTest::newRow("blank") << "A"
                           << " 5" << NumberMessage << qint64(0);
    QTest::newRow("empty minutes") << "A"
                                   << "" << NumberMessage << qint64(0);
    // The limit is a signed 32-bit count. 2147483647 is accepted and 2147483648 is rejected.
    QTest::newRow("largest") << "A"
                             << "2147483647" << QString() << qint64(2147483647);
    QTest::newRow("many leading zeros") << "A"
                                        << "000000000000000000000000005" << QString() << qint64(5);
    QTest::newRow("just beyond 32 bits") << "A"
                                         << "2147483648" << NumberMessage << qint64(0);
    QTest::newRow("beyond 64 bits") << "A"
                                    << "99999999999999999999" << NumberMessage << qint64(0);
    QTest::newRow("beyond 32 bits") << "A"
                                    << "99999999999" << NumberMessage << qint64(0);
    // When both fields are wrong, only the minutes box appears, so minutes are checked first.
    QTest::newRow("both wrong: minutes first") << ""
                                               << "x" << NumberMessage << qint64(0);
    QTest::newRow("empty name") << ""
                                << "5" << NameMessage << qint64(0);
}

void TestTimer::input() {
    QFETCH(QString, name);
    QFETCH(QString, minutes);
    QFETCH(QString, message);
    QFETCH(qint64, expectedMinutes);
    TimerListWorld w;
    w.setTimer(name, minutes);
    const auto shown = MessageBoxes::takeShown();
    if (!message.isEmpty()) {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, message);
        QVERIFY(w.form->Timers().empty());
        // A rejected entry must not use up a timer number, and it must not write a row.
        QCOMPARE(w.form->LastTimerNo(), 0); // the number is not consumed
        QCOMPARE(w.world.rows("select count(*) from TB_TimerEvent"), QStringList{"0"});
        return;
    }
    QVERIFY(shown.isEmpty());
    QCOMPARE(w.form->Timers().size(), size_t(1));
    // The end time is 09:00 on the test day plus the minutes. For "007" that gives
    // "20240310090700".
    const QString end =
        QDateTime(QDate(2024, 3, 10), QTime(9, 0)).addSecs(expectedMinutes * 60).toString("yyyyMMddHHmmss");
    // Even 2147483647 minutes ends about four thousand years later, so the year stays four digits
    // and the stamp stays 14 characters.
    QCOMPARE(end.size(), 14);
    QCOMPARE(w.world.rows(
                 "select TE_DATE, TE_Seq, TE_NAME, TE_STARTTIME, TE_ENDTIME, TE_ENABLE from TB_TimerEvent"),
             QStringList{"20240310|1|" + name + "|20240310090000|" + end + "|1"});
    // The remaining-time cell shows the duration modulo one day. For "zero" it is "00:00:00". The
    // button column has no text, and the number column shows 1.
    QCOMPARE(
        w.gridRow(1),
        QStringList({name, "09:00", end.mid(8, 2) + ":" + end.mid(10, 2),
                     QTime(0, 0).addSecs(int(expectedMinutes * 60 % 86400)).toString("HH:mm:ss"), "", "1"}));
    QVERIFY(w.grid().HasButton(4, 1));
    QVERIFY(w.form->ed_name->text().isEmpty());
    // The name field is cleared for the next entry, while the minutes field keeps its value for
    // reuse.
    QCOMPARE(w.form->ed_mm->text(), minutes);
}

void TestTimer::enterKeysMoveThenSet() {
    TimerListWorld w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.form->ed_name->setFocus();
    QTest::keyClicks(w.form->ed_name, "Lee");
    // Return in the name field only moves focus on. Enter in the minutes field sets the timer.
    QTest::keyClick(w.form->ed_name, Qt::Key_Return);
    QVERIFY(w.form->ed_mm->hasFocus());
    w.form->ed_mm->selectAll();
    QTest::keyClicks(w.form->ed_mm, "15");
    QTest::keyClick(w.form->ed_mm, Qt::Key_Enter);
    // 15 minutes from 09:00 ends at "20240310091500".
    QCOMPARE(w.world.rows("select TE_NAME, TE_ENDTIME from TB_TimerEvent"),
             QStringList{"Lee|20240310091500"});
    QVERIFY(w.form->ed_name->hasFocus());
}

// The name stays free text: Enter with the offers open still moves on with what was typed.
void TestTimer::nameFieldOffersActiveStudents() {
#ifdef Q_OS_WIN
    QSKIP("The completer's popup hands keyboard focus back, which Qt's minimal platform under Wine does not "
          "give");
#endif
    // PS_STATE 1 marks an active student. "Ollie" has state 0 and must not be offered, so the
    // completer model holds three names.
    const QString student = "insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_STATE) values (%1, '%2', %3)";
    TimerListWorld w({student.arg(1).arg("Kim Lee").arg(1), student.arg(2).arg("Leeds").arg(1),
                      student.arg(3).arg("Ollie").arg(0), student.arg(4).arg("Park").arg(1)});
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.form->ed_name->setFocus();
    QCompleter* completer = w.form->ed_name->completer();
    QVERIFY(completer);
    QTRY_COMPARE(completer->model()->rowCount(), 3);
    // "lee" matches "Kim Lee" in the middle of the name and "Leeds" at its start, but not "Park".
    // Matching is therefore case-insensitive and not limited to the beginning.
    QTest::keyClicks(w.form->ed_name, "lee");
    QTRY_VERIFY(completer->popup()->isVisible());
    QStringList offered;
    for (int row = 0; row < completer->completionCount(); ++row) {
        completer->setCurrentRow(row);
        offered << completer->currentCompletion();
    }
    QCOMPARE(offered, (QStringList{"Kim Lee", "Leeds"}));
    // Return in the popup does not replace the typed text with the highlighted offer. It still
    // moves focus to the minutes field.
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    QCOMPARE(w.form->ed_name->text(), QStringLiteral("lee"));
    QVERIFY(w.form->ed_mm->hasFocus());
}

void TestTimer::numberingContinuesAfterRestart() {
    // LastTimerNo is expected to be the highest sequence number of the current day, cancelled rows
    // included (2 and 4). The previous day's 9 is ignored, so the next timer gets 5.
    TimerListWorld w({storedEvent(1, "a", "20240310080000", "20240310081000", 1),
                      storedEvent(2, "b", "20240310080000", "20240310081000", 0),
                      storedEvent(4, "c", "20240310080000", "20240310081000", 0),
                      storedEvent(9, "old", "20240309080000", "20240309081000", 1, "20240309")});
    QCOMPARE(w.form->LastTimerNo(), 4);
    w.setTimer("d", "10");
    QCOMPARE(w.world.rows("select TE_Seq from TB_TimerEvent where TE_NAME='d'"), QStringList{"5"});
}

void TestTimer::cancelOnlyTimerLeavesEmptyRow() {
    TimerListWorld w;
    w.setTimer("김하나", "30");
    // A queued true answers Yes to the next question. Without one, the scripted box answers
    // Cancel.
    MessageBoxes::queueAnswer(true);
    w.form->sg_listButtonClick(4, 1);
    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().caption, QStringLiteral("Delete"));
    QCOMPARE(shown.first().text, QStringLiteral("김하나학생의 알람을 취소하시겠습니까?"));
    // Cancelling the only timer keeps the single body row but blanks it and removes its button.
    // The stored row is disabled, not deleted.
    QCOMPARE(w.grid().RowCount(), 2);
    QCOMPARE(w.gridRow(1), QStringList({"", "", "", "", "", ""}));
    QVERIFY(!w.grid().HasButton(4, 1));
    QVERIFY(w.form->Timers().empty());
    QCOMPARE(w.world.rows("select TE_ENABLE from TB_TimerEvent"), QStringList{"0"});

    // The blank row is reused, and numbering continues at 2 rather than restarting.
    w.setTimer("박둘", "30");
    QCOMPARE(w.grid().RowCount(), 2);
    QCOMPARE(w.grid().Cells(0, 1), QStringLiteral("박둘"));
    QCOMPARE(w.grid().Cells(5, 1), QStringLiteral("2"));
}

void TestTimer::cancelOneOfTwoRemovesRow() {
    TimerListWorld w;
    w.setTimer("a", "30");
    w.setTimer("b", "40");
    w.setTimer("c", "50");
    MessageBoxes::queueAnswer(true);
    // Cancelling the middle of three timers removes its row, so the rows below move up and the
    // count drops to 3 (header plus two).
    w.form->sg_listButtonClick(4, 2);
    QCOMPARE(w.grid().RowCount(), 3);
    QCOMPARE(w.grid().Cells(0, 1), QStringLiteral("a"));
    QCOMPARE(w.grid().Cells(0, 2), QStringLiteral("c"));
    QCOMPARE(w.form->Timers().size(), size_t(2));
    QCOMPARE(w.world.rows("select TE_Seq, TE_ENABLE from TB_TimerEvent order by TE_Seq"),
             QStringList({"1|1", "2|0", "3|1"}));
}

void TestTimer::cancelAnsweredCancelChangesNothing() {
    TimerListWorld w;
    w.setTimer("a", "30");
    w.form->sg_listButtonClick(4, 1); // no queued answer: Cancel
    QCOMPARE(MessageBoxes::takeShown().size(), 1);
    QCOMPARE(w.gridRow(1).first(), QStringLiteral("a"));
    QCOMPARE(w.form->Timers().size(), size_t(1));
    QCOMPARE(w.world.rows("select TE_ENABLE from TB_TimerEvent"), QStringList{"1"});
}

void TestTimer::cancelAfterMidnightCancelsStoredRow_data() {
    QTest::addColumn<bool>("reloaded");
    QTest::newRow("set before midnight") << false;
    QTest::newRow("reloaded before midnight") << true;
}

// The next day already holds a row of the same number; only the timer's own row may change.
void TestTimer::cancelAfterMidnightCancelsStoredRow() {
    QFETCH(bool, reloaded);
    // A row with sequence 1 already exists for the next day. The cancellation must therefore match
    // on the timer's own date as well as its number.
    TimerListWorld w({storedEvent(1, "next day", "20240311000100", "20240311010100", 1, "20240311")});
    w.world.setNow(QDateTime(QDate(2024, 3, 10), QTime(23, 50)));
    // Both ways a late timer can exist are covered: set by hand at 23:50 for 50 minutes, or
    // reloaded from a stored row by start().
    if (reloaded) {
        w.world.exec(storedEvent(1, "late", "20240310234000", "20240311004000", 1));
        w.start();
    } else {
        w.setTimer("late", "50");
    }
    // Cancelling at 00:10 the next day must still disable the row dated the day before.
    w.world.setNow(QDateTime(QDate(2024, 3, 11), QTime(0, 10)));
    MessageBoxes::queueAnswer(true);
    w.form->sg_listButtonClick(4, 1);
    QVERIFY(w.form->Timers().empty());
    QCOMPARE(w.world.rows("select TE_DATE, TE_NAME, TE_ENABLE from TB_TimerEvent order by TE_DATE"),
             QStringList({"20240310|late|0", "20240311|next day|1"}));
}

void TestTimer::remainingTimeShowsTimeOfDayPart() {
    TimerListWorld w;
    // 1500 minutes is 90000 s. Modulo 86400 that leaves 3600 s, shown as "01:00:00".
    w.setTimer("long", "1500");
    QCOMPARE(w.grid().Cells(3, 1), QStringLiteral("01:00:00"));
    // After 61 s, 3539 s remain, which is "00:58:59".
    w.world.addSeconds(61);
    w.form->AlarmTimerTimer();
    QCOMPARE(w.grid().Cells(3, 1), QStringLiteral("00:58:59"));
}

void TestTimer::countdownMarksDueTimers() {
    TimerListWorld w;
    // With the sound timer stopped, it becoming active again shows that a due timer started the
    // sound.
    w.form->soundTimer1->stop();
    w.setTimer("first", "1");
    w.setTimer("second", "1");
    w.setTimer("later", "2");
    // At 59 s the one-minute timers have 1 s left and nothing sounds yet.
    w.world.addSeconds(59);
    w.form->AlarmTimerTimer();
    QCOMPARE(w.grid().Cells(3, 1), QStringLiteral("00:00:01"));
    QVERIFY(!w.form->soundTimer1->isActive());

    // At 60 s both one-minute timers are marked to sound and their remaining time stops at zero.
    // The two-minute timer shows one minute left, and AlarmTimer keeps running.
    w.world.addSeconds(1);
    w.form->AlarmTimerTimer();
    QCOMPARE(w.form->Timers().at(0).record->AlarmSound(), 1);
    QCOMPARE(w.form->Timers().at(1).record->AlarmSound(), 1);
    QCOMPARE(w.form->Timers().at(2).record->AlarmSound(), 0);
    QCOMPARE(w.grid().Cells(3, 1), QStringLiteral("00:00:00"));
    QCOMPARE(w.grid().Cells(3, 2), QStringLiteral("00:00:00"));
    QCOMPARE(w.grid().Cells(3, 3), QStringLiteral("00:01:00"));
    QVERIFY(w.form->soundTimer1->isActive());
    QVERIFY(w.form->AlarmTimer->isActive());
}

void TestTimer::restartReloadsRunningTimersOfTheDay() {
    // Only the current day's enabled rows whose end is strictly after 09:00 are reloaded. "ended"
    // (08:59:59) and "endsNow" (09:00:00) are dropped, as are the cancelled row, the row dated the
    // day before (even though it ends today) and the row with malformed times.
    TimerListWorld w({storedEvent(1, "running", "20240310083000", "20240310093000", 1),
                      storedEvent(2, "ended", "20240310080000", "20240310085959", 1),
                      storedEvent(3, "cancelled", "20240310083000", "20240310093000", 0),
                      storedEvent(4, "endsNow", "20240310080000", "20240310090000", 1),
                      storedEvent(1, "yesterday", "20240309083000", "20240310093000", 1, "20240309"),
                      storedEvent(5, "damaged", "2024031", "2024031099", 1)});
    QCOMPARE(w.grid().RowCount(), 2);
    QCOMPARE(w.gridRow(1), QStringList({"running", "08:30", "09:30", "00:30:00", "", "1"}));
    QCOMPARE(w.form->Timers().size(), size_t(1));
    QCOMPARE(w.form->Timers().front().record->StartTime(), QDateTime(QDate(2024, 3, 10), QTime(8, 30)));
    // The malformed row is not reloaded, but its sequence number 5 still counts for numbering.
    QCOMPARE(w.form->LastTimerNo(), 5);
}

void TestTimer::quotedNameSurvivesRestart() {
    TimerListWorld w;
    // The apostrophe must survive both the insert and the reload done by start().
    w.setTimer("O'Neil", "30");
    w.start();
    QCOMPARE(w.grid().Cells(0, 1), QStringLiteral("O'Neil"));
}

void TestTimer::menuOpensFreshModalWindows_data() {
    // The action's object name in the tray menu, and the title its window must have.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("title");
    QTest::newRow("attendance") << "N1"
                                << "보고서";
    QTest::newRow("collection") << "N3"
                                << "수납처리";
    QTest::newRow("payment report") << "mn_PaymentReport"
                                    << "수납현황보고서";
    QTest::newRow("notice log") << "mn_NoticeReport"
                                << "알림기록";
}

void TestTimer::menuOpensFreshModalWindows() {
    QFETCH(QString, item);
    QFETCH(QString, title);
    TimerListWorld w;
    QAction* action = w.form->pm_TrayMenu->findChild<QAction*>(item);
    QVERIFY(action);
    QList<QPointer<QWidget>> opened;
    for (int round = 0; round < 2; ++round) {
        // The zero-delay shot runs inside the modal loop the action opens. It records the active
        // modal window and closes it.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            opened << modal;
            if (modal) modal->close();
        });
        action->trigger();
    }
    // Two triggers give two windows, and both QPointers are null afterwards. Each trigger
    // therefore builds a new window, which is deleted when closed.
    QCOMPARE(opened.size(), 2);
    for (const QPointer<QWidget>& window : opened)
        QVERIFY(!window); // destroyed once closed
    // Each opens centred on the main window: Qt places a dialog over its owner. (The offscreen
    // screen is smaller than these windows, so where they end up is checked end to end.)
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        QCOMPARE(modal->windowTitle(), title);
        // The dialog's parent is the main form, which is what lets Qt place it over that form.
        QCOMPARE(modal->parentWidget(), w.form.get());
        modal->close();
    });
    action->trigger();
}

void TestTimer::closeHidesAndExitCommandQuits() {
    TimerListWorld w;
    w.setTimer("a", "30");
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    // Closing only minimises the window (offscreen there is no tray). Timers keep counting, and
    // the tray's show command restores the window.
    w.form->Btn_CloseClick();
    QVERIFY(w.form->isMinimized());
    QVERIFY(w.form->AlarmTimer->isActive());
    QCOMPARE(w.form->Timers().size(), size_t(1));
    w.form->mn_trayVisibleClick();
    QVERIFY(w.form->isVisible());
    QVERIFY(!w.form->isMinimized());

    // The exit command hides the form, drops all timers and stops both timers.
    w.form->mn_trayCloseClick();
    QVERIFY(!w.form->isVisible());
    QVERIFY(w.form->Timers().empty());
    QVERIFY(!w.form->AlarmTimer->isActive());
    QVERIFY(!w.form->soundTimer1->isActive());
    // The timer rows stay enabled, so a later start reloads them.
    QCOMPARE(w.world.rows("select TE_ENABLE from TB_TimerEvent"), QStringList{"1"}); // stays stored
    w.form->AlarmTimerTimer();
    QVERIFY(!w.form->AlarmTimer->isActive()); // never re-armed after the exit command
}

// Runs last: the exit command asks the application to quit.
void TestTimer::exitWhileCancelQuestionIsOpen() {
    TimerListWorld w;
    w.setTimer("a", "30");
    w.setTimer("b", "30");
    MessageBoxes::queueAnswer(true);
    // The exit command runs while the cancel question is still open. When the Yes answer returns,
    // there is no timer left to cancel, so neither stored row is disabled.
    MessageBoxes::whileNextQuestion([&] { w.form->mn_trayCloseClick(); });
    w.form->sg_listButtonClick(4, 1);
    QVERIFY(w.form->Timers().empty());
    QCOMPARE(w.world.rows("select TE_ENABLE from TB_TimerEvent"), QStringList({"1", "1"}));
}

// Creates the QApplication and runs the slots. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(TestTimer)
#include "tst_timer.moc"
