// The tests' gateway command on Windows, where record.py cannot run: appends one JSON line per call
// to the file named by its first argument (arguments, standard input, the ACADEMY_* environment).
// With RECORD_FAIL_FIRST=n set, the first n calls fail with a line on standard error; with
// RECORD_SLEEP=s set, it sleeps s seconds first.
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcessEnvironment>
#include <QThread>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.contains(QStringLiteral("RECORD_SLEEP")))
        QThread::msleep(qint64(environment.value(QStringLiteral("RECORD_SLEEP")).toDouble() * 1000));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) return 2;
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    QJsonObject academy;
    for (const QString& name : environment.keys())
        if (name.startsWith(QLatin1String("ACADEMY_"))) academy.insert(name, environment.value(name));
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
    if (calls <= environment.value(QStringLiteral("RECORD_FAIL_FIRST"), QStringLiteral("0")).toInt()) {
        std::fprintf(stderr, "gateway busy %d\nsecond line\n", calls);
        return 3;
    }
    return 0;
}
