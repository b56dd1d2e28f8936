/*
 * Checks IniFile against files in a temporary directory. Reading ignores case in section and key
 * names, trims spaces around them, and returns the default for a missing key or file. Writing
 * changes or adds one key and keeps all other lines and the file's spelling of names. It writes
 * UTF-8 with \n line ends and reports failure when the file cannot be written.
 */
#include "TestSupport.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// What the program's own settings reader makes of files (the alarm text's table is in tst_timer):
// several sections, and writing back.
class TestIniFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsEachSection();
    void writing_data();
    void writing();
    void writtenValuesReadBackLiterally_data();
    void writtenValuesReadBackLiterally();
    void unwritableFileReportsFailure();
};

void TestIniFile::readsEachSection() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Timer.ini");
    QVERIFY(putFile(path, "[Message]\nAlarmMessage=수업 끝\n\n[database]\nengine = PostgreSQL\n"
                          "Connection=host=/tmp/pg dbname=academy application_name='타이머 데스크'\n"));
    const IniFile ini(path);
    QVERIFY(ini.exists());
    // "engine = PostgreSQL" is found under other cases of both names and read with the spaces
    // around '=' trimmed.
    QCOMPARE(ini.readString("Database", "Engine", "SQLite"), QStringLiteral("PostgreSQL"));
    // Only the first '=' splits key from value; later ones and the quotes stay in the value.
    QCOMPARE(ini.readString("DATABASE", "connection", QString()),
             QStringLiteral("host=/tmp/pg dbname=academy application_name='타이머 데스크'"));
    QVERIFY(ini.contains("database", "ENGINE"));
    // contains looks only within the named section.
    QVERIFY(!ini.contains("Message", "Engine"));
    QCOMPARE(ini.readString("Message", "Engine", "없음"), QStringLiteral("없음"));

    const IniFile missing(dir.filePath("none.ini"));
    QVERIFY(!missing.exists());
    QCOMPARE(missing.readString("Message", "AlarmMessage", "기본"), QStringLiteral("기본"));
}

void TestIniFile::writing_data() {
    QTest::addColumn<QByteArray>("before"); // empty: no file
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("new file") << QByteArray() << "Message"
                              << "AlarmMessage" << QStringLiteral("학생의 수업이 종료 되었습니다.")
                              << QByteArray("[Message]\nAlarmMessage=학생의 수업이 종료 되었습니다.\n");
    // The comment, other entries, lower-case names and the space before '=' are kept; the old
    // value and the space after '=' are replaced, and \r\n becomes \n.
    QTest::newRow("value replaced, names and other lines kept")
        << QByteArray("; 설정\r\n[message]\r\nalarmmessage = 옛 "
                      "글\r\nOther=1\r\n\r\n[Database]\r\nEngine=SQLite\r\n")
        << "Message"
        << "AlarmMessage" << QStringLiteral("새 글, 확인")
        << QByteArray("; 설정\n[message]\nalarmmessage =새 글, 확인\nOther=1\n\n[Database]\nEngine=SQLite\n");
    // The key is inserted after the section's last entry, before the blank line that separates it
    // from the next section.
    QTest::newRow("key added after the section's last entry")
        << QByteArray("[Message]\nOther=1\n\n[Database]\nEngine=SQLite\n") << "Message"
        << "AlarmMessage" << QStringLiteral("끝")
        << QByteArray("[Message]\nOther=1\nAlarmMessage=끝\n\n[Database]\nEngine=SQLite\n");
    // A last line with no line break gets one, then a blank line and the new section.
    QTest::newRow("section added at the end")
        << QByteArray("[Database]\nEngine=SQLite") << "Message"
        << "AlarmMessage" << QStringLiteral("끝")
        << QByteArray("[Database]\nEngine=SQLite\n\n[Message]\nAlarmMessage=끝\n");
    // The whole file is converted, so the untouched Title line is rewritten as UTF-8 too.
    QTest::newRow("cp949 file stored as utf-8")
        << QByteArray("[Message]\r\nAlarmMessage=\xbc\xf6\xbe\xf7\r\nTitle=\xc5\xb8\xc0\xcc\xb8\xd3\r\n")
        << "Message"
        << "AlarmMessage" << QStringLiteral("수업 끝")
        << QByteArray("[Message]\nAlarmMessage=수업 끝\nTitle=타이머\n");
    QTest::newRow("byte-order mark dropped")
        << QByteArray("\xef\xbb\xbf[Message]\nAlarmMessage=a\n") << "Message"
        << "AlarmMessage" << QStringLiteral("b") << QByteArray("[Message]\nAlarmMessage=b\n");
    // Each \r\n or \n in the value becomes one space, keeping the value on one line.
    QTest::newRow("line breaks become blanks") << QByteArray() << "Message"
                                               << "AlarmMessage" << QStringLiteral("첫 줄\r\n둘째 줄\n셋째")
                                               << QByteArray("[Message]\nAlarmMessage=첫 줄 둘째 줄 셋째\n");
}

void TestIniFile::writing() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath("Timer.ini");
    if (!before.isEmpty()) QVERIFY(putFile(path, before));
    IniFile ini(path);
    QVERIFY(ini.writeString(section, key, value));
    QVERIFY(ini.exists());
    // Compared as text first so a mismatch prints readably, then as bytes to catch encoding
    // differences.
    QCOMPARE(QString::fromUtf8(fileBytes(path)), QString::fromUtf8(after));
    QCOMPARE(fileBytes(path), after);
}

void TestIniFile::writtenValuesReadBackLiterally_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("comma") << QStringLiteral("수업이 끝났습니다, 확인하세요");
    QTest::newRow("semicolon") << QStringLiteral("끝; 확인");
    QTest::newRow("backslashes") << QStringLiteral("C:\\temp\\n\\");
    QTest::newRow("quotes") << QStringLiteral("\"따옴표\" 'a'");
    QTest::newRow("leading hash and equals") << QStringLiteral("#=1=2");
    QTest::newRow("empty") << QString();
}

void TestIniFile::writtenValuesReadBackLiterally() {
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString path = dir.filePath("Timer.ini");
    QVERIFY(IniFile(path).writeString("Message", "AlarmMessage", value));
    // In the empty row the key exists with an empty value, so the empty string comes back, not the
    // default.
    QCOMPARE(IniFile(path).readString("Message", "AlarmMessage", "기본"), value);
}

void TestIniFile::unwritableFileReportsFailure() {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("no-such-folder/Timer.ini"));
    // The folder does not exist, so the write fails and leaves no file.
    QVERIFY(!ini.writeString("Message", "AlarmMessage", "a"));
    QVERIFY(!ini.exists());
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
