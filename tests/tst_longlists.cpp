#include "MainWindowWorld.h"
#include "TrayWindows.h"

#include "dialogs/SaveDialog.h"
#include "grid/TAdvStringGrid.h"
#include "report/uNoticeReport.h"
#include "report/uReport.h"
#include "tuition/uPaymentProcess.h"
#include "tuition/uPaymentReport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <functional>
#include <memory>

// Lists of 100,000 rows: the windows stay alive while they fill, and whatever is asked of a list
// that is still filling acts on the whole list.

namespace {

constexpr int LongList = 100000;

// count rows made by one statement: n runs from 1 to count.
void insertNumbered(TestWorld& w, const QString& insertSelect, int count) {
    w.exec(QStringLiteral("insert into %1 with recursive n(i) as (select 1 union all select i + 1 from n "
                          "where i < %2) select %3 from n")
               .arg(insertSelect.section(QLatin1Char('|'), 0, 0))
               .arg(count)
               .arg(insertSelect.section(QLatin1Char('|'), 1)));
}

// Today's timers of the attendance report.
void addTimersToday(TestWorld& w, int count) {
    insertNumbered(w, "TB_TimerEvent|'20240310', 100 + i, '학생' || i, '20240310080000', '20240310083000', 1",
                   count);
}

// Today's notices of the notice log, failed.
void addNoticesToday(TestWorld& w, int count) {
    insertNumbered(
        w,
        "TB_Notice (NT_EVENTID, NT_KIND, NT_DATE, NT_OCCURRED, NT_NAME, NT_PHONE, NT_STATE, "
        "NT_ATTEMPTS, NT_QUEUED, NT_NEXTTRY, NT_ERROR)|'arrival:20240310:' || i || ':1', 'arrival', "
        "'20240310', '2024-03-10T09:00:00+09:00', '학생' || i, '01012345678', '실패', 1, "
        "'20240310090000', '20240310090000', 'gateway down'",
        count);
}

void addStudents(TestWorld& w, int count, const QString& lastPayMonth) {
    insertNumbered(w,
                   "TB_PaymentSet (PS_SEQ, PS_NAME, PS_DAY, PS_AMT, PS_LASTPAYMONTH, PS_LASTPAYDAY, "
                   "PS_STATE)|i, '학생' || i, 15, 1000, " +
                       lastPayMonth + ", null, 1",
                   count);
}

void addMarchPayments(TestWorld& w, int count) {
    insertNumbered(w, "TB_MonthPaymentList|'202403', i, i, '20240305', 1, 1000", count);
}

// The rows of a workbook's first sheet, counted in its XML (a full reader takes long on 100,000).
int workbookRows(const QString& path) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile; print(zipfile.ZipFile(sys.argv[1])"
                                 ".read('xl/worksheets/sheet1.xml').count(b'<row '))"),
                  path});
    if (!python.waitForFinished(60000)) return -1;
    return python.readAllStandardOutput().trimmed().toInt();
}

// Whether a list is filling: its rows are there, the last one still empty.
bool halfFilled(const TAdvStringGrid* list) {
    return list && list->RowCount() > 2 && list->Cells(1, list->RowCount() - 1).isEmpty();
}

// Runs the action at the first moment the fill that follows hands control to pending events once
// its rows are being written (the statement before may hand it over as well), and tells whether
// the list was still partly empty then.
class DuringFill : public QObject {
public:
    bool partial = false;

    DuringFill(const std::function<TAdvStringGrid*()>& grid, const std::function<void()>& action)
        : m_action(action) {
        QTimer::singleShot(0, this, [this, grid] { awaitRows(grid()); });
    }

private:
    void awaitRows(TAdvStringGrid* list) {
        if (list->RowCount() > 2) return act(list);
        connect(list->model(), &QAbstractItemModel::rowsInserted, this, [this, list] {
            if (list->RowCount() <= 2) return;
            disconnect(list->model(), nullptr, this, nullptr);
            QTimer::singleShot(0, this, [this, list] { act(list); });
        });
    }

