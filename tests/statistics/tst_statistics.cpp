#include "TestSupport.h"

#include "dialogs/MessageBoxes.h"
#include "dialogs/SaveDialog.h"
#include "grid/TAdvStringGrid.h"
#include "report/uReport.h"
#include "statistics/StatisticsData.h"
#include "statistics/uStatistics.h"
#include "tuition/uPaymentReport.h"

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <functional>

namespace {

void addStudent(TestWorld& w, int seq, qint64 amount, int state) {
    w.exec(QStringLiteral("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_PHONENUM1, PS_PHONENUM2, PS_DAY, "
                          "PS_AMT, PS_LASTPAYMONTH, PS_LASTPAYDAY, PS_STATE) "
                          "values (%1, '학생%1', '', '', 5, %2, '202403', '20240305', %3)")
               .arg(seq)
               .arg(amount)
               .arg(state));
}

void addPayment(TestWorld& w, const QString& month, int seq, int student, qint64 amount) {
    w.exec(QStringLiteral("insert into TB_MonthPaymentList (MP_MONTH, MP_SEQ, PS_SEQ, MP_PAYDAY, MP_STATE, "
                          "MP_AMT) values ('%1', %2, %3, '%4', 1, %5)")
               .arg(month)
               .arg(seq)
               .arg(student)
               .arg(month + "05")
               .arg(amount));
}

void addTimer(TestWorld& w, const QString& day, int seq, const QString& start, int enable) {
    w.exec(QStringLiteral("insert into TB_TimerEvent (TE_DATE, TE_Seq, TE_NAME, TE_STARTTIME, TE_ENDTIME, "
                          "TE_ENABLE) values ('%1', %2, '학생', '%1%3', '%1235959', %4)")
               .arg(day)
               .arg(seq)
               .arg(start)
               .arg(enable));
}

// Two years of payments with months missing, a month of a removed student's payments and amounts
// whose sum needs more than 32 bits; the roster with a removed student; February of a leap year
// with cancelled timers, and timers on both sides of it. Today is 10 February 2024.
void seed(TestWorld& w) {
    w.openDatabase();
    w.setNow(QDateTime(QDate(2024, 2, 10), QTime(9, 0)));
    addStudent(w, 1, 150000, 1);
    addStudent(w, 2, 2147483647, 1);
    addStudent(w, 3, 90000, 0); // removed
    addStudent(w, 4, 120000, 1);
    int seq = 0;
    for (const char* month : {"202301", "202302", "202305", "202311"}) {
        ++seq;
        addPayment(w, month, seq, 1, 150000 + seq);
    }
    addPayment(w, "202305", ++seq, 3, 90000);
    for (const char* month : {"202401", "202402", "202403", "202406"}) {
        addPayment(w, month, ++seq, 1, 150000);
        ++seq;
        addPayment(w, month, seq, 4, 120000 + seq);
    }
    addPayment(w, "202402", ++seq, 3, 90000); // of a student since removed
    addPayment(w, "202406", ++seq, 2, 2147483647);
    addPayment(w, "202406", ++seq, 2, 2147483647);
    addPayment(w, "202501", ++seq, 1, 7); // after both years
    // Before both years; the year before 2023.
    addPayment(w, "202212", ++seq, 1, 7);

    int timer = 0;
    const QStringList starts{"085900", "090000", "091500", "143000", "235959", "000000"};
    for (int day = 1; day <= 29; day += 2)
        for (int i = 0; i < 1 + day % 4; ++i)
            addTimer(w, QStringLiteral("202402%1").arg(day, 2, 10, QChar('0')), ++timer,
                     starts[(day + i) % 6], (day + i) % 5 == 0 ? 0 : 1);
    addTimer(w, "20240229", ++timer, "180000", 0);
    addTimer(w, "20240131", ++timer, "100000", 1);
    addTimer(w, "20240301", ++timer, "100000", 1);
}

qint64 sumOf(TestWorld& w, const QString& sql) {
    return w.rows(sql).value(0).toLongLong();
}

QChartView* viewIn(QStackedWidget* stack) {
    return stack ? qobject_cast<QChartView*>(stack->widget(0)) : nullptr;
}

// The values of the chart's bar sets and lines, by series name.
QMap<QString, QVector<qreal>> chartNumbers(QChartView* view) {
    QMap<QString, QVector<qreal>> numbers;
    for (QAbstractSeries* series : view->chart()->series()) {
        if (auto* bars = qobject_cast<QBarSeries*>(series)) {
            for (QBarSet* set : bars->barSets())
                for (int i = 0; i < set->count(); ++i)
                    numbers[set->label()].append(set->at(i));
        } else if (auto* line = qobject_cast<QLineSeries*>(series)) {
            for (const QPointF& point : line->points())
                numbers[line->name()].append(point.y());
        }
    }
    return numbers;
}

template <class Values> QVector<qreal> asReals(const Values& values) {
    return QVector<qreal>(values.begin(), values.end());
}

QBarSeries* barsOf(QChart* chart) {
    for (QAbstractSeries* series : chart->series())
        if (auto* bars = qobject_cast<QBarSeries*>(series)) return bars;
    return nullptr;
}

// Where bar aCategory of set aSet (of aSets) stands, half-way up the plot area: short bars are
// chosen by their column.
QPoint barPoint(QChartView* view, int aSet, int aSets, int aCategory) {
    QChart* chart = view->chart();
    QBarSeries* bars = barsOf(chart);
    if (!bars) return QPoint();
    const qreal width = bars->barWidth();
    const qreal x = aCategory - width / 2 + (aSet + 0.5) * width / aSets;
    QPointF inChart = chart->mapToPosition(QPointF(x, 0), bars);
    inChart.setY(chart->plotArea().center().y());
    return view->mapFromScene(chart->mapToScene(inChart));
}

void clickBar(QChartView* view, int aSet, int aSets, int aCategory) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      barPoint(view, aSet, aSets, aCategory));
}

