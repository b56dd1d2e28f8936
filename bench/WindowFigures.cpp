/*
 * Measures the list windows (the collection window, the payment report and the attendance report)
 * against a QTableWidget holding the same texts and SQLite running the same statement. ListWindow
 * tells the shared drivers how to make a window and find its grid and name filter. openingFigures
 * times creation and painting, keystrokeFigures times one filter keystroke, and yearFigures times
 * the attendance report widened to a year and its workbook export. Each driver runs its action
 * once unmeasured first, catching the select it sent through the connection's trace and the grid
 * texts it left, so each floor repeats exactly that statement and those rows. windowFigures picks
 * groups by name.
 */
#include "WindowFigures.h"

#include "BenchData.h"
#include "Floors.h"
#include "Measure.h"
#include "data/uDataBase.h"
#include "db/AdoDatabase.h"
#include "dialogs/SaveDialog.h"
#include "grid/TAdvStringGrid.h"
#include "platform/Clock.h"
#include "report/uReport.h"
#include "tuition/uPaymentProcess.h"
#include "tuition/uPaymentReport.h"

#include <QDateEdit>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <memory>

namespace {

// A list window as the bench drives it.
struct ListWindow {
    // Begins every figure name.
    QString name;
    std::function<QString(qsizetype rows)> records; // what a list of so many rows holds
    // Returns a new window, not yet shown, that the caller deletes; making it loads its list.
    std::function<QWidget*()> create;
    // The list grid inside a window made by create.
    std::function<TAdvStringGrid*(QWidget*)> grid;
    // The name filter that keystrokeFigures types into.
    std::function<QLineEdit*(QWidget*)> nameFilter;
};

// The last list statement the database layer was sent while the action ran.
QString lastSelectDuring(const std::function<void()>& action) {
    QString last;
    // Every statement sent while action runs passes through the trace. Those starting with
    // "select", in any case, are kept, each replacing the one before; the trace is cleared
    // afterwards. An action that sends no select gives an empty string.
    TADOConnection::setTrace([&last](const QString& sql) {
        if (sql.startsWith(QLatin1String("select"), Qt::CaseInsensitive)) last = sql;
    });
    action();
    TADOConnection::setTrace({});
    return last;
}

// A statement is timed on its second run: the first brings its pages and code into the caches,
// which the steps before it (filling a list) have just crowded out, for ours and the floor alike.
double secondRunMs(const std::function<double()>& run) {
    // The first result is thrown away.
    run();
    return run();
}

double ourStatementMs(const QString& sql) {
    return secondRunMs([&] {
        return Measure::ms([&] {
            // The query closes as it goes out of scope, inside the clock.
            TADOQuery query(dmDataBase->ADOConnection);
            query.SetSQL(sql);
            query.Open();
        });
    });
}

double sqliteStatementMs(const QString& sql) {
    return secondRunMs([&] { return Floors::sqliteStatementMs(dmDataBase->ADOConnection->handle(), sql); });
}

// The texts of the data rows, every column, hidden ones too.
Table gridTexts(const TAdvStringGrid* grid) {
    Table texts;
    // Row 0 is skipped; the data rows start at row 1.
    for (int row = 1; row < grid->RowCount(); ++row) {
        QStringList cells;
        for (int col = 0; col < grid->ColCount(); ++col)
            cells << grid->Cells(col, row);
        texts << cells;
    }
    return texts;
}

// Korean is typed through an input method: one composed character is committed.
void typeKey(QLineEdit* field, const QString& key) {
    // A commit with no preedit text, sent straight to the field, arrives as one typed character.
    QInputMethodEvent commit;
    commit.setCommitString(key);
    QCoreApplication::sendEvent(field, &commit);
}

QString countText(qsizetype count) {
    // English grouping: 100000 gives "100,000".
    return QLocale(QLocale::English).toString(count);
}

QString rowsText(qsizetype rows) {
    return countText(rows) + QStringLiteral(" rows");
}

// Kept with a ratio limit of 1.5 against a QTableWidget, with no note.
Figure loadFigure(const QString& name, double ours, double floor) {
    return {
        name, QStringLiteral("ms"), ours, floor, QStringLiteral("QTableWidget"), Figure::Limit::Ratio, 1.5,
        {}};
}

// Kept with a ratio limit of 1.2 against SQLite, under the name with ": its statement" added.
Figure statementFigure(const QString& name, double ours, double floor) {
    return {name + QStringLiteral(": its statement"),
            QStringLiteral("ms"),
            ours,
            floor,
            QStringLiteral("SQLite"),
            Figure::Limit::Ratio,
            1.2,
            {}};
}

// Opening: the window created (which loads its list), shown and painted.
QList<Figure> openingFigures(const ListWindow& window, int rounds) {
    QString sql;
    Table texts;
    QSize gridSize;
    {
        // The unmeasured first run yields the select the window sent, the texts its grid shows and
        // the grid's size, which the floor table is given.
        QWidget* form = nullptr;
        sql = lastSelectDuring([&] { form = window.create(); });
        Measure::showPainted(form);
        texts = gridTexts(window.grid(form));
        gridSize = window.grid(form)->size();
        delete form;
    }
    // Four steps, read back in order: [0] window made and painted, [1] a QTableWidget of the same
    // texts and size, [2] and [3] the caught select through the program and on SQLite.
    const QVector<double> medians = Measure::medianMsInRounds(
        rounds, {[&] {
                     QWidget* form = nullptr;
                     const double ms = Measure::ms([&] {
                         form = window.create();
                         Measure::showPainted(form);
                     });
                     // Deleted outside the clock.
                     delete form;
                     return ms;
                 },
                 [&] { return Floors::tableWidgetOpenMs(texts, gridSize); },
                 [&] { return ourStatementMs(sql); }, [&] { return sqliteStatementMs(sql); }});
    // The record text comes from the data row count: 2,000 rows in the collection window give
    // "collection window opened on 2,000 students".
    const QString name = window.name + QStringLiteral(" opened on ") + window.records(texts.size());
    return {loadFigure(name, medians[0], medians[1]), statementFigure(name, medians[2], medians[3])};
}

// One keystroke into the empty name filter of a shown window: the list reloads and is painted.
QList<Figure> keystrokeFigures(const ListWindow& window, int rounds) {
    const std::unique_ptr<QWidget> form(window.create());
    Measure::showPainted(form.get());
    QLineEdit* filter = window.nameFilter(form.get());
    TAdvStringGrid* grid = window.grid(form.get());
    // One Backspace empties the filter, since typeKey commits one character.
    const auto clearFilter = [&] {
        QTest::keyClick(filter, Qt::Key_Backspace);
        Measure::flushPaints();
    };
    // The first keystroke is unmeasured: it gives the select and the filtered rows, and clearing
    // afterwards gives the full list in before.
    const QString sql = lastSelectDuring([&] { typeKey(filter, BenchData::filterKey()); });
    Measure::flushPaints();
    const Table texts = gridTexts(grid);
    const Table before = [&] {
        clearFilter();
        return gridTexts(grid);
    }();

    // The floor starts as the window does before each keystroke: the full list, at the grid's
    // size, shown.
    QTableWidget floorTable(0, grid->ColCount());
    floorTable.resize(grid->size());
    Floors::tableWidgetRefillMs(&floorTable, before);
    Measure::showPainted(&floorTable);

    const QVector<double> medians = Measure::medianMsInRounds(
        rounds, {[&] {
                     const double ms = Measure::ms([&] {
                         typeKey(filter, BenchData::filterKey());
                         Measure::flushPaints();
                     });
                     clearFilter();
                     return ms;
                 },
                 [&] {
                     // The floor refills to the filtered rows, timed, then back to the full list,
                     // untimed.
                     const double ms = Floors::tableWidgetRefillMs(&floorTable, texts);
                     Floors::tableWidgetRefillMs(&floorTable, before);
                     return ms;
                 },
                 [&] { return ourStatementMs(sql); }, [&] { return sqliteStatementMs(sql); }});
    const QString name = window.name + QStringLiteral(": one name-filter keystroke (") +
                         rowsText(texts.size()) + QLatin1Char(')');
    return {loadFigure(name, medians[0], medians[1]), statementFigure(name, medians[2], medians[3])};
}

QList<Figure> listWindowFigures(const ListWindow& window, int rounds) {
    return openingFigures(window, rounds) + keystrokeFigures(window, rounds);
}

ListWindow collectionWindow() {
    return {QStringLiteral("collection window"),
            [](qsizetype rows) { return countText(rows) + QStringLiteral(" students"); },
            [] { return new TfmPaymentProcess; },
            [](QWidget* form) { return static_cast<TfmPaymentProcess*>(form)->sg_list; },
            [](QWidget* form) { return static_cast<TfmPaymentProcess*>(form)->ed_name; }};
}

ListWindow paymentReport() {
    return {QStringLiteral("payment report"),
            // and the total row
            [](qsizetype rows) {
                // One row is the total, so rows - 1 payments: 501 rows read "a month of 500
                // payments".
                return QStringLiteral("a month of ") + countText(rows - 1) + QStringLiteral(" payments");
            },
            [] { return new TfmPaymentReport; },
            [](QWidget* form) { return static_cast<TfmPaymentReport*>(form)->sg_list; },
            [](QWidget* form) { return static_cast<TfmPaymentReport*>(form)->ed_name; }};
}

ListWindow attendanceReport() {
    return {QStringLiteral("attendance report"),
            [](qsizetype rows) {
                return QStringLiteral("today's ") + countText(rows) + QStringLiteral(" timers");
            },
            [] { return new TfmReport; },
            [](QWidget* form) { return static_cast<TfmReport*>(form)->sg_EmployeeList; },
            [](QWidget* form) { return static_cast<TfmReport*>(form)->ed_SearchName; }};
}

// The attendance report widened from today to a year, and that year saved as a workbook.
QList<Figure> yearFigures(const QString& workDir, int rounds) {
    // One report, shown, switched between today and a year back through its from-date; each switch
    // ends with flushPaints, so the reload and the painting both fall inside whatever clock
    // surrounds it.
    TfmReport form;
    Measure::showPainted(&form);
    const QDate today = Clock::today();
    const auto widen = [&] {
        form.dt_FromDate->setDate(today.addYears(-1));
        Measure::flushPaints();
    };
    const auto narrow = [&] {
        form.dt_FromDate->setDate(today);
        Measure::flushPaints();
    };
    // Widening once, unmeasured, yields the year's select, its texts and its workbook cells before
    // narrowing back.
    const QString sql = lastSelectDuring(widen);
    const Table texts = gridTexts(form.sg_EmployeeList);
    // date, arrival and leaving are date and time cells in the workbook
    const QVector<QVector<Floors::WorkbookCell>> cells =
        Floors::workbookCells(form.sg_EmployeeList->ExportTable(), {0}, {2, 3});
    // Back to today, as the floor table and the first round start.
    narrow();
    const Table todayTexts = gridTexts(form.sg_EmployeeList);

    // The floor takes the grid's column count and size and starts with today's rows.
    QTableWidget floorTable(0, form.sg_EmployeeList->ColCount());
    floorTable.resize(form.sg_EmployeeList->size());
    Floors::tableWidgetRefillMs(&floorTable, todayTexts);
    Measure::showPainted(&floorTable);

    // Each round widens, timed, then narrows, untimed; the floor does the same with the year's
    // texts and then today's.
    const QVector<double> load = Measure::medianMsInRounds(
        rounds, {[&] {
                     const double ms = Measure::ms(widen);
                     narrow();
                     return ms;
                 },
                 [&] {
                     const double ms = Floors::tableWidgetRefillMs(&floorTable, texts);
                     Floors::tableWidgetRefillMs(&floorTable, todayTexts);
                     return ms;
                 },
                 [&] { return ourStatementMs(sql); }, [&] { return sqliteStatementMs(sql); }});

    // Widened again so every export writes the year's rows.
    widen();
    const QString ours = workDir + QStringLiteral("/attendance.xlsx");
    const QString floor = workDir + QStringLiteral("/attendance-floor.xlsx");
    const QVector<double> export_ =
        Measure::medianMsInRounds(rounds, {[&] {
                                               // The file name is queued before the click, so the
                                               // export saves to ours.
                                               SaveDialog::queueFileName(ours);
                                               return Measure::ms([&] { form.btn_Excel->click(); });
                                           },
                                           [&] { return Floors::xlsxwriterMs(floor, cells); }});

    const QString name =
        QStringLiteral("attendance report over one year (") + rowsText(texts.size()) + QLatin1Char(')');
    // The note gives both file sizes in whole KB, rounded down: 2,559,999 bytes reads 2499.
    Figure exported{name + QStringLiteral(": its workbook export"),
                    QStringLiteral("ms"),
                    export_[0],
                    export_[1],
                    QStringLiteral("libxlsxwriter"),
                    Figure::Limit::Ratio,
                    1.3,
                    QStringLiteral("%1 KB written, floor %2 KB")
                        .arg(QFileInfo(ours).size() / 1024)
                        .arg(QFileInfo(floor).size() / 1024)};
    // The widening against the QTableWidget refill, its statement against SQLite, and the export
    // against libxlsxwriter with a ratio limit of 1.3.
    return {loadFigure(name, load[0], load[1]), statementFigure(name, load[2], load[3]), exported};
}

} // namespace

QList<Figure> windowFigures(const QString& workDir, int rounds, const QString& only) {
    // An empty only runs every group. Otherwise only the group it names runs: "collection",
    // "payments", "attendance" or "year"; any other value gives no figures.
    const auto wanted = [&only](const char* group) { return only.isEmpty() || only == QLatin1String(group); };
    QList<Figure> figures;
    if (wanted("collection")) figures << listWindowFigures(collectionWindow(), rounds);
    if (wanted("payments")) figures << listWindowFigures(paymentReport(), rounds);
    // The attendance report gets only its opening figures here, no keystroke figures.
    if (wanted("attendance")) figures << openingFigures(attendanceReport(), rounds);
    if (wanted("year")) figures << yearFigures(workDir, rounds);
    return figures;
}
