/*
 * Tests the export of a grid to a workbook or to comma-separated text, at three levels: the
 * writers in WorkbookExport, the save question in SaveDialog shown on the real QFileDialog, and
 * GridExport::saveGridAsWorkbook, which asks for a name, writes the file and reports problems
 * through MessageBoxes. Most save tests build a TestWorld scratch folder, fill a grid with
 * fillPaymentGrid and queue the dialog's answer with SaveDialog::queueFileName while a
 * ScriptedSaveDialog exists. They then read the written file back with readWorkbook or fileBytes
 * and compare it with savedPayments or paymentText. SaveDialog::takeRequests and
 * MessageBoxes::takeShown return what the save asked and showed, so a test can check both.
 */
#include "TestSupport.h"

#include "desktop/ProgramDir.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/SaveDialog.h"
#include "grid/TAdvStringGrid.h"
#include "workbook/GridExport.h"
#include "workbook/WorkbookExport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

// Registers ColumnKind with the meta-type system so it can be a QTest data column and be read back
// with QFETCH in workbookCellsAreWhatTheirColumnHolds.
Q_DECLARE_METATYPE(WorkbookExport::ColumnKind)

namespace {

// The UTF-8 byte order mark, which every expected delimited-text file here starts with, before the
// first row.
const QByteArray bom("\xEF\xBB\xBF");

// Runs action on the next modal widget of type T once it is up (a dialog's exec blocks the test).
template <typename T> void whenModal(std::function<void(T*)> action) {
    // A dialog's exec runs its own event loop after whenModal has returned, so a heap timer polls
    // every 10 ms inside that loop until a modal widget of type T is active.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopping before the action runs keeps the action to a single call, even when it
            // opens a nested modal loop, as a click on Save does when the overwrite question
            // appears.
            timer->stop();
            timer->deleteLater();
            action(widget);
        }
    });
    timer->start();
}

// Looks up the name field by the object name of Qt's own widget-based file dialog; findChild gives
// null when the dialog has no such child.
QLineEdit* fileNameEdit(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// The folder is set before the name, and Save is clicked rather than accept called, so the dialog
// adds the default suffix and asks before replacing exactly as it does for a person.
void chooseFile(QFileDialog* dialog, const QString& dir, const QString& name) {
    dialog->setDirectory(dir);
    fileNameEdit(dialog)->setText(name);
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
}

// Column 0 has no header text because the check-all box sits there; columns 7 and 8 are the key
// columns that fillPaymentGrid hides.
const QStringList paymentHeader = {"",          "수납월",    "이름", "수납일", "수납금액",
                                   "전화번호1", "전화번호2", "",     ""};

// A payment list as the report shows it: check-boxes in column 0, hidden key columns 7 and 8,
// a total row without a check-box.
void fillPaymentGrid(TAdvStringGrid& grid, const QString& longName = QString()) {
    // Four rows: header, two payments and a total. An empty longName keeps the usual first name;
    // the fallback test passes 40,000 characters here to make the workbook write fail.
    const Table rows = {
        paymentHeader,
        {"", "202403", longName.isEmpty() ? "홍길동" : longName, "2024-03-05", "150,000", "010-1234-5678", "",
         "007", "12"},
        {"", "202403", "김철수", "2024-03-06", "30,000", "", "02-123-4567", "8", "13"},
        {"", "합계", "", "", "180,000", "", "", "", ""},
    };
    // Columns and rows are sized before any SetCells call, and row 0 of the grid holds
    // paymentHeader.
    grid.SetColCount(9);
    grid.SetRowCount(rows.size());
    for (int row = 0; row < rows.size(); ++row)
        for (int col = 0; col < 9; ++col)
            grid.SetCells(col, row, rows[row][col]);
    // The header box is left unchecked, the first payment is checked and the second is not, which
    // yields "Y" and "N" in the exported column 0; the total row gets no box and exports "".
    grid.AddCheckBox(0, 0, false);
    grid.AddCheckBox(0, 1, true);
    grid.AddCheckBox(0, 2, false);
    // A width of zero hides a column; the workbook then marks columns 7 and 8 hidden, as
    // workbookIsABookkeepersList checks.
    grid.SetColWidths(7, 0);
    grid.SetColWidths(8, 0);
}

// Only column 3 is a date and column 4 an amount; every other column stays text, so "202403" and
// "007" keep their exact characters.
const QMap<int, WorkbookExport::ColumnKind> paymentKinds = {{3, WorkbookExport::ColumnKind::Date},
                                                            {4, WorkbookExport::ColumnKind::Amount}};

// The workbook holds the header without the check-all box's state, dates as dates and amounts
// as numbers; the comma-separated text holds the list's texts.
const Table savedPayments = {
    paymentHeader,
    {"Y", "202403", "홍길동", "<d>2024-03-05 00:00:00", "<n>150000", "010-1234-5678", "", "007", "12"},
    {"N", "202403", "김철수", "<d>2024-03-06 00:00:00", "<n>30000", "", "02-123-4567", "8", "13"},
    {"", "합계", "", "", "<n>180000", "", "", "", ""},
};
// The expected text file: byte order mark, CRLF after every row including the last, amounts quoted
// because they hold commas, and texts exactly as the grid shows them.
const QByteArray paymentText = "\xEF\xBB\xBF,수납월,이름,수납일,수납금액,전화번호1,전화번호2,,\r\n"
                               "Y,202403,홍길동,2024-03-05,\"150,000\",010-1234-5678,,007,12\r\n"
                               "N,202403,김철수,2024-03-06,\"30,000\",,02-123-4567,8,13\r\n"
                               ",합계,,,\"180,000\",,,,\r\n";

} // namespace

