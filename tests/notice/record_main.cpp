// The tests' gateway command on Windows, where record.py cannot run, and the same in all it does:
// appends one JSON line per call to the file named by its first argument (arguments, standard
// input, the ACADEMY_* and PGPASS* environment). With RECORD_FAIL_FIRST=n set, the first n calls fail with a
// line on standard error; with RECORD_SLEEP=s set, it sleeps s seconds first; with
// RECORD_LOCK=database:s set, another program (this one, started again) holds the database's write
// lock from before the call ends until s seconds later; with RECORD_EXIT=n set, each call ends with
// a line on standard error and status n; with RECORD_RAISE=text set, each call fails as a Python
// traceback ending in text would; with RECORD_CHILD=file set, it first starts a copy of itself that
// sleeps five minutes and writes that copy's process id to the file.
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <cstdio>
#include <sqlite3.h>

namespace {
// "--hold <database> <seconds> <ready file>": takes the write lock, makes the ready file, keeps the
// lock for the time.
int holdWriteLock(const QStringList& arguments) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(arguments.at(2).toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        return 2;
    sqlite3_busy_timeout(db, 30000);
    if (sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr) != SQLITE_OK) return 2;
    QFile(arguments.at(4)).open(QIODevice::WriteOnly);
    QThread::msleep(qint64(arguments.at(3).toDouble() * 1000));
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

// Another process of this program holds the lock, past this call's end; returns once it is held.
void startHoldingWriteLock(const QString& setting) {
    const qsizetype colon = setting.lastIndexOf(QLatin1Char(':'));
    const QString ready = setting.left(colon) + QStringLiteral(".held");
    QFile::remove(ready);
    QProcess::startDetached(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--hold"), setting.left(colon), setting.mid(colon + 1), ready});
    for (int waited = 0; waited < 3000 && !QFile::exists(ready); ++waited)
        QThread::msleep(10);
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (QCoreApplication::arguments().value(1) == QLatin1String("--hold"))
        return holdWriteLock(QCoreApplication::arguments());
    if (QCoreApplication::arguments().value(1) == QLatin1String("--sleep")) {
        QThread::sleep(300);
        return 0;
    }
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.contains(QStringLiteral("RECORD_CHILD"))) {
        qint64 child = 0;
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {QStringLiteral("--sleep")}, {},
                                &child);
        QFile pidFile(environment.value(QStringLiteral("RECORD_CHILD")));
        if (pidFile.open(QIODevice::WriteOnly)) pidFile.write(QByteArray::number(child));
    }
    if (environment.contains(QStringLiteral("RECORD_LOCK")))
        startHoldingWriteLock(environment.value(QStringLiteral("RECORD_LOCK")));
    if (environment.contains(QStringLiteral("RECORD_SLEEP")))
        QThread::msleep(qint64(environment.value(QStringLiteral("RECORD_SLEEP")).toDouble() * 1000));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) return 2;
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    QJsonObject academy;
    for (const QString& name : environment.keys())
        if (name.startsWith(QLatin1String("ACADEMY_")) || name.startsWith(QLatin1String("PGPASS")))
            academy.insert(name, environment.value(name));
    const QJsonObject call{{QStringLiteral("args"), QJsonArray::fromStringList(arguments.mid(2))},
                           {QStringLiteral("stdin"), QString::fromUtf8(input.readAll())},
                           {QStringLiteral("env"), academy}};
    QLockFile lock(arguments.at(1) + QStringLiteral(".lock"));
    lock.lock();
    QFile out(arguments.at(1));
    if (!out.open(QIODevice::Append)) return 2;
    out.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
    out.close();
    QFile counted(arguments.at(1));
    counted.open(QIODevice::ReadOnly);
    const int calls = int(counted.readAll().count('\n'));
    lock.unlock();
    if (environment.contains(QStringLiteral("RECORD_RAISE"))) {
        std::fprintf(stderr,
                     "Traceback (most recent call last):\n  File \"record\", line 1, in <module>\n"
                     "RuntimeError: %s\n",
                     qPrintable(environment.value(QStringLiteral("RECORD_RAISE"))));
        return 1;
    }
    if (environment.contains(QStringLiteral("RECORD_EXIT"))) {
        std::fputs("refused by the gateway\n", stderr);
        return environment.value(QStringLiteral("RECORD_EXIT")).toInt();
    }
    if (calls <= environment.value(QStringLiteral("RECORD_FAIL_FIRST"), QStringLiteral("0")).toInt()) {
        std::fprintf(stderr, "gateway busy %d\nsecond line\n", calls);
        return 3;
    }
    return 0;
}