// Runs aLook on the modal window a click opens, then closes it.
void whenModalOpens(std::function<void(QWidget*)> aLook, bool& bSeen) {
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, aLook, &bSeen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == fmStatistics) return;
        poll->stop();
        poll->deleteLater();
        bSeen = true;
        aLook(modal);
        modal->close();
    });
    poll->start();
}

} // namespace

class TestStatistics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chartsShowTheSumsOfTheDatabase();
    void emptyDatabase();
    void clickOpensTheReport();
    void pictureAndWorkbook();
};

void TestStatistics::chartsShowTheSumsOfTheDatabase() {
    TestWorld w;
    seed(w);
    w.takeStatements();
    TfmStatistics form;
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("통계"));
    // One aggregate statement for each tab, the attendance's once its tab is shown.
    QStringList statements = w.takeStatements();
    QCOMPARE(statements.size(), 1);
    QVERIFY(form.Attendance().from.isNull());
    form.tab_Charts->setCurrentIndex(1);
    statements += w.takeStatements();
    QCOMPARE(statements.size(), 2);
    for (const QString& sql : statements)
        QVERIFY2(sql.contains("group by"), qPrintable(sql));
    form.tab_Charts->setCurrentIndex(0);

    const StatisticsData::Collections money = form.Collections();
    QCOMPARE(money.year, 2024);
    for (int month = 1; month <= 12; ++month) {
        const QString sql =
            QStringLiteral("select sum(MP_AMT) from TB_MonthPaymentList where MP_MONTH = '%1%2'");
        QCOMPARE(money.thisYear[month - 1], sumOf(w, sql.arg(2024).arg(month, 2, 10, QChar('0'))));
        QCOMPARE(money.yearBefore[month - 1], sumOf(w, sql.arg(2023).arg(month, 2, 10, QChar('0'))));
    }
    QCOMPARE(money.thisYear[5], 150000 + 120000 + 13 + 2 * qint64(2147483647)); // beyond 32 bits
    QCOMPARE(money.rosterMonthly, sumOf(w, "select sum(PS_AMT) from TB_PaymentSet where PS_STATE = 1"));
    QCOMPARE(money.total(),
             sumOf(w, "select sum(MP_AMT) from TB_MonthPaymentList where MP_MONTH like '2024%'"));

    // February 2024 has 29 days.
    const StatisticsData::Attendance days = form.Attendance();
    QCOMPARE(days.from, QDate(2024, 2, 1));
    QCOMPARE(days.to, QDate(2024, 2, 29));
    QCOMPARE(days.held.size(), 29);
    std::array<qint64, 24> arrivals{}, arrivalsCancelled{};
    for (const QString& row :
         w.rows("select TE_STARTTIME, TE_ENABLE from TB_TimerEvent where TE_DATE like '202402%'")) {
        const QStringList cells = row.split('|');
        (cells[1] == "0" ? arrivalsCancelled : arrivals)[cells[0].mid(8, 2).toInt()] += 1;
    }
    for (int day = 1; day <= 29; ++day) {
        const QString date = QStringLiteral("202402%1").arg(day, 2, 10, QChar('0'));
        QCOMPARE(
            days.held[day - 1],
            sumOf(w, "select count(*) from TB_TimerEvent where TE_ENABLE = 1 and TE_DATE = '" + date + "'"));
        QCOMPARE(
            days.cancelled[day - 1],
            sumOf(w, "select count(*) from TB_TimerEvent where TE_ENABLE = 0 and TE_DATE = '" + date + "'"));
    }
    QVERIFY(days.totalCancelled() > 0);
    QCOMPARE(days.cancelled[28], 1 + (29 % 5 == 0 ? 1 : 0) + ((29 + 1) % 5 == 0 ? 1 : 0));
    QCOMPARE(days.arrivals, arrivals);
    QCOMPARE(days.arrivalsCancelled, arrivalsCancelled);

    // What the charts draw.
    QChartView* collections = viewIn(form.st_Collections);
    QVERIFY(collections);
    QCOMPARE(form.st_Collections->currentIndex(), 0);
    const auto drawn = chartNumbers(collections);
    QCOMPARE(drawn.value("2024년"), asReals(money.thisYear));
    QCOMPARE(drawn.value("2023년"), asReals(money.yearBefore));
    QCOMPARE(drawn.value("재원생 수강료"), QVector<qreal>(12, qreal(money.rosterMonthly)));
    QCOMPARE(collections->chart()->title(), QStringLiteral("2024년 월별 수납"));
    const QString total = QLocale(QLocale::English).toString(money.total());
    QCOMPARE(form.lb_CollectionsSummary->text(),
             QStringLiteral("2024년 수납 합계 %1원 (2023년 %2원)")
                 .arg(total, QLocale(QLocale::English).toString(money.totalBefore())));
    QCOMPARE(form.st_Collections->accessibleDescription(), form.lb_CollectionsSummary->text());
    QVERIFY(form.lb_RosterNote->text().contains(QLocale(QLocale::English).toString(money.rosterMonthly)));
    QChartView* dayChart = viewIn(form.st_Days);
    QVERIFY(dayChart);
    QCOMPARE(chartNumbers(dayChart).value("수업"), asReals(days.held));
    QCOMPARE(chartNumbers(dayChart).value("취소"), asReals(days.cancelled));
    QCOMPARE(chartNumbers(viewIn(form.st_Hours)).value("등원"), asReals(arrivals));
    QCOMPARE(chartNumbers(viewIn(form.st_Hours)).value("취소"), asReals(arrivalsCancelled));

    // Amounts with digit groups on hover.
    QTest::mouseMove(collections->viewport(), barPoint(collections, 1, 2, 5));
    QTRY_COMPARE(
        QToolTip::text(),
        QStringLiteral("2024년 6월 수납: %1원").arg(QLocale(QLocale::English).toString(money.thisYear[5])));

    // Days with their Korean weekday.
    form.tab_Charts->setCurrentIndex(1);
    QTest::mouseMove(dayChart->viewport(), barPoint(dayChart, 0, 2, 28));
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("2024-02-29 (목) 수업: %1건").arg(days.held[28]));

    // Another year and another range: read again.
    form.ed_Year->setValue(2023);
    QCOMPARE(form.Collections().thisYear, money.yearBefore);
    QCOMPARE(form.Collections().yearBefore[11], 7);
    form.dt_ToDate->setDate(QDate(2024, 3, 1));
    QCOMPARE(form.Attendance().held.size(), 30);
    QCOMPARE(form.Attendance().held.last(), 1);
    // A year of days at most.
    form.dt_ToDate->setDate(QDate(2026, 1, 1));
    QCOMPARE(form.dt_ToDate->date(), QDate(2025, 1, 31));
    QCOMPARE(form.Attendance().held.size(), 366);
}

