/*
 * Tests receipt printing from the tuition windows end to end. Each test seeds students and monthly
 * payments into a TestWorld database, opens the payment report or collection window, checks grid
 * rows and clicks the receipt button. While a ScriptedPrinting lives, each file name queued with
 * PrintPages::queuePdfFile answers the next print, so PDFs land on disk without a dialog. The
 * pages are read back through the external pdftotext, pdfinfo and pdftoppm tools and compared
 * field by field in verifyPage. Message boxes raised along the way are drained with shownTexts,
 * and the tests without a script drive Qt's real preview and print dialogs from a polling timer.
 */
#include "TestSupport.h"

#include "desktop/Desktop.h"
#include "dialogs/MessageBoxes.h"
#include "grid/TAdvStringGrid.h"
#include "platform/IniFile.h"
#include "print/PrintPages.h"
#include "tuition/Receipts.h"
#include "tuition/uPaymentProcess.h"
#include "tuition/uPaymentReport.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <tuple>

namespace {

// Written under [Notice] Academy by writeAcademy; it is expected in each page's title line and
// beside the stamp.
const QString Academy = QStringLiteral("햇살 수학학원");
// The exact message expected when nothing printable is checked, whether no row is checked or only
// students who never paid.
const QString NothingToPrint = QStringLiteral("영수증을 출력할 수납 내역이 선택되지 않았습니다.");

// Payment day 5, amount 100000, state 1 unless given; the report test passes 0 for a removed
// student. Single quotes are doubled so a name like "O'Neil" survives inside the SQL literal.
void addStudent(TestWorld& w, int seq, const QString& name, int state = 1) {
    w.exec(QStringLiteral("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_PHONENUM1, PS_PHONENUM2, PS_DAY, "
                          "PS_AMT, PS_LASTPAYMONTH, PS_LASTPAYDAY, PS_STATE) "
                          "values (%1, '%2', '', '', 5, 100000, '202403', '20240305', %3)")
               .arg(seq)
               .arg(QString(name).replace("'", "''"))
               .arg(state));
}

// Each row is a paid month (MP_STATE 1); month is "YYYYMM" and payDay "YYYYMMDD". The receipt
// number printed is month and sequence joined by a dash, so "202403" with 2 becomes "202403-2".
void addPayment(TestWorld& w, const QString& month, int seq, int student, const QString& payDay,
                qint64 amount) {
    w.exec(QStringLiteral("insert into TB_MonthPaymentList (MP_MONTH, MP_SEQ, PS_SEQ, MP_PAYDAY, MP_STATE, "
                          "MP_AMT) values ('%1', %2, %3, '%4', 1, %5)")
               .arg(month)
               .arg(seq)
               .arg(student)
               .arg(payDay)
               .arg(amount));
}

// Waits up to 60 seconds and returns standard output as UTF-8. On a timeout or a nonzero exit it
// logs standard error and returns an empty string, so later checks fail on counts or missing files
// rather than here.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning().noquote() << program << arguments << process.readAllStandardError();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of each page as pdftotext finds it, each run of blanks and line ends as one blank.
QStringList pdfPages(const QString& path) {
    // With "-" as output, pdftotext writes to standard output and ends every page with a form
    // feed, so splitting on it yields one piece per page.
    QStringList pages = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).split(QChar(u'\f'));
    // The form feed after the last page leaves an empty trailing piece; dropping it makes the list
    // length equal the page count.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    for (QString& page : pages)
        page = page.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
    return pages;
}

// pdfinfo reports a line such as "Page size: ... (A5)"; the word in parentheses is captured, or an
// empty string when there is none.
QString pdfPageSize(const QString& path) {
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:.*\\((\\w+)\\)")).match(info);
    return size.captured(1);
}

// Values as printed, already formatted, e.g. amount "150,000원", words "금 일십오만원정", payDay "2024년 3월
// 7일", number "202403-2".
struct Expected {
    QString name, month, amount, words, payDay, number;
};