    void act(TAdvStringGrid* list) {
        partial = halfFilled(list);
        m_action();
    }

    std::function<void()> m_action;
};

} // namespace

using ListOf = std::function<TAdvStringGrid*()>;
using Rows = std::function<void(TestWorld&)>;

// The list of a window of the class being made (its constructor fills it), found among the
// top-level windows.
template <class Window> ListOf listInTheMaking(const char* name) {
    return [name]() -> TAdvStringGrid* {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<Window*>(window)) return window->findChild<TAdvStringGrid*>(QLatin1String(name));
        return nullptr;
    };
}

class TestLongLists : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyTrayWindowWithAListIsHere();
    void countdownTicksWhileAListFills_data();
    void countdownTicksWhileAListFills();
    void exportDuringFillHoldsEveryRow();
    void actionDuringFillTakesTheWholeList_data();
    void actionDuringFillTakesTheWholeList();
    // Last: a case of the attendance report right after it was at times no longer caught half-way
    // through its fill (not understood yet).
    void countdownTicksWhileTheNoticeLogFills_data();
    void countdownTicksWhileTheNoticeLogFills();

private:
    static void fillingColumns();
    void countdownTicksWhileFilling();
};

// Windows with a list besides those this test fills: the main window's own list is short.
void TestLongLists::everyTrayWindowWithAListIsHere() {
    MainWindowWorld m;
    const QList<WindowMaker> tested{[&m] { return new TForm1(&m.player); }, [] { return new TfmReport; },
                                    [] { return new TfmPaymentProcess; }, [] { return new TfmPaymentReport; },
                                    [] { return new TfmNoticeReport; }};
    const QStringList missing = trayWindowsMissing(*m.form, tested, hasList);
    QVERIFY2(missing.isEmpty(), qPrintable("lists not filled long: " + missing.join(", ")));
}

void TestLongLists::fillingColumns() {
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<WindowMaker>("make");
    QTest::addColumn<ListOf>("list");
    QTest::addColumn<int>("listed");
}

void TestLongLists::countdownTicksWhileAListFills_data() {
    fillingColumns();
    QTest::newRow("attendance report")
        << Rows([](TestWorld& w) { addTimersToday(w, LongList); })
        << WindowMaker([] { return new TfmReport; }) << listInTheMaking<TfmReport>("sg_EmployeeList")
        << LongList + 2; // and the main window's own timer
}

void TestLongLists::countdownTicksWhileAListFills() {
    countdownTicksWhileFilling();
}

void TestLongLists::countdownTicksWhileTheNoticeLogFills_data() {
    fillingColumns();
    QTest::newRow("notice log") << Rows([](TestWorld& w) { addNoticesToday(w, LongList); })
                                << WindowMaker([] { return new TfmNoticeReport; })
                                << listInTheMaking<TfmNoticeReport>("sg_NoticeList")
                                << LongList + 2; // and the arrival of the main window's own timer
}

void TestLongLists::countdownTicksWhileTheNoticeLogFills() {
    countdownTicksWhileFilling();
}

// The main window counts down once a second; a long fill elsewhere must not hold that back.
void TestLongLists::countdownTicksWhileFilling() {
    QFETCH(Rows, rows);
    QFETCH(WindowMaker, make);
    QFETCH(ListOf, list);
    QFETCH(int, listed);
    MainWindowWorld m;
    m.world.setNow(QDateTime(QDate(2024, 3, 10), QTime(9, 0)), true);
    m.setTimer(QStringLiteral("김민수"), QStringLiteral("60"));
    rows(m.world);
    const auto countdown = [&] { return m.form->sg_list->Cells(3, 1); };

    QString atStart;
    QStringList ticks;
    connect(m.form->AlarmTimer, &QTimer::timeout, this, [&] {
        if (halfFilled(list())) ticks << countdown();
    });
    const DuringFill slow(list, [&] {
        atStart = countdown();
        QThread::msleep(1100); // the fill's rows take their time
    });
    const std::unique_ptr<QWidget> window(make());
    QVERIFY(slow.partial);
    QCOMPARE(list()->RowCount(), listed);
    QVERIFY2(!ticks.isEmpty(), "no tick while the list filled");
    QVERIFY2(ticks.last() != atStart, qPrintable(atStart + " stayed"));
}