void TestStatistics::emptyDatabase() {
    TestWorld w;
    w.openDatabase();
    const QStringList logged = w.logLines(); // the schema's steps
    TfmStatistics form;
    form.show();
    form.tab_Charts->setCurrentIndex(1);
    for (QStackedWidget* stack : {form.st_Collections, form.st_Days, form.st_Hours}) {
        QCOMPARE(stack->currentIndex(), 1);
        auto* label = qobject_cast<QLabel*>(stack->currentWidget());
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("자료가 없습니다"));
        QVERIFY(!stack->accessibleName().isEmpty());
    }
    QCOMPARE(form.lb_CollectionsSummary->text(), QStringLiteral("2024년 수납 합계 0원 (2023년 0원)"));
    QCOMPARE(MessageBoxes::takeShown().size(), 0);
    QCOMPARE(w.logLines(), logged);
}

void TestStatistics::clickOpensTheReport() {
    TestWorld w;
    seed(w);
    TfmStatistics form;
    form.resize(960, 640);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    struct Case {
        int set, category;
        QString month;
        int payments;
    };
    for (const Case& c :
         {Case{1, 2, "2024년 03월", 2}, Case{0, 4, "2023년 05월", 2}, Case{1, 5, "2024년 06월", 4}}) {
        bool seen = false;
        QString month;
        int rows = 0;
        whenModalOpens(
            [&](QWidget* modal) {
                auto* report = qobject_cast<TfmPaymentReport*>(modal);
                QVERIFY(report);
                month = report->ed_PayMonth->text();
                rows = report->sg_list->RowCount() - 2;
            },
            seen);
        clickBar(viewIn(form.st_Collections), c.set, 2, c.category);
        QTRY_VERIFY(seen);
        QCOMPARE(month, c.month);
        QCOMPARE(rows, c.payments);
    }

    form.tab_Charts->setCurrentIndex(1);
    QTest::qWait(50);
    bool seen = false;
    QDate from, to;
    whenModalOpens(
        [&](QWidget* modal) {
            auto* report = qobject_cast<TfmReport*>(modal);
            QVERIFY(report);
            from = report->dt_FromDate->date();
            to = report->dt_ToDate->date();
        },
        seen);
    clickBar(viewIn(form.st_Days), 0, 2, 28);
    QTRY_VERIFY(seen);
    QCOMPARE(from, QDate(2024, 2, 29));
    QCOMPARE(to, QDate(2024, 2, 29));
}