// Every field of a receipt on its page, each beside its label.
void verifyPage(const QString& aPage, const Expected& aReceipt) {
    // Because pdfPages collapsed whitespace, each label and its value are separated by exactly one
    // blank. The pay day is repeated after the closing sentence.
    const QStringList fields{QStringLiteral("영수증 ") + Academy,
                             QStringLiteral("성명 ") + aReceipt.name,
                             QStringLiteral("수납월 ") + aReceipt.month,
                             QStringLiteral("금액 ") + aReceipt.amount + QLatin1Char(' ') + aReceipt.words,
                             QStringLiteral("수납일 ") + aReceipt.payDay,
                             QStringLiteral("수납번호 ") + aReceipt.number,
                             QStringLiteral("위 금액을 정히 영수합니다. ") + aReceipt.payDay,
                             Academy + QStringLiteral(" (인)")};
    for (const QString& field : fields)
        QVERIFY2(aPage.contains(field), qPrintable(field + QStringLiteral(" not in ") + aPage));
}

// The file is Timer.ini in the world's folder; Receipts::ReadAcademy falls back to this [Notice]
// value when [Academy] Name is unset or blank.
void writeAcademy(TestWorld& w) {
    IniFile settings(w.path(QStringLiteral("Timer.ini")));
    QVERIFY(settings.writeString(QStringLiteral("Notice"), QStringLiteral("Academy"), Academy));
}

// Taking the shown boxes empties the record, so each call sees only messages raised since the
// previous one.
QStringList shownTexts() {
    QStringList texts;
    for (const auto& box : MessageBoxes::takeShown())
        texts << box.text;
    return texts;
}

// Keeps scripted printing on only for one scope; the destructor stops it even when a failed
// QVERIFY returns early from the test.
struct ScriptedPrinting {
    ScriptedPrinting() { PrintPages::startScript(); }
    ~ScriptedPrinting() { PrintPages::stopScript(); }
};

} // namespace

class TestReceipts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void amountInWords_data();
    void amountInWords();
    void paymentReportPrintsEachCheckedPayment();
    void collectionWindowPrintsEachStudentsLatestPayment();
    void nothingToPrintCancelAndFailure();
    void academyNameFallsBack();
    void academyParticularsOnTheReceipt();
    void documentNames_data();
    void documentNames();
    void previewThenPrintDialogProposingTheFile();
    void windowsShowThePreviewFirst();
    void pageLooksLikeAReceipt();
    void realPrintDialogToPdf();
};

// The program's fonts and Korean texts, the print dialog's among them.
void TestReceipts::initTestCase() {
    Desktop::installKoreanLook(*qApp);
}

// Korean numbers group digits by ten thousand (만) and a hundred million (억), and zero groups are
// skipped: 100010001 reads 일억 + 일만 + 일. Ten reads 일십, not 십, and the last row is the largest
// 32-bit signed value.
void TestReceipts::amountInWords_data() {
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("words");
    QTest::newRow("0") << qint64(0) << "영";
    QTest::newRow("1") << qint64(1) << "일";
    QTest::newRow("10") << qint64(10) << "일십";
    QTest::newRow("15") << qint64(15) << "일십오";
    QTest::newRow("101") << qint64(101) << "일백일";
    QTest::newRow("9999") << qint64(9999) << "구천구백구십구";
    QTest::newRow("10000") << qint64(10000) << "일만";
    QTest::newRow("20300") << qint64(20300) << "이만삼백";
    QTest::newRow("150000") << qint64(150000) << "일십오만";
    QTest::newRow("1000000") << qint64(1000000) << "일백만";
    QTest::newRow("100000000") << qint64(100000000) << "일억";
    QTest::newRow("100010001") << qint64(100010001) << "일억일만일";
    QTest::newRow("1230000000") << qint64(1230000000) << "일십이억삼천만";
    QTest::newRow("2147483647") << qint64(2147483647) << "이십일억사천칠백사십팔만삼천육백사십칠";
}

void TestReceipts::amountInWords() {
    QFETCH(qint64, amount);
    QFETCH(QString, words);
    QCOMPARE(Receipts::AmountInWords(amount), words);
    // AmountWordsLine takes the digits as text and frames the same words as "금 …원정".
    QCOMPARE(Receipts::AmountWordsLine(QString::number(amount)), QStringLiteral("금 %1원정").arg(words));
}