void TestLongLists::exportDuringFillHoldsEveryRow() {
    TestWorld w;
    w.openDatabase();
    addTimersToday(w, LongList);
    const ScriptedSaveDialog dialog;
    const QString path = w.path(QStringLiteral("list.xlsx"));
    const DuringFill click([] { return fmReport ? fmReport->sg_EmployeeList : nullptr; },
                           [&] {
                               SaveDialog::queueFileName(path);
                               fmReport->btn_Excel->click();
                           });
    TfmReport report;
    QVERIFY(click.partial);
    QVERIFY(report.btn_Excel->isEnabled());
    QCOMPARE(workbookRows(path), LongList + 1);
}

using Picker = std::function<QWidget*(QWidget*)>;

// The window being made: its global is set before its list fills.
QWidget* windowInTheMaking() {
    if (fmPaymentProcess) return fmPaymentProcess;
    return fmPaymentReport;
}

void TestLongLists::actionDuringFillTakesTheWholeList_data() {
    QTest::addColumn<QString>("lastPayMonth");
    QTest::addColumn<bool>("payments");
    QTest::addColumn<WindowMaker>("make");
    QTest::addColumn<Picker>("button");
    QTest::addColumn<QString>("countSql");
    QTest::addColumn<int>("expected");
    const WindowMaker collection = [] { return new TfmPaymentProcess; };
    const WindowMaker report = [] { return new TfmPaymentReport; };
    const auto collectionButton = [](QPushButton* TfmPaymentProcess::*button) {
        return Picker([button](QWidget* form) { return static_cast<TfmPaymentProcess*>(form)->*button; });
    };
    QTest::newRow("pay") << "null" << false << collection << collectionButton(&TfmPaymentProcess::btn_Pay)
                         << "select count(*) from TB_MonthPaymentList" << LongList;
    QTest::newRow("delete") << "null" << false << collection
                            << collectionButton(&TfmPaymentProcess::btn_Delete)
                            << "select count(*) from TB_PaymentSet where PS_STATE = 1" << 0;
    QTest::newRow("cancel in the report")
        << "'202403'" << true << report
        << Picker([](QWidget* form) { return static_cast<TfmPaymentReport*>(form)->btn_paycancel; })
        << "select count(*) from TB_MonthPaymentList" << 0;
}

// The check-all box and the button are clicked while the list fills; the question is answered yes.
// (The collection window's cancel takes the same way as its payment and delete; it looks each
// student's payments up without an index, too slow for 100,000 students in a test.)
void TestLongLists::actionDuringFillTakesTheWholeList() {
    QFETCH(QString, lastPayMonth);
    QFETCH(bool, payments);
    QFETCH(WindowMaker, make);
    QFETCH(Picker, button);
    QFETCH(QString, countSql);
    QFETCH(int, expected);
    TestWorld w;
    w.openDatabase();
    // 100,000 statements and more, each its own transaction.
    w.exec("PRAGMA synchronous = OFF");
    w.exec("PRAGMA journal_mode = MEMORY");
    addStudents(w, LongList, lastPayMonth);
    if (payments) addMarchPayments(w, LongList);
    MessageBoxes::queueAnswer(true);
    const auto grid = []() -> TAdvStringGrid* {
        QWidget* form = windowInTheMaking();
        return form ? form->findChild<TAdvStringGrid*>(QStringLiteral("sg_list")) : nullptr;
    };
    const DuringFill click(grid, [&] {
        clickHeaderCheckBox(grid());
        qobject_cast<QAbstractButton*>(button(windowInTheMaking()))->click();
    });
    const std::unique_ptr<QWidget> window(make());
    QVERIFY(click.partial);
    QCOMPARE(w.rows(countSql), QStringList{QString::number(expected)});
}

QTEST_MAIN(TestLongLists)
#include "tst_longlists.moc"