void TestStatistics::pictureAndWorkbook() {
    TestWorld w;
    seed(w);
    TfmStatistics form;
    form.resize(960, 640);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ScriptedSaveDialog dialog;

    const QString png = w.path("chart.png");
    SaveDialog::queueFileName(png);
    QTest::mouseClick(form.btn_Picture, Qt::LeftButton);
    const QImage picture(png);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), form.st_Pages->currentWidget()->size());
    QVERIFY(picture.save(buildFolderFile("statistics-collections.png")));
    QCOMPARE(SaveDialog::takeRequests().value(0).defaultSuffix, QStringLiteral("png"));

    const QString xlsx = w.path("figures.xlsx");
    SaveDialog::queueFileName(xlsx);
    QTest::mouseClick(form.btn_Excel, Qt::LeftButton);
    const WorkbookContent book = readWorkbook(xlsx, 4);
    const QVector<QStringList> rows = form.FigureRows();
    QCOMPARE(book.cells.size(), rows.size());
    QCOMPARE(book.cells[0], rows[0]);
    const StatisticsData::Collections& money = form.Collections();
    for (int month = 0; month < 12; ++month)
        QCOMPARE(book.cells[1 + month], QStringList({QStringLiteral("%1월").arg(month + 1),
                                                     "<n>" + QString::number(money.thisYear[month]),
                                                     "<n>" + QString::number(money.yearBefore[month]),
                                                     "<n>" + QString::number(money.rosterMonthly)}));
    QCOMPARE(book.cells[13].value(1), "<n>" + QString::number(money.total()));
    const int firstDay = 16;
    QCOMPARE(book.cells[firstDay - 1].value(0), QStringLiteral("날짜"));
    QCOMPARE(book.cells[firstDay + 28].value(0), QStringLiteral("<d>2024-02-29 00:00:00"));
    QCOMPARE(book.cells[firstDay + 28].value(2), "<n>" + QString::number(form.Attendance().cancelled[28]));
    QCOMPARE(MessageBoxes::takeShown().size(), 0);

    // Another user's link at the chosen name (a folder all can write) is replaced, not written through.
    form.tab_Charts->setCurrentIndex(1);
    QFile secret(w.path("private.txt"));
    QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("secret") == 6);
    secret.close();
    QVERIFY(QFile::link(secret.fileName(), w.path("days.png")));
    SaveDialog::queueFileName(w.path("days.png"));
    QTest::mouseClick(form.btn_Picture, Qt::LeftButton);
    QVERIFY(!QFileInfo(w.path("days.png")).isSymLink());
    QVERIFY(secret.open(QIODevice::ReadOnly));
    QCOMPARE(secret.readAll(), QByteArray("secret"));
    QImage days(w.path("days.png"));
    QVERIFY(!days.isNull());
    QVERIFY(days.save(buildFolderFile("statistics-attendance.png")));
}

QTEST_MAIN(TestStatistics)
#include "tst_statistics.moc"