// Amounts from 0 to the largest stored, a removed student and a name with a quote; one page each,
// A5 unless the dialog says otherwise.
void TestReceipts::paymentReportPrintsEachCheckedPayment() {
    TestWorld w;
    writeAcademy(w);
    w.openDatabase();
    // Zero, a single digit, group boundaries and the 32-bit maximum; each becomes one receipt.
    const QList<qint64> amounts{0, 7, 150000, 1000000, 100010001, 2147483647};
    const QStringList names{"김하늘", "O'Neil", "이바다", "박산", "최구름", "정별"};
    QList<Expected> expected;
    for (int i = 0; i < amounts.size(); ++i) {
        // The third student (i == 2) is stored with state 0, a removed student whose payment is
        // still expected on its own page.
        addStudent(w, i + 1, names[i], i == 2 ? 0 : 1);
        // Pay days run from the 3rd to the 8th, padded to two digits: i = 0 gives "20240303".
        addPayment(w, "202403", i + 1, i + 1, QStringLiteral("202403%1").arg(i + 3, 2, 10, QChar('0')),
                   amounts[i]);
        // Grouped with commas as the English locale does, e.g. 2147483647 gives "2,147,483,647";
        // zero is written "0".
        const QString digits =
            amounts[i] == 0 ? QStringLiteral("0") : QLocale(QLocale::English).toString(amounts[i]);
        expected.append(
            {names[i], "2024년 3월분", digits + "원", "금 " + Receipts::AmountInWords(amounts[i]) + "원정",
             QStringLiteral("2024년 3월 %1일").arg(i + 3), QStringLiteral("202403-%1").arg(i + 1)});
    }
    // Another month's payment with the same number is not printed.
    addStudent(w, 9, "다른달");
    // Its MP_SEQ 1 equals 김하늘's March payment; if it were printed, the page count checked below
    // would be seven instead of six.
    addPayment(w, "202402", 1, 9, "20240205", 5);

    TfmPaymentReport form;
    form.show();
    // QTRY_COMPARE polls until the grid is filled; it holds two rows more than the six payments.
    QTRY_COMPARE(form.sg_list->RowCount(), amounts.size() + 2);
    QVERIFY(form.btn_Receipt);
    QCOMPARE(form.btn_Receipt->text(), QStringLiteral("영수증"));
    // The accessible name is checked as well, so assistive tools announce the same label as the
    // button text.
    QCOMPARE(QAccessible::queryAccessibleInterface(form.btn_Receipt)->text(QAccessible::Name),
             QStringLiteral("영수증"));
    // The header check box checks every payment row at once.
    clickHeaderCheckBox(form.sg_list);

    ScriptedPrinting printing;
    const QString pdf = w.path("receipts.pdf");
    // Another user's link at the chosen name (a folder all can write) is replaced, not written through.
    QFile secret(w.path("private.txt"));
    // The six bytes written here must still be there after printing through a link to this file.
    QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("secret") == 6);
    secret.close();
    // pdf is a symbolic link to private.txt when the receipts are printed to it.
    QVERIFY(QFile::link(secret.fileName(), pdf));
    PrintPages::queuePdfFile(pdf);
    QTest::mouseClick(form.btn_Receipt, Qt::LeftButton);
    // The output must replace the link with a regular file, and the file the link pointed to must
    // stay unchanged.
    QTRY_VERIFY(QFileInfo(pdf).isFile() && !QFileInfo(pdf).isSymLink());
    QVERIFY(secret.open(QIODevice::ReadOnly));
    QCOMPARE(secret.readAll(), QByteArray("secret"));
    // The job is named after the first student plus "외 5명" for the other five, then the month as
    // YYYY-MM.
    QCOMPARE(PrintPages::takeDocumentNames(), QStringList{"영수증-김하늘 외 5명-2024-03"});
    // A successful print raises no message box.
    QCOMPARE(shownTexts(), QStringList());
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), amounts.size());
    for (int i = 0; i < pages.size(); ++i)
        verifyPage(pages[i], expected[i]);
    // The page size is A5 because the scripted print leaves the printer's page size untouched.
    QCOMPARE(pdfPageSize(pdf), QStringLiteral("A5"));

    // Only the checked ones.
    clickHeaderCheckBox(form.sg_list);
    clickCheckBox(form.sg_list, 6);
    const QString one = w.path("one.pdf");
    PrintPages::queuePdfFile(one);
    QTest::mouseClick(form.btn_Receipt, Qt::LeftButton);
    // The file exists only after the click has been processed, hence the polling check.
    QTRY_VERIFY(QFile::exists(one));
    const QStringList onePage = pdfPages(one);
    QCOMPARE(onePage.size(), 1);
    verifyPage(onePage[0], expected[5]);
}

