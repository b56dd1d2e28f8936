/*
 * Each test sets process state directly (environment variables, a ProgramDir override, files in
 * temporary folders), calls one startup routine, and reads the outcome back from the environment
 * or the file system. initTestCase records the three platform variables once, and cleanup restores
 * them and clears the override after every test, so no test sees another's environment or data
 * folder. Permission checks read raw POSIX mode bits through lstat and chmod.
 */
#include "TestSupport.h"
#include "app/DataPermissions.h"
#include "db/SqliteFile.h"
#include "desktop/DisplayPlatform.h"
#include "desktop/ProgramDir.h"
#include "platform/IniFile.h"
#include "platform/LogFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

// What the program settles before its windows: the windowing platform and the files the per-user
// data folder starts with.

namespace {

// The variables the platform tests set. Their order is the order m_saved holds their saved values
// in, and cleanup pairs the two up by index.
const char* const PlatformVariables[] = {"QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "WAYLAND_DISPLAY"};

// A null value unsets the variable, while an empty but non-null one sets it to the empty string.
// The data rows use null to mean "not set".
void setVariable(const char* name, const QByteArray& value) {
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void platformUnderWayland_data();
    void platformUnderWayland();
    void shippedFile_data();
    void shippedFile();
    void executableFolderKeepsWhatItHas();
    void privateFilesNarrowedAtStart();
    void privateFilesMadeSo();

private:
    // One saved value per entry of PlatformVariables, in the same order; a null array stands for a
    // variable that was not set.
    QList<QByteArray> m_saved;
};

void TestStartup::initTestCase() {
    // qEnvironmentVariableIsSet is checked first so that an unset variable is saved as null and
    // later restored as unset, not as set-but-empty.
    for (const char* name : PlatformVariables)
        m_saved << (qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
}

void TestStartup::cleanup() {
    for (int i = 0; i < m_saved.size(); ++i)
        setVariable(PlatformVariables[i], m_saved.at(i));
    // Clears the data-folder override installed by the file tests so that none carries into the
    // next test.
    ProgramDir::setOverride(QString());
}

// Columns are the session type and display the desktop would export, what QT_QPA_PLATFORM held
// beforehand, and what it must hold afterwards; null means unset. For example, a Wayland display
// without a session type still gets "xcb;wayland", while an explicit "wayland" or "xcb" is left as
// it was.
void TestStartup::platformUnderWayland_data() {
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<QByteArray>("platform");
    const QByteArray none;
    QTest::newRow("X11 session") << QByteArray("x11") << none << none << none;
    QTest::newRow("Wayland session") << QByteArray("wayland") << QByteArray("wayland-0") << none
                                     << QByteArray("xcb;wayland");
    QTest::newRow("Wayland display, no session type")
        << none << QByteArray("wayland-0") << none << QByteArray("xcb;wayland");
    QTest::newRow("Wayland session, user chose wayland")
        << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray("wayland") << QByteArray("wayland");
    QTest::newRow("Wayland session, user chose xcb")
        << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray("xcb") << QByteArray("xcb");
    QTest::newRow("no session") << none << none << none << none;
}

void TestStartup::platformUnderWayland() {
    QFETCH(QByteArray, sessionType);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, platform);
    setVariable("XDG_SESSION_TYPE", sessionType);
    setVariable("WAYLAND_DISPLAY", waylandDisplay);
    setVariable("QT_QPA_PLATFORM", chosen);

    DisplayPlatform::preferX11UnderWayland();
    // Checked apart from the value because QByteArray compares a null array equal to an empty one,
    // so only this line tells unset from set-to-empty.
    QCOMPARE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), !platform.isNull());
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), platform);
}

void TestStartup::shippedFile_data() {
    QTest::addColumn<QByteArray>("shipped"); // null: not shipped
    QTest::addColumn<QByteArray>("own");     // null: the user has none
    QTest::addColumn<QByteArray>("result");  // null: still none
    const QByteArray none;
    QTest::newRow("none yet: the shipped one") << QByteArray("chime") << none << QByteArray("chime");
    QTest::newRow("the user's own stays") << QByteArray("chime") << QByteArray("mine") << QByteArray("mine");
    QTest::newRow("nothing shipped") << none << none << none;
}

void TestStartup::shippedFile() {
    QFETCH(QByteArray, shipped);
    QFETCH(QByteArray, own);
    QFETCH(QByteArray, result);
    QTemporaryDir shippedDir;
    QTemporaryDir dataDir;
    if (!shipped.isNull()) QVERIFY(putFile(shippedDir.filePath("sound.mp3"), shipped));
    if (!own.isNull()) QVERIFY(putFile(dataDir.filePath("sound.mp3"), own));
    // Makes the temporary folder the data folder that provideShippedFile works in.
    ProgramDir::setOverride(dataDir.path(), true);

    ProgramDir::provideShippedFile("sound.mp3", shippedDir.path());
    // Existence is checked first because the byte comparison below cannot tell a missing file from
    // an empty one when the expected result is null.
    QCOMPARE(QFile::exists(dataDir.filePath("sound.mp3")), !result.isNull());
    QCOMPARE(fileBytes(dataDir.filePath("sound.mp3")), result);
    // In every row the shipped folder's file is left exactly as it was put there.
    QCOMPARE(fileBytes(shippedDir.filePath("sound.mp3")), shipped);
}