// Each slot ending in _data feeds the same-named test, which runs once per newRow with the values
// fetched by QFETCH.
class ExportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void workbookHoldsEveryCellAsText();
    void workbookColumnsFitTheirText_data();
    void workbookColumnsFitTheirText();
    void workbookKeepsRowOrderOfALongList();
    void writersFailWhereNoFileCanBeWritten_data();
    void writersFailWhereNoFileCanBeWritten();
    void writersWriteOnlyTheChosenFileOwnerOnly_data();
    void writersWriteOnlyTheChosenFileOwnerOnly();
    void delimitedTextQuotesAndDefusesCells_data();
    void delimitedTextQuotesAndDefusesCells();
    void delimitedTextWritesEveryRowAndColumn();

    void realDialogProposesNameAndAddsSuffix();
    void realDialogAsksBeforeReplacing_data();
    void realDialogAsksBeforeReplacing();
    void realDialogCancelGivesNoName();

    void saveWritesTheWholeGrid_data();
    void saveWritesTheWholeGrid();
    void workbookIsABookkeepersList();
    void workbookCellsAreWhatTheirColumnHolds_data();
    void workbookCellsAreWhatTheirColumnHolds();
    void saveFallsBackToTextWhenTheWorkbookFails_data();
    void saveFallsBackToTextWhenTheWorkbookFails();
    void saveAsCommaSeparatedNameWritesText();
    void saveTellsWhenNothingCouldBeWritten_data();
    void saveTellsWhenNothingCouldBeWritten();
    void saveCancelledWritesNothing();
    void installedCopyProposesDocumentsThenTheLastFolder();
    void saveThroughTheRealDialog();
};

// With no column kinds given, every cell must come back as the same text, including ones that look
// like formulas, numbers, booleans or exponents, an emoji, padding spaces and a line break.
void ExportTest::workbookHoldsEveryCellAsText() {
    TestWorld world;
    const Table rows = {
        {"", "수납월", "이름", "수납일", "수납금액", "전화번호1", "전화번호2", "", ""},
        {"Y", "202403", "홍길동", "2024-03-05", "150,000", "010-1234-5678", "02-123-4567", "007", ""},
        {"N", "202403", "김철수 😀", "2024-03-06", "", "", "010-9999-0000", "12", "3"},
        {"", "합계", "", "", "150,000", "", "", "", ""},
        {"=1+1", "+1", "-1", "@x", " 앞뒤 공백 ", "두 줄\n내용", "1e5", "TRUE", "0.50"},
    };
    const QString path = world.path("list.xlsx");
    QString error;
    // QVERIFY2 prints the writer's error message when the write fails.
    QVERIFY2(WorkbookExport::writeWorkbook(path, rows, {}, &error), qPrintable(error));

    // Reads the first 9 columns of the written file.
    const WorkbookContent content = readWorkbook(path, 9);
    QCOMPARE(content.sheets, 1);
    QCOMPARE(content.cells, rows);
    // The header is bold only where it has text: columns 0, 7 and 8 have empty header cells and
    // stay plain.
    QCOMPARE(content.headerBold, QList<bool>({false, true, true, true, true, true, true, false, false}));
}

// Width is the text's character count plus 2, where Hangul, Hanja and full-width forms count
// double. For example, "2024-03-10" gives 10 + 2 = 12, three Hangul give 6 + 2 = 8, and "김A1"
// gives 2 + 1 + 1 + 2 = 6. The two supplementary-plane Hanja count per character, not per UTF-16
// unit: 4 + 2 = 6. Widths never go below 4 or above 80, so 300 letters give 80.
void ExportTest::workbookColumnsFitTheirText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("digits") << "2024-03-10" << 12;
    QTest::newRow("hangul counts double") << "홍길동" << 8;
    QTest::newRow("mixed") << "김A1" << 6;
    QTest::newRow("full-width forms") << "ＡＢＣ" << 8;
    QTest::newRow("hanja") << "漢字" << 6;
    QTest::newRow("surrogate pair hanja") << QString::fromUcs4(U"\U00020000\U00020001") << 6;
    QTest::newRow("short text keeps a minimum") << "a" << 4;
    QTest::newRow("empty column keeps a minimum") << "" << 4;
    QTest::newRow("very long text is capped") << QString(300, 'x') << 80;
}

