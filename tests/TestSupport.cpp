#include "TestSupport.h"

#include "AdoDatabase.h"
#include "Clock.h"
#include "MessageBoxes.h"
#include "ProgramDir.h"
#include "uDataBase.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

namespace {
qint64 monotonicMs() {
    static QElapsedTimer timer;
    if (!timer.isValid()) timer.start();
    return timer.elapsed();
}
} // namespace

TestWorld::TestWorld() {
    ProgramDir::setOverride(m_dir.path());
    MessageBoxes::startScript();
    TADOConnection::setTrace([this](const QString& sql) { m_statements << sql; });
    setNow(QDateTime(QDate(2024, 3, 10), QTime(9, 0, 0)));
}

TestWorld::~TestWorld() {
    closeDatabase();
    TADOConnection::setTrace({});
    Clock::setSource({});
    MessageBoxes::stopScript();
    ProgramDir::setOverride(QString());
}

QString TestWorld::dir() const {
    return m_dir.path();
}

QString TestWorld::path(const QString& name) const {
    return m_dir.filePath(name);
}

void TestWorld::setNow(const QDateTime& now, bool advance) {
    m_now = now;
    m_advance = advance;
    m_startedMs = monotonicMs();
    Clock::setSource([this] { return m_advance ? m_now.addMSecs(monotonicMs() - m_startedMs) : m_now; });
}

void TestWorld::addSeconds(int seconds) {
    m_now = m_now.addSecs(seconds);
}

void TestWorld::openDatabase() {
    closeDatabase();
    dmDataBase = new TdmDataBase;
    dmDataBase->DBCreate();
}

void TestWorld::closeDatabase() {
    delete dmDataBase;
    dmDataBase = nullptr;
}

void TestWorld::exec(const QString& sql) {
    QVERIFY(dmDataBase);
    auto keep = m_statements;
    dmDataBase->ADOConnection->Execute(sql, 10);
    m_statements = keep;
}

QStringList TestWorld::rows(const QString& sql) {
    QStringList result;
    if (!dmDataBase) return result;
    auto keep = m_statements;
    TADOQuery query(dmDataBase->ADOConnection);
    query.SetSQL(sql);
    query.Open();
    const int columns = query.FieldCount();
    for (; !query.Eof(); query.Next()) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << (query.Field(c).IsNull() ? QStringLiteral("<null>") : query.Field(c).AsString());
        result << cells.join(QLatin1Char('|'));
    }
    m_statements = keep;
    return result;
}

QStringList TestWorld::takeStatements() {
    QStringList taken;
    taken.swap(m_statements);
    return taken;
}

QStringList TestWorld::logLines() const {
    QFile file(TdmDataBase::LogFileName());
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}
