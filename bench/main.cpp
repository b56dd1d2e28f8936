// The benchmark program; scripts/bench runs it.
//
//   academy_bench windows <figures.jsonl> [rounds [group]]
//                                                  list windows, statements, export and timers
//                                                  (offscreen), appended to the file; a group
//                                                  (collection, payments, attendance, year, notices, timers,
//                                                  statistics) measures that one alone
//   academy_bench memory <figures.jsonl> <openings> <bare window MB>
//                                                  resident memory while every window is opened
//                                                  and closed (on a real display)
//   academy_bench timers <program folder> <count>    stores that many running timers of today in
//                                                  the folder's Timer.mdb (for the idle-CPU figure)
//   academy_bench grown <program folder> <megabytes>
//                                                  a year of records in the folder's Timer.mdb,
//                                                  then earlier years of timers up to that size
//   academy_bench table <results.json> <figures.jsonl>...
//                                                  prints the table and writes results.json
#include "BenchData.h"
#include "Figures.h"
#include "MemoryFigures.h"
#include "NoticeFigures.h"
#include "StatisticsFigures.h"
#include "TimerFigures.h"
#include "WindowFigures.h"
#include "app/TroubleBoxes.h"
#include "data/uDataBase.h"
#include "desktop/Desktop.h"
#include "desktop/ProgramDir.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/SaveDialog.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int RunningTimersToday = 200;

int usage() {
    QTextStream(stderr)
        << "usage: academy_bench windows|memory|timers|grown|table ... (see bench/main.cpp)\n";
    return 2;
}

// The program's own look, a private folder with a database, and scripted boxes and save dialogs.
class Bench {
public:
    explicit Bench(QApplication& app) {
        QApplication::setApplicationName(QStringLiteral("academy-timer"));
        QApplication::setQuitOnLastWindowClosed(false);
        Desktop::installKoreanLook(app);
        ProgramDir::setOverride(m_dir.path());
        MessageBoxes::startScript();
        SaveDialog::startScript();
        dmDataBase = new TdmDataBase;
        TroubleBoxes::showTroublesOf(dmDataBase);
        dmDataBase->DBCreate();
    }
    ~Bench() {
        delete dmDataBase;
        dmDataBase = nullptr;
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    QString dir() const { return m_dir.path(); }

    bool seed(int runningTimers) {
        const QDateTime now = QDateTime::currentDateTime();
        return BenchData::seedRecords(now.date()) && BenchData::seedRunningTimers(now, runningTimers);
    }

private:
    QTemporaryDir m_dir;
};

void progress(const QString& text) {
    QTextStream(stdout) << text << Qt::endl;
}

int windows(QApplication& app, const QString& out, int rounds, const QString& only) {
    Bench bench(app);
    if (!bench.seed(RunningTimersToday)) return 1;
    QList<Figure> figures;
    if (only != QLatin1String("timers") && only != QLatin1String("statistics") &&
        only != QLatin1String("notices")) {
        progress(QStringLiteral("list windows, statements and the export (%1 rounds each)").arg(rounds));
        figures << windowFigures(bench.dir(), rounds, only);
    }
    if (only.isEmpty() || only == QLatin1String("notices")) {
        progress(QStringLiteral("notices to parents"));
        figures << noticeFigures(rounds);
    }
    if (only.isEmpty() || only == QLatin1String("timers")) {
        progress(QStringLiteral("class timers and alarms"));
        figures << timerFigures(RunningTimersToday,
                                QCoreApplication::applicationDirPath() + QStringLiteral("/sound.mp3"));
    }
    // Last: it adds earlier years to the records.
    if (only.isEmpty() || only == QLatin1String("statistics")) {
        progress(QStringLiteral("the statistics window on ten years"));
        figures << statisticsFigures(rounds);
    }
    return appendFigures(out, figures) ? 0 : 1;
}

int memory(QApplication& app, const QString& out, int openings, double bareWindowMB) {
    Bench bench(app);
    if (!bench.seed(0)) return 1;
    return appendFigures(out, memoryFigures(openings, bareWindowMB)) ? 0 : 1;
}

int timers(const QString& programDir, int count) {
    ProgramDir::setOverride(programDir);
    dmDataBase = new TdmDataBase;
    const bool stored =
        dmDataBase->DBCreate() && BenchData::seedRunningTimers(QDateTime::currentDateTime(), count);
    delete dmDataBase;
    return stored ? 0 : 1;
}

int grown(const QString& programDir, int megabytes) {
    ProgramDir::setOverride(programDir);
    dmDataBase = new TdmDataBase;
    const QDate today = QDate::currentDate();
    const bool stored = dmDataBase->DBCreate() && BenchData::seedRecords(today) &&
                        BenchData::growTo(today, qint64(megabytes) * 1024 * 1024);
    delete dmDataBase;
    return stored ? 0 : 1;
}

int table(const QString& results, const QStringList& inputs) {
    QList<Figure> figures;
    for (const QString& input : inputs)
        figures << readFigures(input);
    QTextStream out(stdout);
    printTable(out, figures);
    return writeResults(results, figures) ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    Clock::settleLocalZone(); // as the program starts
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("table") && argc > 3) {
        QCoreApplication app(argc, argv);
        return table(app.arguments().at(2), app.arguments().mid(3));
    }
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (mode == QLatin1String("windows") && args.size() >= 3)
        return windows(app, args.at(2), args.value(3, QStringLiteral("5")).toInt(), args.value(4));
    if (mode == QLatin1String("memory") && args.size() == 5)
        return memory(app, args.at(2), args.at(3).toInt(), args.at(4).toDouble());
    if (mode == QLatin1String("timers") && args.size() == 4) return timers(args.at(2), args.at(3).toInt());
    if (mode == QLatin1String("grown") && args.size() == 4) return grown(args.at(2), args.at(3).toInt());
    return usage();
}