void ExportTest::workbookColumnsFitTheirText() {
    QFETCH(QString, text);
    QFETCH(int, width);
    TestWorld world;
    const QString path = world.path("widths.xlsx");
    // The widest cell decides, wherever it stands; the header here is narrower.
    QVERIFY(WorkbookExport::writeWorkbook(path, {{"h", "날짜"}, {text, "2024-03-10"}, {"", ""}}, {}));
    const WorkbookContent content = readWorkbook(path, 2);
    QCOMPARE(content.widths, QList<int>({width, 12}));
}

// Writes 3,000 rows and checks that each comes back in its place: days cycle through 01 to 28, and
// every seventh row has an empty last cell.
void ExportTest::workbookKeepsRowOrderOfALongList() {
    TestWorld world;
    Table rows = {{"날짜", "이름", "등원시간", "하원시간"}};
    for (int i = 1; i <= 3000; ++i)
        rows.append({QStringLiteral("2024-03-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                     QStringLiteral("학생%1").arg(i),
                     QStringLiteral("09:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')),
                     i % 7 ? QStringLiteral("10:30:00") : QString()});
    const QString path = world.path("attendance.xlsx");
    QVERIFY(WorkbookExport::writeWorkbook(path, rows, {}));
    QCOMPARE(readWorkbook(path, 4).cells, rows);
}

void ExportTest::writersFailWhereNoFileCanBeWritten_data() {
    QTest::addColumn<QString>("name");
    // Permission bits do not stop root, so these fail for everyone.
    QTest::newRow("folder does not exist") << "missing/list.xlsx";
    QTest::newRow("name is a folder") << "folder";
}

// The folder is created first, so the "folder" case names an existing directory. Both writers must
// fail with a message, and the directory must still be there afterwards.
void ExportTest::writersFailWhereNoFileCanBeWritten() {
    QFETCH(QString, name);
    TestWorld world;
    QVERIFY(QDir(world.dir()).mkdir("folder"));
    const QString path = world.path(name);
    const Table rows = {{"이름"}, {"홍길동"}};

    QString workbookError;
    QVERIFY(!WorkbookExport::writeWorkbook(path, rows, {}, &workbookError));
    QVERIFY(!workbookError.isEmpty());
    QString textError;
    QVERIFY(!WorkbookExport::writeDelimitedText(path, rows, &textError));
    QVERIFY(!textError.isEmpty());
    QVERIFY(QFileInfo(world.path("folder")).isDir());
}

// Each writer is run with a link at the chosen path, with a link at the part name that carries
// this process's pid, and with nothing planted.
void ExportTest::writersWriteOnlyTheChosenFileOwnerOnly_data() {
    QTest::addColumn<bool>("workbook");
    QTest::addColumn<QString>("planted");
    const QString oldPart = QStringLiteral(".workbook-%1.part").arg(QCoreApplication::applicationPid());
    for (const bool workbook : {true, false}) {
        const char* kind = workbook ? "workbook, " : "text, ";
        QTest::newRow(QByteArray(kind).append("link at the chosen name")) << workbook << "list.xlsx";
        QTest::newRow(QByteArray(kind).append("link at a predictable part name")) << workbook << oldPart;
        QTest::newRow(QByteArray(kind).append("nothing planted")) << workbook << QString();
    }
}

// Another user's link in a folder all can write must not turn an export into a write elsewhere, and
// an export is the owner's alone even under umask 000.
void ExportTest::writersWriteOnlyTheChosenFileOwnerOnly() {
#ifdef Q_OS_WIN
    QSKIP("file modes and links are Unix matters");
#else
    QFETCH(bool, workbook);
    QFETCH(QString, planted);
    TestWorld world;
    // The private file holds the 6 bytes "secret", which must be unchanged if a writer writes to
    // the chosen file and not through a planted link.
    const QString privateFile = world.path("private.txt");
    QFile secret(privateFile);
    QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("secret") == 6);
    secret.close();
    const QString path = world.path("list.xlsx");
    // A planted name is a symbolic link to the private file, made before the writer runs.
    if (!planted.isEmpty()) QVERIFY(QFile::link(privateFile, world.path(planted)));
    // With umask 0, a mode of 0600 on the result can only come from the writer itself; the scope
    // guard puts the old umask back even when a check returns early.
    const mode_t umaskBefore = ::umask(0);
    const auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    const Table rows = {{"이름"}, {"홍길동"}};
    QString error;
    QVERIFY2(workbook ? WorkbookExport::writeWorkbook(path, rows, {}, &error)
                      : WorkbookExport::writeDelimitedText(path, rows, &error),
             qPrintable(error));

    QFile kept(privateFile);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("secret"));
    struct stat written {};
    // lstat, unlike stat, describes a link itself, so a link left at the chosen path fails the
    // regular-file check.
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &written), 0);
    QVERIFY(S_ISREG(written.st_mode));
    QCOMPARE(written.st_mode & 0777, mode_t(0600));
    if (workbook) QCOMPARE(readWorkbook(path, 1).cells, rows);
    // Hidden is needed because part names start with a dot. Only a planted part-name link may
    // remain, which shows the writer left no part file of its own.
    QCOMPARE(QDir(world.dir()).entryList({"*.part"}, QDir::Files | QDir::Hidden | QDir::System),
             planted.endsWith(".part") ? QStringList{planted} : QStringList{});