void TestReceipts::collectionWindowPrintsEachStudentsLatestPayment() {
    TestWorld w;
    writeAcademy(w);
    w.openDatabase();
    addStudent(w, 1, "김하늘");
    addStudent(w, 2, "이바다");
    addStudent(w, 3, "박산"); // never paid
    // 김하늘's latest payment is chosen by month: March's sequence 2 beats February's higher sequence
    // 9 and January, which was inserted first.
    addPayment(w, "202401", 4, 1, "20240105", 120000);
    addPayment(w, "202403", 2, 1, "20240307", 150000);
    addPayment(w, "202402", 9, 1, "20240208", 130000);
    // 이바다 pays twice in March; the receipt expected is sequence 3 of the 9th, 95,000.
    addPayment(w, "202403", 1, 2, "20240304", 90000);
    addPayment(w, "202403", 3, 2, "20240309", 95000);

    TfmPaymentProcess form;
    form.show();
    // The grid lists the three students plus one further row, each student once however many
    // payments they have.
    QTRY_COMPARE(form.sg_list->RowCount(), 4);
    QCOMPARE(form.btn_Receipt->text(), QStringLiteral("영수증"));
    ScriptedPrinting printing;
    const QString pdf = w.path("latest.pdf");
    PrintPages::queuePdfFile(pdf);
    clickHeaderCheckBox(form.sg_list);
    QTest::mouseClick(form.btn_Receipt, Qt::LeftButton);
    QTRY_VERIFY(QFile::exists(pdf));
    const QStringList pages = pdfPages(pdf);
    // Two pages only: 박산 has no payment and is skipped without a message.
    QCOMPARE(pages.size(), 2);
    // The roster lists by payment day, then name: 김하늘, 박산, 이바다.
    verifyPage(pages[0],
               {"김하늘", "2024년 3월분", "150,000원", "금 일십오만원정", "2024년 3월 7일", "202403-2"});
    verifyPage(pages[1],
               {"이바다", "2024년 3월분", "95,000원", "금 구만오천원정", "2024년 3월 9일", "202403-3"});
    QCOMPARE(shownTexts(), QStringList());

    // A student without a payment alone: nothing to print, and no dialog.
    clickHeaderCheckBox(form.sg_list);
    // Data rows start at 1, and column 1 holds the student's name.
    for (int row = 1; row < form.sg_list->RowCount(); ++row)
        if (form.sg_list->Cells(1, row) == QStringLiteral("박산")) clickCheckBox(form.sg_list, row);
    QTest::mouseClick(form.btn_Receipt, Qt::LeftButton);
    // With only 박산 checked, nothing is printable, so the same message appears as for no selection.
    QCOMPARE(shownTexts(), QStringList{NothingToPrint});
    // Only the first print's document name was recorded, so the click with 박산 alone started no
    // job.
    QCOMPARE(PrintPages::takeDocumentNames(), QStringList{"영수증-김하늘 외 1명-2024-03"});
}

