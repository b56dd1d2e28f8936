/*
 * Writes reproducible benchmark rows straight into the program's SQLite database. Every name,
 * phone number, amount and time comes from arithmetic on a row index and the date given, so two
 * runs with the same date write the same rows. Each public function wraps its work in
 * inTransaction. Each seeding helper prepares one Inserter and reruns it for every row, so a whole
 * year of rows is committed or rolled back together. Earlier years are reached by handing the same
 * helpers a shifted "today".
 */
#include "BenchData.h"

#include "data/uDataBase.h"

#include <QFileInfo>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <sqlite3.h>

namespace {

// Surnames about as often as in Korea: 김 about one in four.
const QStringList surnames = {"김", "김", "김", "김", "김", "이", "이", "이", "이", "박", "박",
                              "최", "정", "강", "조", "윤", "장", "임", "한", "오", "서", "신"};
const QStringList syllables = {"민", "서", "준", "지", "현", "우", "수", "연", "하", "윤",
                               "은", "진", "예", "도", "유", "재", "성", "주", "영", "아"};

// Picks by index modulo each list's size: index 1 takes surname 7, syllable 3 and syllable (0 + 1)
// % 20 = 1. The second syllable's position gains one extra step every 20 indices, so index 21
// takes syllables 3 and 2 rather than repeating index 1.
QString studentName(int index) {
    return surnames.at(index * 7 % surnames.size()) + syllables.at(index * 3 % syllables.size()) +
           syllables.at((index / syllables.size() + index) % syllables.size());
}

// Each group is 1000 plus a multiple of the index modulo 9000, so both stay four digits (1000 to
// 9999); index 1 gives "010-1037-1091".
QString phone(int index) {
    return QStringLiteral("010-%1-%2").arg(1000 + index * 37 % 9000).arg(1000 + index * 91 % 9000);
}

QString stamp(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyyMMddHHmmss"));
}

// The raw SQLite handle of dmDataBase's connection; every statement and transaction in this file
// goes through it.
sqlite3* database() {
    return dmDataBase->ADOConnection->handle();
}

// One statement prepared once and run for many rows, all inside one transaction.
class Inserter {
public:
    // If prepare fails, m_statement stays null and every later run returns false instead of
    // stepping.
    explicit Inserter(const char* sql) { sqlite3_prepare_v2(database(), sql, -1, &m_statement, nullptr); }
    ~Inserter() { sqlite3_finalize(m_statement); }
    Inserter(const Inserter&) = delete;
    Inserter& operator=(const Inserter&) = delete;