#endif
}

// A field is quoted when it holds a comma, quote, line feed or carriage return, with inner quotes
// doubled. A cell starting with =, +, -, @, a tab or a carriage return gets a leading apostrophe.
// A leading carriage return is both prefixed and quoted. A phone number starts with a digit and
// keeps its dashes unprefixed.
void ExportTest::delimitedTextQuotesAndDefusesCells_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain") << "abc" << QByteArray("abc");
    QTest::newRow("korean") << "홍길동" << QByteArray("홍길동");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("phone keeps its dashes") << "010-1234-5678" << QByteArray("010-1234-5678");
    QTest::newRow("comma") << "150,000" << QByteArray("\"150,000\"");
    QTest::newRow("quote") << "say \"hi\"" << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("line feed") << "a\nb" << QByteArray("\"a\nb\"");
    QTest::newRow("carriage return inside") << "a\rb" << QByteArray("\"a\rb\"");
    QTest::newRow("formula") << "=1+1" << QByteArray("'=1+1");
    QTest::newRow("plus") << "+1" << QByteArray("'+1");
    QTest::newRow("minus") << "-1" << QByteArray("'-1");
    QTest::newRow("at") << "@x" << QByteArray("'@x");
    QTest::newRow("leading tab") << "\tx" << QByteArray("'\tx");
    QTest::newRow("leading carriage return") << "\rx" << QByteArray("\"'\rx\"");
    QTest::newRow("formula with comma and quote")
        << "=HYPERLINK(\"a\",1)" << QByteArray("\"'=HYPERLINK(\"\"a\"\",1)\"");
}

// The second row has one cell while the first has two, so a row writes only the cells it has; the
// .xlsx name does not change what writeDelimitedText produces.
void ExportTest::delimitedTextQuotesAndDefusesCells() {
    QFETCH(QString, cell);
    QFETCH(QByteArray, field);
    TestWorld world;
    const QString path = world.path("list.xlsx");
    QVERIFY(WorkbookExport::writeDelimitedText(path, {{"이름", cell}, {"끝"}}));
    QCOMPARE(fileBytes(path), bom + "이름," + field + "\r\n끝\r\n");
}

void ExportTest::delimitedTextWritesEveryRowAndColumn() {
    TestWorld world;
    const QString path = world.path("list.xlsx");
    // An empty file is created first so that the write has to replace it.
    QVERIFY(QFile(path).open(QIODevice::WriteOnly)); // an existing file is replaced
    // Empty cells still produce their separating commas, and the final empty row becomes a bare
    // CRLF.
    QVERIFY(WorkbookExport::writeDelimitedText(
        path, {{"", "수납월", "", ""}, {"Y", "202403", "7", ""}, {"N", "202403", "", "8"}, {}}));
    QCOMPARE(fileBytes(path), bom + ",수납월,,\r\nY,202403,7,\r\nN,202403,,8\r\n\r\n");
}

// The real dialog must open in save mode with the proposed name and filters, be Qt's own dialog
// with its overwrite question left on, and give back the chosen name with the default suffix
// "xlsx" added.
void ExportTest::realDialogProposesNameAndAddsSuffix() {
    TestWorld world;
    const QStringList filters = {"EXCEL Files (*.xlsx)", "All Files (*)"};
    QString shownName;
    QStringList shownFilters;
    bool qtDialog = false;
    bool asksSave = false;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        shownName = fileNameEdit(dialog)->text();
        shownFilters = dialog->nameFilters();
        qtDialog = dialog->testOption(QFileDialog::DontUseNativeDialog) &&
                   !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        asksSave = dialog->acceptMode() == QFileDialog::AcceptSave;
        chooseFile(dialog, world.dir(), "출결");
    });
    const QString chosen = SaveDialog::askSaveFileName(nullptr, "2024-03-10", filters, "xlsx");
    QCOMPARE(shownName, QStringLiteral("2024-03-10"));
    QCOMPARE(shownFilters, filters);
    QVERIFY(qtDialog);
    QVERIFY(asksSave);
    QCOMPARE(chosen, world.path("출결.xlsx"));
}