// A copy run from its own folder (a build) keeps its files there; a file it lacks stays missing.
void TestStartup::executableFolderKeepsWhatItHas() {
    const QString name = QStringLiteral("tst_startup-shipped.txt");
    QTemporaryDir shippedDir;
    QVERIFY(putFile(shippedDir.filePath(name), "chime"));
    // Points the program folder at the test executable's own folder, as when a build runs from
    // where it was built.
    ProgramDir::setOverride(QCoreApplication::applicationDirPath());

    ProgramDir::provideShippedFile(name, shippedDir.path());
    const QString inExecutableFolder = ProgramDir::filePath(name);
    const bool copied = QFile::exists(inExecutableFolder);
    // Removed before the check, so a failing run does not leave the file behind in the build
    // folder.
    QFile::remove(inExecutableFolder);
    QVERIFY(!copied);
}

namespace {

// Returns the permission bits of the path itself, including setuid, setgid and sticky; lstat does
// not follow a symlink. Returns -1 when the path cannot be examined, a value no expected mode
// matches.
int modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

bool putLooseFile(const QString& path) {
    // The mode is set explicitly so that the starting 0644 does not depend on the process umask.
    return putFile(path, "x") && ::chmod(QFile::encodeName(path).constData(), 0644) == 0;
}

} // namespace

// What an earlier version left readable to every local user; the sound and other files stay.
void TestStartup::privateFilesNarrowedAtStart() {
    QTemporaryDir dataDir;
    const QDir dir(dataDir.path());
    for (const char* folder : {"Log", "Backup"})
        QVERIFY(dir.mkdir(folder) && ::chmod(QFile::encodeName(dir.filePath(folder)).constData(), 0755) == 0);
    // The data folder itself also starts open to every user, like the Log and Backup folders
    // above.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    // The database, its journal, the settings, a damaged copy, a day's log and a backup are all
    // expected to end owner-only. The sound and icon added below are expected to keep 0644.
    const QStringList privateFiles = {"Timer.mdb",          "Timer.mdb-journal",
                                      "Timer.ini",          "Timer-damaged-20240310090000.mdb",
                                      "Log/DB20240310.log", "Backup/Timer-20240310.mdb"};
    for (const QString& name : privateFiles + QStringList{"sound.mp3", "logo.ico"})
        QVERIFY(putLooseFile(dir.filePath(name)));
    ProgramDir::setOverride(dir.path(), true);

    // The single call under test; every mode is read after it.
    DataPermissions::narrowAtStart();
    for (const QString& folder : {dir.path(), dir.filePath("Log"), dir.filePath("Backup")})
        QCOMPARE(modeOf(folder), 0700);
    for (const QString& name : privateFiles) {
        QVERIFY2(modeOf(dir.filePath(name)) == 0600, qPrintable(name));
    }
    QCOMPARE(modeOf(dir.filePath("sound.mp3")), 0644);
    QCOMPARE(modeOf(dir.filePath("logo.ico")), 0644);
}

// Created owner-only from the start: the log and its folder, a copy of the database, the settings.
void TestStartup::privateFilesMadeSo() {
    QTemporaryDir dataDir;
    const QDir dir(dataDir.path());
    // No Log folder exists before this write, so the 0700 checked below is the mode the write
    // created it with.
    WriteLogFile(dir.filePath("Log/DB20240310.log"), QStringLiteral("DBError(x)"));
    QVERIFY(putFile(dir.filePath("Timer.mdb"), QByteArray()));
    // An empty string means the copy succeeded. The Backup folder does not exist before this call
    // either.
    QCOMPARE(SqliteFile::copy(dir.filePath("Timer.mdb"), dir.filePath("Backup/Timer-20240310.mdb")),
             QString());
    IniFile settings(dir.filePath("Timer.ini"));
    // The settings file first appears through this write.
    QVERIFY(settings.writeString("Message", "AlarmMessage", "x"));

    QCOMPARE(modeOf(dir.filePath("Log")), 0700);
    QCOMPARE(modeOf(dir.filePath("Backup")), 0700);
    for (const char* name : {"Log/DB20240310.log", "Backup/Timer-20240310.mdb", "Timer.ini"})
        QVERIFY2(modeOf(dir.filePath(name)) == 0600, name);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