void TestReceipts::nothingToPrintCancelAndFailure() {
    TestWorld w;
    // Timer.ini is not written here, so the academy name falls back.
    w.openDatabase();
    addStudent(w, 1, "김하늘");
    addPayment(w, "202403", 1, 1, "20240305", 150000);
    TfmPaymentReport form;
    form.show();
    QTRY_COMPARE(form.sg_list->RowCount(), 3);
    ScriptedPrinting printing;

    // Nothing checked: the message is shown and no job is started.
    QTest::mouseClick(form.btn_Receipt, Qt::LeftButton);
    QCOMPARE(shownTexts(), QStringList{NothingToPrint});
    QCOMPARE(PrintPages::takeDocumentNames(), QStringList());

    clickCheckBox(form.sg_list, 1);
    PrintPages::queuePdfFile(QString()); // the dialog cancelled
    QTest::mouseClick(form.btn_Receipt, Qt::LeftButton);
    // The job was started and named, but a cancelled dialog shows no message.
    QCOMPARE(PrintPages::takeDocumentNames(), QStringList{"영수증-김하늘-2024-03"});
    QCOMPARE(shownTexts(), QStringList());

    // The folder does not exist, so writing the PDF fails.
    const QString unwritable = w.path("no-such-folder/receipt.pdf");
    PrintPages::queuePdfFile(unwritable);
    QTest::mouseClick(form.btn_Receipt, Qt::LeftButton);
    QCOMPARE(PrintPages::takeDocumentNames(), QStringList{"영수증-김하늘-2024-03"});
    const QStringList shown = shownTexts();
    QCOMPARE(shown.size(), 1);
    // The failure message begins with a fixed sentence; more text may follow it.
    QVERIFY2(shown[0].startsWith(QStringLiteral("영수증을 출력하지 못하였습니다.")), qPrintable(shown[0]));
    // A failed write leaves no file behind, and the button is usable again afterwards.
    QVERIFY(!QFile::exists(unwritable));
    QVERIFY(form.btn_Receipt->isEnabled());
}

void TestReceipts::academyNameFallsBack() {
    TestWorld w;
    // With no setting at all, the name is "학원".
    QCOMPARE(Receipts::ReadAcademy().name, QStringLiteral("학원"));
    writeAcademy(w);
    QCOMPARE(Receipts::ReadAcademy().name, Academy);
    IniFile settings(w.path(QStringLiteral("Timer.ini")));
    // [Academy] Name is tried before [Notice] Academy; whitespace counts as unset.
    QVERIFY(settings.writeString(QStringLiteral("Academy"), QStringLiteral("Name"), QStringLiteral("  ")));
    QCOMPARE(Receipts::ReadAcademy().name, Academy); // blank is no name
    QVERIFY(
        settings.writeString(QStringLiteral("Academy"), QStringLiteral("Name"), QStringLiteral("별빛학원")));
    // A non-blank [Academy] Name takes precedence over the [Notice] value.
    QCOMPARE(Receipts::ReadAcademy().name, QStringLiteral("별빛학원"));
}