void ExportTest::realDialogAsksBeforeReplacing_data() {
    QTest::addColumn<bool>("replace");
    QTest::newRow("replace") << true;
    QTest::newRow("keep") << false;
}

void ExportTest::realDialogAsksBeforeReplacing() {
    QFETCH(bool, replace);
    TestWorld world;
    // An empty old.xlsx exists, so choosing "old" in the dialog triggers the replace question.
    QVERIFY(QFile(world.path("old.xlsx")).open(QIODevice::WriteOnly));
    QString question;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        // The message-box watcher is started before Save is clicked, so it is already polling when
        // the question opens inside that click.
        whenModal<QMessageBox>([&, dialog](QMessageBox* box) {
            question = box->text();
            box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
            if (!replace) // the dialog stays open for another name; the operator gives up
                QTimer::singleShot(0, dialog, &QFileDialog::reject);
        });
        chooseFile(dialog, world.dir(), "old");
    });
    const QString chosen = SaveDialog::askSaveFileName(nullptr, "2024-03-10", {"All Files (*)"}, "xlsx");
    QVERIFY2(question.contains("old.xlsx"), qPrintable(question));
    QCOMPARE(chosen, replace ? world.path("old.xlsx") : QString());
}

void ExportTest::realDialogCancelGivesNoName() {
    whenModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    // A rejected dialog gives an empty string, which the callers treat as cancel.
    QCOMPARE(SaveDialog::askSaveFileName(nullptr, "2024-03-10", {"All Files (*)"}, "xlsx"), QString());
}

void ExportTest::saveWritesTheWholeGrid_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::newRow("new file") << false;
    QTest::newRow("existing file is replaced") << true;
}

// Runs the full save with a scripted dialog answer, for a new file and for one that already
// exists.
void ExportTest::saveWritesTheWholeGrid() {
    QFETCH(bool, fileExists);
    TestWorld world;
    ScriptedSaveDialog dialog;
    TAdvStringGrid grid;
    fillPaymentGrid(grid);
    QPushButton button("엑셀");
    const QString path = world.path("2024-03-10.xlsx");
    if (fileExists) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old content is not a workbook, so reading the result as a workbook shows that the
        // file was replaced.
        old.write("an older list, not a workbook");
    }
    SaveDialog::queueFileName(path);

    GridExport::saveGridAsWorkbook(nullptr, &grid, &button, paymentKinds);

    // Exactly one question was asked, with the proposed base name, both filters and the default
    // suffix.
    const QList<SaveDialog::Request> requests = SaveDialog::takeRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].proposedName, QStringLiteral("2024-03-10"));
    QCOMPARE(requests[0].filters, QStringList({"EXCEL Files (*.xlsx)", "All Files (*)"}));
    QCOMPARE(requests[0].defaultSuffix, QStringLiteral("xlsx"));
    QCOMPARE(readWorkbook(path, 9).cells, savedPayments);
    // Only the chosen file is in the folder; Hidden also lists dot-named files, so any leftover
    // part file would show here.
    QCOMPARE(QDir(world.dir()).entryList(QDir::Files | QDir::Hidden), QStringList{"2024-03-10.xlsx"});
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    // The button is enabled again after the save; saveThroughTheRealDialog shows it is disabled
    // while the dialog is open.
    QVERIFY(button.isEnabled());
}

