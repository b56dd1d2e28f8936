/*
 * Measures what storing notices to parents costs the program, each time against a floor doing
 * similar work on the same database connection. settingFigure times the program's own store of a
 * timer with its notices beside a single insert of the timer row. leastNoticeFigures does the
 * timer and two notice rows straight through SQLite with prepared statements, beside the timer
 * alone done the same way. hangingGatewayFigure times one countdown pass of a fresh main window
 * while the gateway command sleeps, beside the same pass with no command. noticeFigures runs the
 * three in that order, so the window-making figure comes last.
 */
#include "NoticeFigures.h"

#include "Measure.h"
#include "ScriptedPlayer.h"
#include "app/uMain.h"
#include "data/uDBFunction.h"
#include "data/uDataBase.h"
#include "db/AdoDatabase.h"
#include "db/SqlText.h"
#include "desktop/ProgramDir.h"
#include "platform/IniFile.h"

#include <QTest>
#include <memory>
#include <sqlite3.h>

namespace {

constexpr int CountdownPasses = 300;
const QString Day = QStringLiteral("20991231"); // apart from the running timers

// Returns PS_NAME of the TB_PaymentSet row whose PS_SEQ is 7, or an empty string when the query
// fails or finds no such row; every timer below is stored under this name.
QString rosterName() {
    TADOQuery query(dmDataBase->ADOConnection);
    if (!dmDataBase->OpenQuery(query, SqlText("select PS_NAME from TB_PaymentSet where PS_SEQ = 7"),
                               {QStringLiteral("PS_NAME")}) ||
        query.RecordCount() == 0)
        return QString();
    return query.FieldByName(QStringLiteral("PS_NAME")).AsString();
}

// The floor of "셋팅": the timer's row alone, one statement as the program runs one, no notice.
bool storeTimerAlone(const QString& aNo, const QString& aName) {
    // Each value goes through SqlText's value or number, the way the program builds its own
    // statements; start and end are fixed times on Day.
    SqlText sql("Insert Into TB_TimerEvent (TE_DATE, TE_Seq, TE_NAME, TE_STARTTIME, TE_ENDTIME, TE_ENABLE) "
                "VALUES(");
    sql.value(Day) << ", ";
    sql.number(aNo) << ", ";
    sql.value(aName) << ", ";
    sql.value(QStringLiteral("20991231090000")) << ", ";
    sql.value(QStringLiteral("20991231100000")) << ", 1)";
    // Returns whether the insert ran; the figure times it whether or not it did.
    return dmDataBase->ProcessExecSQL(sql, false);
}

Figure settingFigure(int rounds) {
    const QString name = rosterName();
    // Both steps take their TE_Seq from this one counter, so no two inserts on Day share a number:
    // each call of either step gets the next value, 1, 2, 3 and so on.
    int no = 0;
    // Four times the rounds, since each insert takes milliseconds; with rounds at 5 that is 20.
    // The medians come back in the order the steps are listed: the program's call first, the plain
    // insert second.
    const QVector<double> medians = Measure::medianMsInRounds(
        rounds * 4, {[&] {
                         int stored = ++no;
                         return Measure::ms([&] {
                             TdmDBFunction::StoreTimerEvent(Day, stored, name, "20991231090000",
                                                            "20991231100000");
                         });
                     },
                     [&] {
                         const QString stored = QString::number(++no);
                         return Measure::ms([&] { storeTimerAlone(stored, name); });
                     }});
    // Kept with a ratio limit of 1.1 against the timer alone.
    return {QStringLiteral("\"셋팅\" of a roster student, its arrival notices stored with it"),
            QStringLiteral("ms"),
            medians.value(0),
            medians.value(1),
            QStringLiteral("the timer alone, no notice"),
            Figure::Limit::Ratio,
            1.1,
            QStringLiteral("median of %1, two phones, 2,000 students").arg(rounds * 4)};
}

// Straight on SQLite: a statement without values.
bool run(sqlite3* db, const QString& aSql) {
    // No callback and no error text: the caller learns only whether SQLite returned SQLITE_OK.
    return sqlite3_exec(db, aSql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The least any notice costs that is stored with its cause: two plain rows written in the timer's
// transaction straight on SQLite, their statements prepared beforehand and given their values;
// beside the timer alone, the same way. No target: it shows how near "셋팅" can come on this disk. None
// when a statement fails: a figure of work not done would mislead.
QList<Figure> leastNoticeFigures(int rounds) {
    // The program's own connection handle, so these rows go to the same database the other figures
    // use.
    sqlite3* db = dmDataBase->ADOConnection->handle();
    sqlite3_stmt* rows = nullptr;
    // Prepared once, outside the clock. One insert writes both notice rows: ?1 is the timer
    // number, joined into event ids such as 'least:100001:1' and 'least:100001:2', ?2 serves as
    // occurred, queued and next-try time, and ?3 is the name. From here done gathers every
    // failure: prepares, steps and transaction statements alike.
    bool done =
        sqlite3_prepare_v2(
            db,
            "Insert Into TB_Notice (NT_EVENTID, NT_KIND, NT_DATE, NT_OCCURRED, NT_NAME, NT_PHONE, "
            "NT_STATE, NT_ATTEMPTS, NT_QUEUED, NT_NEXTTRY, NT_ERROR) values "
            "('least:' || ?1 || ':1', 'arrival', '20991231', ?2, ?3, '01012345678', '대기', 0, ?2, ?2, ''),"
            "('least:' || ?1 || ':2', 'arrival', '20991231', ?2, ?3, '01098765432', '대기', 0, ?2, ?2, '')",
            -1, &rows, nullptr) == SQLITE_OK;
    sqlite3_stmt* timer = nullptr;
    done &=
        sqlite3_prepare_v2(db,
                           "Insert Into TB_TimerEvent (TE_DATE, TE_Seq, TE_NAME, TE_STARTTIME, TE_ENDTIME, "
                           "TE_ENABLE) VALUES(?1, ?2, ?3, '20991231090000', '20991231100000', 1)",
                           -1, &timer, nullptr) == SQLITE_OK;
    const QString name = rosterName();
    // The UTF-8 bytes live in locals that outlast both statements, which is what lets the binds
    // below pass SQLITE_STATIC so SQLite does not copy them.
    const QByteArray utf8Name = name.toUtf8();
    const QByteArray day = Day.toUtf8();
    // Binds day, number and name, steps once and resets so the prepared statement can run again
    // next round; true only on SQLITE_DONE.
    const auto insertTimer = [&](int aNo) {
        sqlite3_bind_text(timer, 1, day.constData(), int(day.size()), SQLITE_STATIC);
        sqlite3_bind_int(timer, 2, aNo);
        sqlite3_bind_text(timer, 3, utf8Name.constData(), int(utf8Name.size()), SQLITE_STATIC);
        const bool stored = sqlite3_step(timer) == SQLITE_DONE;
        sqlite3_reset(timer);
        return stored;
    };
    int no = 100000; // apart from the numbers the figure above stored
    const QVector<double> medians = Measure::medianMsInRounds(
        rounds * 4, {[&] {
                         const int stored = ++no;
                         return Measure::ms([&] {
                             // The whole transaction is inside the clock: BEGIN IMMEDIATE, the
                             // timer row, both notice rows and COMMIT.
                             done &= run(db, QStringLiteral("BEGIN IMMEDIATE"));
                             done &= insertTimer(stored);
                             // All three parameters of rows are bound again every round before it
                             // steps.
                             sqlite3_bind_int(rows, 1, stored);
                             sqlite3_bind_text(rows, 2, "20991231090000", -1, SQLITE_STATIC);
                             sqlite3_bind_text(rows, 3, utf8Name.constData(), int(utf8Name.size()),
                                               SQLITE_STATIC);
                             done &= sqlite3_step(rows) == SQLITE_DONE;
                             sqlite3_reset(rows);
                             done &= run(db, QStringLiteral("COMMIT"));
                         });
                     },
                     [&] {
                         const int stored = ++no;
                         // The floor: the same prepared timer insert with no explicit transaction,
                         // so SQLite commits it on its own.
                         return Measure::ms([&] { done &= insertTimer(stored); });
                     }});
    sqlite3_finalize(rows);
    sqlite3_finalize(timer);
    // A failure in any round drops both figures.
    if (!done) {
        run(db, QStringLiteral("ROLLBACK")); // a failed step may have left its transaction open
        return {};
    }
    // Limit::None with 0: reported with no target.
    return {
        {QStringLiteral("the timer with two notice rows at the least, straight on SQLite"),
         QStringLiteral("ms"), medians.value(0), medians.value(1),
         QStringLiteral("the timer alone, the same way"), Figure::Limit::None, 0,
         QStringLiteral("median of %1; the statements prepared once, outside the clock").arg(rounds * 4)}};
}

// Median microseconds of one AlarmTimerTimer call on a fresh main window; with aNotices nonzero,
// one timer for the day before Day is stored through the program's call first.
double countdownUs(int aNotices) {
    // Declared before the form, which holds its address, so the form is destroyed first.
    ScriptedPlayer player;
    const auto form = std::make_unique<TForm1>(&player);
    // NonPayTimer stopped so its work stays out of the passes.
    form->NonPayTimer->stop();
    Measure::showPainted(form.get());
    if (aNotices) { // a notice for the gateway, which hangs on it meanwhile
        int no = 1;
        TdmDBFunction::StoreTimerEvent(QStringLiteral("20991230"), no, rosterName(), "20991230090000",
                                       "20991230100000");
        // The event loop runs for 1.5 s before the passes start.
        QTest::qWait(1500);
    }
    QVector<double> passes;
    for (int pass = 0; pass < CountdownPasses; ++pass) {
        // Each pass timed in milliseconds and multiplied by 1000 into microseconds; events run
        // between passes, untimed.
        passes << Measure::ms([&] { form->AlarmTimerTimer(); }) * 1000;
        QCoreApplication::processEvents();
    }
    return Measure::median(passes);
}

Figure hangingGatewayFigure() {
    // Timer.ini in the program directory holds the gateway command under Notice, Command.
    const QString ini = ProgramDir::filePath(QStringLiteral("Timer.ini"));
    // The plain pass is measured first, while the command is still unset.
    const double without = countdownUs(0);
    IniFile(ini).writeString(QStringLiteral("Notice"), QStringLiteral("Command"),
                             QStringLiteral("/bin/sleep 60"));
    const double hanging = countdownUs(1);
    // The command is cleared and every TB_Notice row deleted, so later figures start with no
    // gateway and no queued notices.
    IniFile(ini).writeString(QStringLiteral("Notice"), QStringLiteral("Command"), QString());
    dmDataBase->ProcessExecSQL(QStringLiteral("delete from TB_Notice"), false);
    // hanging is ours and without is the floor, kept with a ratio limit of 1.25.
    return {QStringLiteral("one countdown pass while the gateway command hangs"),
            QStringLiteral("µs"),
            hanging,
            without,
            QStringLiteral("the same pass, no gateway"),
            Figure::Limit::Ratio,
            1.25,
            QStringLiteral("median of %1 passes; the command sleeps 60 s").arg(CountdownPasses)};
}

} // namespace

// leastNoticeFigures may add nothing when any of its steps failed; the other two always add one
// figure each.
QList<Figure> noticeFigures(int rounds) {
    // The straight figure before any window is made: the program's own statements stay off the
    // connection meanwhile.
    QList<Figure> figures{settingFigure(rounds)};
    figures << leastNoticeFigures(rounds);
    figures << hangingGatewayFigure();
    return figures;
}