// [Academy] fills the receipt's header: the name, the registration number with the
// representative, the address and the phone; the representative signs beside the stamp.
void TestReceipts::academyParticularsOnTheReceipt() {
    TestWorld w;
    writeAcademy(w); // the [Notice] name, which [Academy] Name= takes the place of
    IniFile settings(w.path(QStringLiteral("Timer.ini")));
    const QList<QPair<QString, QString>> particulars{{"Name", "햇살수학학원 본원"},
                                                     {"RegistrationNumber", "123-45-67890"},
                                                     {"Representative", "김선생"},
                                                     {"Address", "서울시 마포구 독막로 12, 3층"},
                                                     {"Phone", "02-123-4567"}};
    for (const auto& [key, value] : particulars)
        QVERIFY(settings.writeString(QStringLiteral("Academy"), key, value));
    ScriptedPrinting printing;
    const QString pdf = w.path("header.pdf");
    PrintPages::queuePdfFile(pdf);
    // A receipt lists month, sequence, name, pay day and amount in that order; a null parent is
    // passed.
    Receipts::Print(nullptr, {{"202612", "7", "홍길동", "20261214", "450000"}});
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 1);
    // pdfPages flattens the header to one line, so these texts must appear in this order with
    // single blanks.
    const QStringList expected{"영수증 햇살수학학원 본원 사업자등록번호 123-45-67890 · 대표 김선생 "
                               "주소 서울시 마포구 독막로 12, 3층 전화 02-123-4567 성명 홍길동",
                               "수납월 2026년 12월분", "금액 450,000원 금 사십오만원정", "수납번호 202612-7",
                               "햇살수학학원 본원 대표 김선생 (인)"};
    for (const QString& text : expected)
        QVERIFY2(pages[0].contains(text), qPrintable(text + " not in " + pages[0]));
    // Once [Academy] Name is set, the [Notice] name appears nowhere on the page.
    QVERIFY(!pages[0].contains(Academy));
    QCOMPARE(PrintPages::takeDocumentNames(), QStringList{"영수증-홍길동-2026-12"});
    // Kept for people to look at; the longer header still leaves the stamp inside the frame.
    const QString png = buildFolderFile("receipt-academy.png");
    QFile::remove(png);
    // At 72 dpi; -singlefile makes pdftoppm write the page as receipt-academy.png.
    run("pdftoppm", {"-png", "-r", "72", "-singlefile", pdf, buildFolderFile("receipt-academy")});
    const QImage page(png);
    QVERIFY2(!page.isNull(), qPrintable(png));
    // Rows with ink inside the frame's sides: the frame's bottom line is the lowest, the text ends
    // well above it.
    QList<int> inked;
    // Only columns at least 60 pixels in from each edge are scanned; a row counts as inked when
    // any pixel there is darker than grey 128.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 60; x < page.width() - 60; ++x)
            if (qGray(page.pixel(x, y)) < 128) {
                inked << y;
                break;
            }
    QVERIFY(!inked.isEmpty());
    const int frameBottom = inked.last();
    // The lowest inked row must lie in the bottom tenth of the page, where the frame's bottom line
    // is drawn.
    QVERIFY(frameBottom > page.height() * 9 / 10);
    int textBottom = 0;
    // Rows within 3 pixels of the frame bottom are taken as part of a thick line; the last row
    // above them is where the text ends.
    for (int y : inked)
        if (y < frameBottom - 3) textBottom = y;
    // At least 40 pixels must separate the end of the text from the frame bottom.
    QVERIFY2(frameBottom - textBottom > 40,
             qPrintable(QStringLiteral("%1 %2").arg(textBottom).arg(frameBottom)));
}

void TestReceipts::documentNames_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("months");
    QTest::addColumn<QString>("document");
    QTest::newRow("one") << QStringList{"홍길동"} << QStringList{"202612"} << "영수증-홍길동-2026-12";
    // A student listed twice is counted once, so no "외" suffix appears.
    QTest::newRow("one student, two payments")
        << QStringList{"홍길동", "홍길동"} << QStringList{"202612", "202612"} << "영수증-홍길동-2026-12";
    QTest::newRow("three students") << QStringList{"홍길동", "김민준", "박지호"}
                                    << QStringList{"202612", "202612", "202612"}
                                    << "영수증-홍길동 외 2명-2026-12";
    // Receipts from more than one month leave the month out of the name.
    QTest::newRow("two months") << QStringList{"홍길동", "홍길동"} << QStringList{"202611", "202612"}
                                << "영수증-홍길동";
    QTest::newRow("characters no file name holds")
        << QStringList{"A/B:C*?\"<>|\\"} << QStringList{"202612"} << "영수증-A_B_C_______-2026-12";
    // An empty name drops both the name and its dash.
    QTest::newRow("removed student without a name")
        << QStringList{""} << QStringList{"202612"} << "영수증-2026-12";
}

void TestReceipts::documentNames() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, months);
    QFETCH(QString, document);
    QList<Receipts::Receipt> receipts;
    for (int i = 0; i < names.size(); ++i)
        receipts.append({months[i], QString::number(i + 1), names[i], months[i] + "05", "1000"});
    QCOMPARE(Receipts::DocumentName(receipts), document);
}