// An installed copy keeps its files in a hidden folder nobody looks into for a saved list: the
// first save of each window proposes the documents folder (home without one), later saves the
// folder that window last saved into, also after a restart.
void ExportTest::installedCopyProposesDocumentsThenTheLastFolder() {
#ifdef Q_OS_WIN
    QSKIP("Windows takes the documents folder from the user's profile, which a test cannot move");
#endif
    TestWorld world;
    // Points the program folder at the scratch folder for this test.
    ProgramDir::setOverride(world.dir(), true);
    QTemporaryDir home;
    // HOME and XDG_CONFIG_HOME are redirected to a temporary home, so the documents folder is
    // looked up from a user-dirs.dirs file written here. The guard restores both afterwards and
    // unsets XDG_CONFIG_HOME if it was unset before, which isNull tells apart from an empty value.
    const QByteArray savedHome = qgetenv("HOME"), savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", savedHome);
        savedConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", savedConfig);
    });
    const QDir homeDir(home.path());
    QVERIFY(homeDir.mkpath(".config") && homeDir.mkpath("문서") && homeDir.mkpath("보고서"));
    // Defines the documents folder in the XDG user-dirs format as the folder made in the temporary
    // home just above.
    QVERIFY(putFile(homeDir.filePath(".config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/문서\"\n"));
    ScriptedSaveDialog dialog;
    TAdvStringGrid grid;
    fillPaymentGrid(grid);
    QPushButton button("엑셀");
    QWidget oneWindow;
    QDialog otherWindow;
    // Queues a chosen path (empty means cancel), saves from the given window and returns the
    // proposed name, or an empty string unless exactly one question was asked.
    const auto proposedBy = [&](QWidget* window, const QString& chosen) {
        SaveDialog::queueFileName(chosen);
        GridExport::saveGridAsWorkbook(window, &grid, &button, paymentKinds);
        const QList<SaveDialog::Request> requests = SaveDialog::takeRequests();
        return requests.size() == 1 ? requests[0].proposedName : QString();
    };

    // The first save from a window proposes the documents folder; the person saves into another
    // folder instead, and that save must succeed.
    QCOMPARE(proposedBy(&oneWindow, homeDir.filePath("보고서/list.xlsx")),
             homeDir.filePath("문서/2024-03-10"));
    QVERIFY(QFile::exists(homeDir.filePath("보고서/list.xlsx")));
    // A later save from the same window proposes the folder it last saved into, while a different
    // window still gets the documents folder.
    QCOMPARE(proposedBy(&oneWindow, QString()), homeDir.filePath("보고서/2024-03-10"));
    QCOMPARE(proposedBy(&otherWindow, QString()), homeDir.filePath("문서/2024-03-10"));
    // Without a documents folder: home.
    QVERIFY(QFile::remove(homeDir.filePath(".config/user-dirs.dirs")) && homeDir.rmdir("문서"));
    // With neither the user-dirs file nor the documents folder, the other window falls back to
    // home, while the first window still remembers its own folder.
    QCOMPARE(proposedBy(&otherWindow, QString()), homeDir.filePath("2024-03-10"));
    QCOMPARE(proposedBy(&oneWindow, QString()), homeDir.filePath("보고서/2024-03-10"));
    // Messages shown during these saves are taken without being checked.
    MessageBoxes::takeShown();
}

// What a bookkeeper does with the workbook: sums the amounts, reads dates and times as such,
// sees only the list's columns, scrolls under a fixed header.
void ExportTest::workbookIsABookkeepersList() {
    TestWorld world;
    ScriptedSaveDialog dialog;
    TAdvStringGrid grid;
    fillPaymentGrid(grid);
    QPushButton button("엑셀");
    const QString path = world.path("수납.xlsx");
    SaveDialog::queueFileName(path);

    GridExport::saveGridAsWorkbook(nullptr, &grid, &button, paymentKinds);

    const WorkbookContent content = readWorkbook(path, 9);
    QCOMPARE(content.cells, savedPayments);
    const QString g = "General";
    // In the first payment row, the date column uses "yyyy-mm-dd", the amount column uses "#,##0",
    // and every other column uses General.
    QCOMPARE(content.formats.value(1), QStringList({g, g, g, "yyyy-mm-dd", "#,##0", g, g, g, g}));
    // The total row's amount is a number with the same format, so the total itself can be summed.
    QCOMPARE(content.formats.value(3).value(4), QStringLiteral("#,##0"));
    QCOMPARE(content.hiddenColumns,
             QList<bool>({false, false, false, false, false, false, false, true, true}));
    // Freezing at A2 keeps the header row fixed while the list scrolls.
    QCOMPARE(content.frozen, QStringLiteral("A2"));
    QCOMPARE(content.cells.value(0).value(0), QString()); // not the check-all box's "N"
    // Skips the header and the total row and strips the "<n>" number mark with mid(3): 150000 +
    // 30000 = 180000, which must equal the total row's "<n>180000".
    qint64 sum = 0;
    for (int row = 1; row < content.cells.size() - 1; ++row)
        sum += content.cells[row][4].mid(3).toLongLong();
    QCOMPARE(QStringLiteral("<n>%1").arg(sum), content.cells.last().value(4));
}