    // Binds the values to placeholders 1..n in list order and steps once. The reset comes first so
    // the statement, left finished by the previous row, can run again.
    bool run(const QVariantList& values) {
        if (!m_statement) return false;
        sqlite3_reset(m_statement);
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& value = values.at(i);
            // Only a QVariant holding int is bound as an integer; everything else, the empty
            // second phone included, goes in as text. SQLITE_TRANSIENT makes SQLite copy the
            // bytes, since the UTF-8 array is a temporary gone after the call.
            if (value.typeId() == QMetaType::Int)
                sqlite3_bind_int64(m_statement, i + 1, value.toInt());
            else
                sqlite3_bind_text(m_statement, i + 1, value.toString().toUtf8().constData(), -1,
                                  SQLITE_TRANSIENT);
        }
        // True only when the insert completed; a constraint error or a busy database gives false,
        // which stops the seeding.
        return sqlite3_step(m_statement) == SQLITE_DONE;
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

// If BEGIN fails, work is never called. Work's result picks COMMIT or ROLLBACK, and the call is
// true only when work succeeded and the commit went through. Inserters created inside work are
// destroyed, and their statements finalized, before COMMIT runs.
bool inTransaction(const std::function<bool()>& work) {
    if (sqlite3_exec(database(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    const bool done = work();
    return sqlite3_exec(database(), done ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK &&
           done;
}

QString monthOf(const QDate& date) {
    return date.toString(QStringLiteral("yyyyMM"));
}

// Students 1 to 1,000 paid this month; the others last paid the month before.
bool seedStudents(const QDate& today) {
    Inserter insert("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_PHONENUM1, PS_PHONENUM2, PS_DAY, PS_AMT, "
                    "PS_BOOKAMT, PS_LASTPAYMONTH, PS_LASTPAYDAY, PS_STATE) values (?,?,?,?,?,?,?,?,?,?)");
    for (int seq = 1; seq <= BenchData::Students; ++seq) {
        // 1 + seq % 28 keeps the day in 1..28, valid in every month; seq 28 gives day 1, seq 29
        // day 2.
        const int day = 1 + seq % 28;
        const bool paidThisMonth = seq <= BenchData::PaymentsPerMonth;
        const QDate lastPaid = paidThisMonth ? today : today.addMonths(-1);
        // The month of the last payment followed by the two-digit day, so day 5 ends in "05".
        const QString lastPayDay = monthOf(lastPaid) + QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0'));
        // Every third student (seq % 3 == 0) has no second phone. The fee is 100,000 plus 50,000
        // times seq % 5, so it runs from 100,000 to 300,000. The book amount is 0 and the state 1
        // for all.
        if (!insert.run({seq, studentName(seq), phone(seq), seq % 3 ? phone(seq + 5000) : QString(), day,
                         100000 + seq % 5 * 50000, 0, monthOf(lastPaid), lastPayDay, 1}))
            return false;
    }
    return true;
}

bool seedPayments(const QDate& today) {
    Inserter insert("insert into TB_MonthPaymentList (MP_MONTH, MP_SEQ, PS_SEQ, MP_PAYDAY, MP_STATE, MP_AMT) "
                    "values (?,?,?,?,?,?)");
    // back 0 is the current month and back 11 the oldest of the twelve.
    for (int back = 0; back < BenchData::MonthsOfPayments; ++back) {
        const QString month = monthOf(today.addMonths(-back));
        // MP_SEQ restarts at 1 in every month, numbering that month's 1,000 payments.
        for (int seq = 1; seq <= BenchData::PaymentsPerMonth; ++seq) {
            // Shifting by 37 students per month back rotates who paid. back 0 covers students 1 to
            // 1,000, the ones seedStudents marks paid this month; back 1 covers 38 to 1,037. The
            // amount repeats seedStudents' fee formula, so each payment matches its student.
            const int student = (seq - 1 + back * 37) % BenchData::Students + 1;
            const QString payDay = month + QStringLiteral("%1").arg(1 + seq % 28, 2, 10, QLatin1Char('0'));
            if (!insert.run({month, seq, student, payDay, 1, 100000 + student % 5 * 50000})) return false;
        }
    }
    return true;
}

// About 110 timers a day for a year before today, an hour each, from 14:00 on.
bool seedPastTimers(const QDate& today) {
    Inserter insert(
        "insert into TB_TimerEvent (TE_DATE, TE_Seq, TE_NAME, TE_STARTTIME, TE_ENDTIME, TE_ENABLE) "
        "values (?,?,?,?,?,?)");
    // Starts one day back, so this leaves today without timers; today's come from
    // seedRunningTimers.
    for (int back = 1; back <= BenchData::DaysOfTimers; ++back) {
        const QDate day = today.addDays(-back);
        for (int no = 1; no <= BenchData::TimersPerDay; ++no) {
            // Timers start 197 seconds apart. Number 110 starts 21,670 s after 14:00, at 20:01:10,
            // so a day's timers all stay on that day.
            const QDateTime start(day, QTime(14, 0).addSecs(no * 197));
            // Rotates the students across days, so consecutive days name different students.
            const int student = (back * BenchData::TimersPerDay + no) % BenchData::Students + 1;
            // Every 20th timer (20, 40, 60, 80, 100) is stored disabled, 5 of 110 a day.
            if (!insert.run({day.toString(QStringLiteral("yyyyMMdd")), no, studentName(student), stamp(start),
                             stamp(start.addSecs(3600)), no % 20 ? 1 : 0}))
                return false;
        }
    }
    return true;
}

} // namespace

namespace BenchData {

// The first surname is also the one listed most often, 5 of the 22 entries.
QString filterKey() {
    return surnames.first();
}

bool seedRecords(const QDate& today) {
    // All three tables are filled in one transaction; && stops at the first failure and everything
    // is rolled back.
    return inTransaction([&] { return seedStudents(today) && seedPayments(today) && seedPastTimers(today); });
}

// The file size is read before each year, so nothing is added when the file is already large
// enough. Year n gives seedPastTimers a today n × 365 days back, so year 1 fills days 366 to 730
// before today. Each year is its own transaction, so a failure stops the loop with earlier years
// kept.
bool growTo(const QDate& today, qint64 bytes) {
    for (int year = 1; QFileInfo(TdmDataBase::DatabaseFileName()).size() < bytes; ++year)
        if (!inTransaction([&] { return seedPastTimers(today.addDays(-DaysOfTimers * year)); })) return false;
    return true;
}

// Year n shifts payments back 12 × n months and timers 365 × n days, so each year sits just before
// the previous one. Each year commits on its own, and a failure stops the loop with earlier years
// kept.
bool seedEarlierYears(const QDate& today, int years) {
    for (int year = 1; year <= years; ++year) {
        const bool stored = inTransaction([&] {
            return seedPayments(today.addMonths(-MonthsOfPayments * year)) &&
                   seedPastTimers(today.addDays(-DaysOfTimers * year));
        });
        if (!stored) return false;
    }
    return true;
}

bool seedRunningTimers(const QDateTime& now, int count) {
    // TE_ENABLE is fixed at 1 in the statement text, so each row binds five values.
    return inTransaction([&] {
        Inserter insert("insert into TB_TimerEvent (TE_DATE, TE_Seq, TE_NAME, TE_STARTTIME, TE_ENDTIME, "
                        "TE_ENABLE) values (?,?,?,?,?,1)");
        for (int no = 1; no <= count; ++no) {
            // Each timer starts 10 seconds before the previous one and ends three hours after its
            // own start, so all are running at now. With a large count the starts reach earlier
            // days, yet TE_DATE stays now's date: 100,000 timers reach back 1,000,000 s, about
            // 11.6 days.
            const QDateTime start = now.addSecs(-no * 10);
            if (!insert.run({now.toString(QStringLiteral("yyyyMMdd")), no, studentName(no), stamp(start),
                             stamp(start.addSecs(3 * 3600))}))
                return false;
        }
        return true;
    });
}

} // namespace BenchData