// The first page as a picture, kept in the build folder for people to look at: a frame, the title
// at the top, the text in the upper half, the stamp line at the lower right.
void TestReceipts::pageLooksLikeAReceipt() {
    TestWorld w;
    writeAcademy(w);
    ScriptedPrinting printing;
    const QString pdf = w.path("look.pdf");
    PrintPages::queuePdfFile(pdf);
    Receipts::Print(nullptr, {{"202403", "12", "김하늘", "20240305", "150000"}});
    QVERIFY(QFile::exists(pdf));
    const QString png = buildFolderFile("receipt-page.png");
    QFile::remove(png);
    run("pdftoppm", {"-png", "-r", "72", "-singlefile", pdf, buildFolderFile("receipt-page")});
    const QImage page(png);
    QVERIFY2(!page.isNull(), qPrintable(png));
    // A5 is 148 × 210 mm, which at 72 dpi gives 420 × 595 pixels.
    QCOMPARE(page.size(), QSize(420, 595)); // A5 at 72 dpi
    // Counts pixels darker than grey 128 in the rectangle, both edges included.
    auto darkIn = [&](const QRect& aArea) {
        int dark = 0;
        for (int y = aArea.top(); y <= aArea.bottom(); ++y)
            for (int x = aArea.left(); x <= aArea.right(); ++x)
                if (qGray(page.pixel(x, y)) < 128) ++dark;
        return dark;
    };
    // A frame along the margins; the corners outside it are blank.
    QVERIFY(darkIn(QRect(0, 0, 25, 25)) == 0);
    int frameColumns = 0;
    // A column within the first 80 pixels counts as a frame side when more than three quarters of
    // its height is dark.
    for (int x = 0; x < 80; ++x)
        if (darkIn(QRect(x, 0, 1, page.height())) > page.height() * 3 / 4) ++frameColumns;
    QVERIFY(frameColumns >= 1);
    QVERIFY(darkIn(QRect(120, 45, 180, 30)) > 100); // the title
    QVERIFY(darkIn(QRect(200, 395, 160, 30)) > 50); // the academy and the stamp line
}

// Qt's own print dialog, driven as an operator would: "Print to File (PDF)", a file name, Print.
// The file field proposes the job's name in the folder given.
void TestReceipts::realPrintDialogToPdf() {
    TestWorld w;
    const QString pdf = w.path("dialog.pdf");
    QString proposed;
    bool seen = false;
    // The timer fires every 50 ms while print() runs its modal dialog and acts on the dialog once
    // it becomes active.
    QTimer driver;
    driver.setInterval(50);
    connect(&driver, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Only the first dialog is handled; a later tick would otherwise fill it in again.
        if (!dialog || seen) return;
        seen = true;
        // The printer list and the file field are found by the object names Qt gives them.
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        if (!printers || !fileName) {
            qWarning() << "print dialog without its printer list or file name";
            dialog->reject();
            return;
        }
        proposed = fileName->text();
        printers->setCurrentIndex(printers->count() - 1); // "Print to File (PDF)" comes last
        fileName->setText(pdf);
        dialog->accept();
    });
    driver.start();
    // A two-page job with no preview, unlike the preview test's true, so the print dialog opens
    // directly. The page index picks the sequence, so page 2 reads "202403-2".
    const PrintPages::Outcome outcome = PrintPages::print(
        nullptr, {QStringLiteral("영수증-김하늘-2024-03"), w.dir(), 2, false},
        [](QPainter& oPainter, const QRectF& aPage, int aIndex) {
            Receipts::DrawReceipt(oPainter, aPage, {Academy},
                                  {"202403", QString::number(aIndex + 1), "김하늘", "20240305", "150000"});
        });
    driver.stop();
    QVERIFY(seen);
    // The proposed file is the job name plus ".pdf" in the folder given.
    QCOMPARE(proposed, QDir(w.dir()).filePath(QStringLiteral("영수증-김하늘-2024-03.pdf")));
    QCOMPARE(int(outcome), int(PrintPages::Outcome::Printed));
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 2);
    verifyPage(pages[1],
               {"김하늘", "2024년 3월분", "150,000원", "금 일십오만원정", "2024년 3월 5일", "202403-2"});
}