// The expected cell uses "<n>" for numbers and "<d>" for dates and times; text without a mark
// stays text. An amount becomes a number only when its digit groups are well formed and it is at
// most 9,007,199,254,740,992, the largest integer a double holds exactly; one more stays text. A
// date must exist and a time must be below 24:00:00; a date alone is stored at midnight.
void ExportTest::workbookCellsAreWhatTheirColumnHolds_data() {
    using Kind = WorkbookExport::ColumnKind;
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cell"); // as openpyxl reads it
    QTest::addColumn<QString>("format");
    const QString general = "General";
    QTest::newRow("amount") << Kind::Amount << "150,000"
                            << "<n>150000"
                            << "#,##0";
    QTest::newRow("small amount") << Kind::Amount << "7"
                                  << "<n>7"
                                  << "#,##0";
    QTest::newRow("negative amount") << Kind::Amount << "-1,500"
                                     << "<n>-1500"
                                     << "#,##0";
    QTest::newRow("largest exact amount") << Kind::Amount << "9,007,199,254,740,992"
                                          << "<n>9007199254740992"
                                          << "#,##0";
    QTest::newRow("amount beyond exact numbers stays text") << Kind::Amount << "9,007,199,254,740,993"
                                                            << "9,007,199,254,740,993" << general;
    QTest::newRow("badly grouped amount stays text") << Kind::Amount << "1,50,000"
                                                     << "1,50,000" << general;
    QTest::newRow("label in an amount column") << Kind::Amount << "합계"
                                               << "합계" << general;
    QTest::newRow("date") << Kind::Date << "2024-03-05"
                          << "<d>2024-03-05 00:00:00"
                          << "yyyy-mm-dd";
    QTest::newRow("date and time") << Kind::Date << "2024-03-05 14:07:09"
                                   << "<d>2024-03-05 14:07:09"
                                   << "yyyy-mm-dd hh:mm:ss";
    QTest::newRow("month stays text") << Kind::Date << "202403"
                                      << "202403" << general;
    QTest::newRow("impossible date stays text") << Kind::Date << "2024-02-30"
                                                << "2024-02-30" << general;
    QTest::newRow("letters for a year stay text") << Kind::Date << "abcd-03-05"
                                                  << "abcd-03-05" << general;
    QTest::newRow("impossible time of a stamp stays text") << Kind::Date << "2024-03-05 24:00:00"
                                                           << "2024-03-05 24:00:00" << general;
    QTest::newRow("time") << Kind::Time << "09:05:00"
                          << "<d>09:05:00"
                          << "hh:mm:ss";
    QTest::newRow("last second of the day") << Kind::Time << "23:59:59"
                                            << "<d>23:59:59"
                                            << "hh:mm:ss";
    QTest::newRow("impossible time stays text") << Kind::Time << "24:00:00"
                                                << "24:00:00" << general;
    QTest::newRow("text column keeps digit groups") << Kind::Text << "150,000"
                                                    << "150,000" << general;
    QTest::newRow("text column keeps leading zeros") << Kind::Text << "007"
                                                     << "007" << general;
}

void ExportTest::workbookCellsAreWhatTheirColumnHolds() {
    QFETCH(WorkbookExport::ColumnKind, kind);
    QFETCH(QString, text);
    QFETCH(QString, cell);
    QFETCH(QString, format);
    TestWorld world;
    const QString path = world.path("kinds.xlsx");
    // Only the second column gets the kind under test; the first keeps a default-constructed
    // entry.
    QVERIFY(WorkbookExport::writeWorkbook(path, {{"이름", "값"}, {"a", text}}, {{}, {kind, false}}));
    const WorkbookContent content = readWorkbook(path, 2);
    QCOMPARE(content.cells, Table({{"이름", "값"}, {"a", cell}}));
    QCOMPARE(content.formats.value(1).value(1), format);
    // Both headers have text, so both are bold.
    QCOMPARE(content.headerBold, QList<bool>({true, true}));
}

// A cell over the workbook's 32,767 characters, which only outside edits can make. Files already in
// the folder (each holding "old") are never replaced by the text: not the chosen workbook's name,
// which the person agreed to replace with a workbook, nor a text file of the same name.
void ExportTest::saveFallsBackToTextWhenTheWorkbookFails_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("textName");
    // The text name replaces only the last suffix with .csv, or adds .csv when there is no suffix.
    // When list.csv and list (2).csv are taken, the numbering continues to list (3).csv.
    QTest::newRow("workbook name") << "list.xlsx" << QStringList() << "list.csv";
    QTest::newRow("name without suffix") << "목록" << QStringList() << "목록.csv";
    QTest::newRow("dots in the name") << "2024.03.xlsx" << QStringList() << "2024.03.csv";
    QTest::newRow("an older workbook of that name") << "list.xlsx" << QStringList{"list.xlsx"} << "list.csv";
    QTest::newRow("the text names are taken")
        << "list.xlsx" << QStringList{"list.csv", "list (2).csv"} << "list (3).csv";
}