// The preview shows every page; "닫기" prints nothing, "인쇄" leads to the print dialog, which
// proposes the file, taken as proposed.
void TestReceipts::previewThenPrintDialogProposingTheFile() {
    TestWorld w;
    const PrintPages::Job job{QStringLiteral("영수증-김하늘-2024-03"), w.dir(), 3, true};
    const QString proposedFile = QDir(w.dir()).filePath(job.name + QStringLiteral(".pdf"));
    const auto draw = [](QPainter& oPainter, const QRectF& aPage, int aIndex) {
        Receipts::DrawReceipt(oPainter, aPage, {Academy},
                              {"202403", QString::number(aIndex + 1), "김하늘", "20240305", "150000"});
    };
    // The first round closes the preview; the second presses 인쇄 and goes on to the print dialog.
    for (const bool print : {false, true}) {
        int previewPages = -1;
        QString proposed;
        QStringList seen;
        QTimer driver;
        driver.setInterval(50);
        connect(&driver, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Dialogs are told apart by object name, and each is handled only once per round.
            if (!dialog || seen.contains(dialog->objectName())) return;
            seen << dialog->objectName();
            if (dialog->objectName() == QStringLiteral("printPreview")) {
                auto* pages = dialog->findChild<QPrintPreviewWidget*>();
                // The preview's page count is read before deciding; -1 means no preview widget was
                // found.
                previewPages = pages ? pages->pageCount() : -1;
                if (!print) {
                    dialog->reject();
                    return;
                }
                auto* printButton = dialog->findChild<QPushButton*>(QStringLiteral("print"));
                QVERIFY(printButton);
                QCOMPARE(printButton->text(), QStringLiteral("인쇄"));
                // Clicking print closes the preview; the print dialog that follows is handled on a
                // later tick.
                printButton->click();
                return;
            }
            auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            if (!printers || !fileName) {
                dialog->reject();
                return;
            }
            proposed = fileName->text();
            printers->setCurrentIndex(printers->count() - 1);
            dialog->accept();
        });
        driver.start();
        const PrintPages::Outcome outcome = PrintPages::print(nullptr, job, draw);
        driver.stop();
        QCOMPARE(previewPages, 3);
        if (!print) {
            QCOMPARE(int(outcome), int(PrintPages::Outcome::Cancelled));
            // Only the preview appeared, so the proposed file must not exist.
            QCOMPARE(seen.size(), 1);
            QVERIFY(!QFile::exists(proposedFile));
            continue;
        }
        QCOMPARE(seen.size(), 2);
        // The file field is accepted as proposed, and three pages are written there.
        QCOMPARE(proposed, proposedFile);
        QCOMPARE(int(outcome), int(PrintPages::Outcome::Printed));
        QCOMPARE(pdfPages(proposedFile).size(), 3);
    }
}

// The windows' 영수증 shows the checked receipts in the preview; 닫기 there prints nothing and says
// nothing.
void TestReceipts::windowsShowThePreviewFirst() {
    TestWorld w;
    w.openDatabase();
    addStudent(w, 1, "김하늘");
    addStudent(w, 2, "이바다");
    addPayment(w, "202403", 1, 1, "20240305", 150000);
    addPayment(w, "202403", 2, 2, "20240306", 90000);
    TfmPaymentReport report;
    TfmPaymentProcess collection;
    // The same steps run against the payment report and the collection window.
    for (const auto& [window, grid, button] :
         {std::tuple<QWidget*, TAdvStringGrid*, QPushButton*>{&report, report.sg_list, report.btn_Receipt},
          {&collection, collection.sg_list, collection.btn_Receipt}}) {
        window->show();
        clickHeaderCheckBox(grid);
        QString title;
        int pages = -1;
        QTimer driver;
        driver.setInterval(50);
        connect(&driver, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // The window being tested is not handled, even while it is the active modal widget.
            if (!dialog || dialog == window) return;
            title = dialog->windowTitle();
            auto* preview = dialog->findChild<QPrintPreviewWidget*>();
            pages = preview ? preview->pageCount() : -1;
            dialog->reject();
        });
        driver.start();
        QTest::mouseClick(button, Qt::LeftButton);
        driver.stop();
        // The preview title is the document name followed by " 미리보기".
        QCOMPARE(title, QStringLiteral("영수증-김하늘 외 1명-2024-03 미리보기"));
        QCOMPARE(pages, 2);
        QCOMPARE(shownTexts(), QStringList());
        // After the preview is closed, no message is shown and the button is usable again.
        QVERIFY(button->isEnabled());
        window->hide();
    }
}

QTEST_MAIN(TestReceipts)
#include "tst_receipts.moc"