void ExportTest::saveFallsBackToTextWhenTheWorkbookFails() {
    QFETCH(QString, name);
    QFETCH(QStringList, existing);
    QFETCH(QString, textName);
    TestWorld world;
    for (const QString& file : existing)
        QVERIFY(putFile(world.path(file), "old"));
    ScriptedSaveDialog dialog;
    TAdvStringGrid grid;
    // 40,000 characters is more than a workbook cell holds, so the workbook write fails and the
    // save falls back to text.
    const QString longName(40000, QChar(u'가'));
    fillPaymentGrid(grid, longName);
    QPushButton button("엑셀");
    SaveDialog::queueFileName(world.path(name));

    GridExport::saveGridAsWorkbook(nullptr, &grid, &button, paymentKinds);

    // The folder must hold the files that were already there plus exactly one new text file, and
    // no workbook at the chosen name.
    QStringList files = existing + QStringList{textName};
    files.sort();
    QCOMPARE(QDir(world.dir()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             files); // nothing half-written
    for (const QString& file : existing)
        QCOMPARE(fileBytes(world.path(file)), QByteArray("old"));
    // The text is the usual list with the long name in place of the first person's name.
    QCOMPARE(fileBytes(world.path(textName)), QByteArray(paymentText).replace("홍길동", longName.toUtf8()));
    const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY(!shown[0].isQuestion);
    // One information message, not a question, whose last line is the text file's path in native
    // separators.
    QCOMPARE(shown[0].text,
             "목록을 엑셀 파일로 저장하지 못해 쉼표로 구분된 텍스트(CSV) 파일로 저장했습니다.\n" +
                 QDir::toNativeSeparators(world.path(textName)));
    QVERIFY(button.isEnabled());
}

void ExportTest::saveAsCommaSeparatedNameWritesText() {
    TestWorld world;
    ScriptedSaveDialog dialog;
    TAdvStringGrid grid;
    fillPaymentGrid(grid);
    QPushButton button("엑셀");
    // The ".CSV" suffix is matched regardless of case: the list is written as text under the name
    // exactly as chosen, and no message is shown because this is not a fallback.
    SaveDialog::queueFileName(world.path("list.CSV"));

    GridExport::saveGridAsWorkbook(nullptr, &grid, &button, paymentKinds);

    QCOMPARE(QDir(world.dir()).entryList(QDir::Files), QStringList{"list.CSV"});
    QCOMPARE(fileBytes(world.path("list.CSV")), paymentText);
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

void ExportTest::saveTellsWhenNothingCouldBeWritten_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("folder does not exist") << "missing/2024-03-10.xlsx";
    // 300 letters plus ".xlsx" is longer than a file name the usual file systems accept.
    QTest::newRow("name longer than a file system takes") << QString(300, QLatin1Char('a')) + ".xlsx";
}

void ExportTest::saveTellsWhenNothingCouldBeWritten() {
    QFETCH(QString, name);
    TestWorld world;
    ScriptedSaveDialog dialog;
    // Directories named like possible output and fallback files are made beforehand; both must
    // still be directories after the failed save.
    QVERIFY(QDir(world.dir()).mkdir("folder.xlsx"));
    QVERIFY(QDir(world.dir()).mkdir("folder.csv"));
    TAdvStringGrid grid;
    fillPaymentGrid(grid);
    QPushButton button("엑셀");
    const QString path = world.path(name);
    SaveDialog::queueFileName(path);

    GridExport::saveGridAsWorkbook(nullptr, &grid, &button, paymentKinds);

    const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY(!shown[0].isQuestion);
    // The message starts with a fixed line followed by the chosen path; anything after that is not
    // checked.
    QVERIFY2(shown[0].text.startsWith("파일을 저장하지 못했습니다.\n" + path + "\n"),
             qPrintable(shown[0].text));
    QVERIFY(button.isEnabled());
    QVERIFY(QFileInfo(world.path("folder.xlsx")).isDir());
    QVERIFY(QFileInfo(world.path("folder.csv")).isDir());
    // Not even a fallback text file may be left behind.
    QVERIFY(QDir(world.dir()).entryList(QDir::Files).isEmpty());
}

void ExportTest::saveCancelledWritesNothing() {
    TestWorld world;
    ScriptedSaveDialog dialog;
    TAdvStringGrid grid;
    fillPaymentGrid(grid);
    QPushButton button("엑셀");
    // An empty queued name answers the question as cancelled.
    SaveDialog::queueFileName(QString());

    GridExport::saveGridAsWorkbook(nullptr, &grid, &button, paymentKinds);

    // The question was still asked once, but nothing was written and nothing was shown.
    QCOMPARE(SaveDialog::takeRequests().size(), 1);
    QVERIFY(QDir(world.dir()).isEmpty());
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    QVERIFY(button.isEnabled());
}

// No ScriptedSaveDialog is built here, so the file dialog itself appears and whenModal answers it.
void ExportTest::saveThroughTheRealDialog() {
    TestWorld world;
    TAdvStringGrid grid;
    fillPaymentGrid(grid);
    QPushButton button("엑셀");
    QString proposed;
    bool enabledMeanwhile = true;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        proposed = fileNameEdit(dialog)->text();
        // Reads the button's state while the dialog is open, during the save.
        enabledMeanwhile = button.isEnabled();
        chooseFile(dialog, world.dir(), "수납현황");
    });

    GridExport::saveGridAsWorkbook(nullptr, &grid, &button, paymentKinds);

    QCOMPARE(proposed, QStringLiteral("2024-03-10"));
    QVERIFY(!enabledMeanwhile);
    QVERIFY(button.isEnabled());
    // A name chosen without a suffix is saved as .xlsx and holds the usual list.
    QCOMPARE(readWorkbook(world.path("수납현황.xlsx"), 9).cells, savedPayments);
}

// QTEST_MAIN builds the application object that the dialogs and widgets in these tests need.
QTEST_MAIN(ExportTest)
#include "tst_export.moc"
