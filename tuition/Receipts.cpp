/*
 * Turns stored monthly payments into printed receipts. ReadPayments and ReadLatestPayments extend
 * one shared select of TB_MonthPaymentList joined to TB_PaymentSet, and map each row to a Receipt
 * by column name. Print builds the document name and reads the issuer once from the settings file.
 * It then asks PrintPages for one page per receipt, each drawn by DrawReceipt. The drawing formats
 * a stored text only when it has the expected shape and otherwise shows it unchanged. Every text
 * goes through drawWords, so that blanks survive in PDF output.
 */
#include "Receipts.h"

#include "data/StoredForms.h"
#include "data/uDataBase.h"
#include "db/AdoDatabase.h"
#include "db/SqlText.h"
#include "desktop/ProgramDir.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/SaveFolders.h"
#include "platform/IniFile.h"
#include "print/PrintPages.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>

namespace Receipts {
namespace {

// The title drawn at the top of each page, the first part of the document name, and the key
// SaveFolders gets for the save folder.
const QString Title = QStringLiteral("영수증");
// The same six columns receiptSql selects, handed to OpenRead with it, so a change to one list
// needs the other.
const QStringList ReceiptColumns{QStringLiteral("MP_MONTH"),  QStringLiteral("MP_SEQ"),
                                 QStringLiteral("MP_PAYDAY"), QStringLiteral("MP_AMT"),
                                 QStringLiteral("PS_NAME"),   QStringLiteral("PS_SEQ")};

// Callers append their own where clause, so the shared select ends with a blank and no condition.
SqlText receiptSql() {
    return SqlText(
        "select a.MP_MONTH,a.MP_SEQ,a.MP_PAYDAY,a.MP_AMT,b.PS_NAME,a.PS_SEQ from TB_MonthPaymentList a"
        " Left Join TB_PaymentSet b  On(a.PS_SEQ = b.PS_SEQ) ");
}

// Fields are taken by column name, so the select's order can differ from the Receipt's order
// (month, number, name, payDay, amount).
Receipt currentReceipt(const TADOQuery& query) {
    return {query.FieldByName(QStringLiteral("MP_MONTH")).AsString(),
            query.FieldByName(QStringLiteral("MP_SEQ")).AsString(),
            query.FieldByName(QStringLiteral("PS_NAME")).AsString(),
            query.FieldByName(QStringLiteral("MP_PAYDAY")).AsString(),
            query.FieldByName(QStringLiteral("MP_AMT")).AsString()};
}

// The first row of the statement, when it has one.
void readFirst(const SqlText& aSql, QList<Receipt>& oReceipts) {
    TADOQuery query(dmDataBase->ADOConnection);
    // A failed open and an empty result both add nothing, so a key with no payment just shortens
    // the caller's list.
    if (!dmDataBase->OpenRead(query, aSql, ReceiptColumns) || query.RecordCount() == 0) return;
    oReceipts.append(currentReceipt(query));
}

// Only a six-digit month is rewritten: "202403" gives "2024년 3월분", because toInt drops the leading
// zero. Any other text is shown as stored.
QString monthLine(const QString& aMonth) {
    if (aMonth.size() != 6 || !IsNumeric(aMonth)) return aMonth;
    return QStringLiteral("%1년 %2월분").arg(aMonth.left(4)).arg(aMonth.mid(4).toInt());
}

QString dayLine(const QString& aDay) {
    // Only the first eight characters are checked, so text after the day still formats: "20240305"
    // gives "2024년 3월 5일".
    if (aDay.size() < 8 || !IsNumeric(aDay.left(8))) return aDay;
    return QStringLiteral("%1년 %2월 %3일")
        .arg(aDay.left(4))
        .arg(aDay.mid(4, 2).toInt())
        .arg(aDay.mid(6, 2).toInt());
}

QString amountLine(const QString& aAmount) {
    bool ok = false;
    const qint64 amount = aAmount.toLongLong(&ok);
    // The text must both parse as a 64-bit number and pass IsNumeric; otherwise it is shown as
    // stored. Zero is written as "0원" directly rather than through FormatAmountText.
    if (!ok || !IsNumeric(aAmount)) return aAmount;
    return (amount == 0 ? QStringLiteral("0") : FormatAmountText(amount)) + QStringLiteral("원");
}

// Pixel sizes are in the units of the page DrawReceipt lays out on, not screen pixels.
QFont receiptFont(int aPixelSize, bool bBold = false) {
    QFont font(QStringLiteral("맑은 고딕"));
    font.setPixelSize(aPixelSize);
    font.setBold(bBold);
    return font;
}

// Draws the text word by word, as drawText would place it in aBox. Qt's PDF writer gives blanks no
// text of their own with the Korean fonts, so a reader would run the words together; apart, a
// reader puts the blank back.
void drawWords(QPainter& oPainter, const QRectF& aBox, Qt::Alignment aAlign, const QString& aText) {
    const QFontMetricsF metrics(oPainter.font(), oPainter.device());
    const qreal width = metrics.horizontalAdvance(aText);
    qreal x = aBox.left();
    // Centred, x is the box's centre minus half the whole text's width; right-aligned, it is the
    // right edge minus that width; otherwise it is the box's left.
    if (aAlign & Qt::AlignHCenter) x = aBox.center().x() - width / 2;
    if (aAlign & Qt::AlignRight) x = aBox.right() - width;
    const Qt::Alignment vertical = aAlign & Qt::AlignVertical_Mask;
    int from = 0;
    for (const QString& word : aText.split(QLatin1Char(' '))) {
        // Each word starts where the whole text would put it: at the advance of everything before
        // it, blanks included. For "위 금액을", the second word starts at x plus the advance of "위 ".
        // Two blanks in a row give an empty word, and from still moves by one for each blank, so
        // the gap is kept.
        const qreal start = x + metrics.horizontalAdvance(aText.left(from));
        // The box is one unit wider than the word and drawn unclipped, so rounding never cuts off
        // the last glyph.
        oPainter.drawText(QRectF(start, aBox.top(), metrics.horizontalAdvance(word) + 1, aBox.height()),
                          vertical | Qt::AlignLeft | Qt::TextDontClip, word);
        from += int(word.size()) + 1;
    }
}

// "사업자등록번호 123-45-67890 · 대표 김선생", "주소 …", "전화 …": those given.
QStringList issuerLines(const Academy& aAcademy) {
    QStringList first;
    if (!aAcademy.registrationNumber.isEmpty())
        first << QStringLiteral("사업자등록번호 ") + aAcademy.registrationNumber;
    if (!aAcademy.representative.isEmpty()) first << QStringLiteral("대표 ") + aAcademy.representative;
    QStringList lines;
    // The registration number and the representative share one line joined by " · ". An academy
    // with nothing but a name gives no lines at all.
    if (!first.isEmpty()) lines << first.join(QStringLiteral(" · "));
    if (!aAcademy.address.isEmpty()) lines << QStringLiteral("주소 ") + aAcademy.address;
    if (!aAcademy.phone.isEmpty()) lines << QStringLiteral("전화 ") + aAcademy.phone;
    return lines;
}

} // namespace

QString AmountInWords(qint64 aAmount) {
    static const QString digits = QStringLiteral("영일이삼사오육칠팔구");
    static const QStringList places{QString(), QStringLiteral("십"), QStringLiteral("백"),
                                    QStringLiteral("천")};
    static const QStringList groups{QString(), QStringLiteral("만"), QStringLiteral("억"),
                                    QStringLiteral("조"), QStringLiteral("경")};
    // Zero and negative amounts both give "영".
    if (aAmount <= 0) return QString(digits[0]);
    QString words;
    // Works in groups of four digits, from the lowest, each group taking the next unit from
    // groups. Worked example: 150000 gives group 0 with part 0, which adds nothing. Group 1 then
    // has part 15, which gives "일십오" and so "일십오만". 10001 gives "일만일".
    for (int group = 0; aAmount > 0; ++group, aAmount /= 10000) {
        qint64 part = aAmount % 10000;
        QString text;
        for (int place = 0; part > 0; ++place, part /= 10)
            if (part % 10 != 0) text.prepend(digits[int(part % 10)] + places[place]);
        // A group of all zeros adds neither digits nor its unit, so 100000000 gives "일억" and not
        // "일억만".
        if (!text.isEmpty()) words.prepend(text + groups[group]);
    }
    return words;
}

QString AmountWordsLine(const QString& aAmount) {
    bool ok = false;
    const qint64 amount = aAmount.toLongLong(&ok);
    // Uses the same test as amountLine, so the figure and the words format the same stored texts.
    if (!ok || !IsNumeric(aAmount)) return aAmount;
    return QStringLiteral("금 %1원정").arg(AmountInWords(amount));
}

Academy ReadAcademy() {
    // Every value read is trimmed, so a key holding only blanks counts as not given.
    const IniFile settings(ProgramDir::filePath(QStringLiteral("Timer.ini")));
    const QString section = QStringLiteral("Academy");
    const auto read = [&](const char* aKey) {
        return settings.readString(section, QString::fromLatin1(aKey), QString()).trimmed();
    };
    Academy academy{read("Name"), read("RegistrationNumber"), read("Representative"), read("Address"),
                    read("Phone")};
    if (academy.name.isEmpty())
        academy.name =
            settings.readString(QStringLiteral("Notice"), QStringLiteral("Academy"), QString()).trimmed();
    // The fallback ends in a fixed word, so the name line and the issuer line are never empty.
    if (academy.name.isEmpty()) academy.name = QStringLiteral("학원");
    return academy;
}

QString DocumentName(const QList<Receipt>& aReceipts) {
    QStringList parts{Title};
    if (aReceipts.isEmpty()) return Title;
    // Worked example: the names "홍길동", "홍길동", "김철수" give "홍길동 외 2명". The count is the receipts
    // after the first, not the distinct names.
    QString who = aReceipts.first().name;
    for (const Receipt& receipt : aReceipts)
        if (receipt.name != who) {
            who = QStringLiteral("%1 외 %2명").arg(aReceipts.first().name).arg(aReceipts.size() - 1);
            break;
        }
    // When every receipt has the same empty name, the name part is left out.
    if (!who.isEmpty()) parts << who;
    const QString month = aReceipts.first().month;
    const bool oneMonth = std::all_of(aReceipts.cbegin(), aReceipts.cend(),
                                      [&](const Receipt& aReceipt) { return aReceipt.month == month; });
    // The month is added only when every receipt has the same one and it has six digits: "202403"
    // becomes "2024-03".
    if (oneMonth && month.size() == 6 && IsNumeric(month))
        parts << QStringLiteral("%1-%2").arg(month.left(4), month.mid(4));
    // Characters no file name may hold on the desks' systems.
    static const QRegularExpression unfit(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    // The parts join with '-', so "영수증", "홍길동" and "2024-03" give "영수증-홍길동-2024-03". Any unfit
    // character taken from a name becomes "_".
    return parts.join(QLatin1Char('-')).replace(unfit, QStringLiteral("_"));
}

QList<Receipt> ReadPayments(const QList<PaymentKey>& aKeys) {
    QList<Receipt> receipts;
    // Runs one statement per key, in the keys' order. A key without a row adds nothing, so the
    // result may be shorter than aKeys.
    for (const PaymentKey& key : aKeys) {
        SqlText sql = receiptSql();
        sql << " where a.MP_MONTH = ";
        sql.value(key.month) << " and a.MP_SEQ = ";
        sql.number(key.number);
        readFirst(sql, receipts);
    }
    return receipts;
}

// One statement for any number of students: a far server costs one round trip. The latest payment
// is the one no other of the student's comes after, by month, then number.
QList<Receipt> ReadLatestPayments(const QStringList& aStudents) {
    // Returns at once on an empty list, since "in ()" is no valid statement.
    if (aStudents.isEmpty()) return {};
    SqlText sql = receiptSql();
    sql << " where a.PS_SEQ in (";
    for (int i = 0; i < aStudents.size(); ++i)
        (i == 0 ? sql : sql << ",").number(aStudents[i]);
    sql << ") and not exists (select 1 from TB_MonthPaymentList c where c.PS_SEQ = a.PS_SEQ"
        << " and (c.MP_MONTH > a.MP_MONTH or (c.MP_MONTH = a.MP_MONTH and c.MP_SEQ > a.MP_SEQ)))";
    TADOQuery query(dmDataBase->ADOConnection);
    // A failed open yields no receipts, the same as an empty result.
    if (!dmDataBase->OpenRead(query, sql, ReceiptColumns)) return {};
    QHash<QString, Receipt> latest;
    // RecordCount bounds the walk, and Next moves the cursor after each row is read.
    for (int row = 0; row < query.RecordCount(); ++row, query.Next())
        latest.insert(query.FieldByName(QStringLiteral("PS_SEQ")).AsString(), currentReceipt(query));
    QList<Receipt> receipts; // in the order the students were given
    // A student given twice gets the receipt twice; a student with no payment gets none.
    for (const QString& student : aStudents)
        if (latest.contains(student)) receipts.append(latest.value(student));
    return receipts;
}

// Laid out on a page 1000 units wide: the title, the fields in two columns, the amount in words,
// the receipt's sentence, the day and the line for the stamp.
void DrawReceipt(QPainter& oPainter, const QRectF& aPage, const Academy& aAcademy, const Receipt& aReceipt) {
    const qreal margin = 80;
    // The frame sits 80 units in from each side of the page.
    const QRectF body = aPage.adjusted(margin, margin, -margin, -margin);
    oPainter.setPen(QPen(Qt::black, 3));
    oPainter.drawRect(body);

    oPainter.setFont(receiptFont(64, true));
    // The title box starts 40 below the frame, and the academy's name sits 100 below the title
    // box.
    QRectF line(body.left(), body.top() + 40, body.width(), 90);
    drawWords(oPainter, line, Qt::AlignCenter, Title);
    oPainter.setFont(receiptFont(34, true));
    line.translate(0, 100);
    drawWords(oPainter, line, Qt::AlignCenter, aAcademy.name);
    // The issuer's particulars under its name, each line only when given.
    oPainter.setFont(receiptFont(22));
    for (const QString& particulars : issuerLines(aAcademy)) {
        // Each particulars line is 34 high and 4 below the previous one. The fields start 50 below
        // the last of these, so everything after moves down as lines are given.
        line = QRectF(body.left(), line.bottom() + 4, body.width(), 34);
        drawWords(oPainter, line, Qt::AlignCenter, particulars);
    }
    oPainter.setFont(receiptFont(30));

    // The empty label puts the amount in words under the amount, in the value column only.
    const QList<QPair<QString, QString>> fields{
        {QStringLiteral("성명"), aReceipt.name},
        {QStringLiteral("수납월"), monthLine(aReceipt.month)},
        {QStringLiteral("금액"), amountLine(aReceipt.amount)},
        {QString(), AmountWordsLine(aReceipt.amount)},
        {QStringLiteral("수납일"), dayLine(aReceipt.payDay)},
        {QStringLiteral("수납번호"), QStringLiteral("%1-%2").arg(aReceipt.month, aReceipt.number)}};
    qreal y = line.bottom() + 50;
    for (const auto& field : fields) {
        // Labels take a 200-wide column 60 in from the frame. Values start at 260 and end 60
        // before the frame's right edge, and rows are 64 apart.
        drawWords(oPainter, QRectF(body.left() + 60, y, 200, 50), Qt::AlignLeft | Qt::AlignVCenter,
                  field.first);
        drawWords(oPainter, QRectF(body.left() + 260, y, body.width() - 320, 50),
                  Qt::AlignLeft | Qt::AlignVCenter, field.second);
        y += 64;
    }
    oPainter.setPen(QPen(Qt::black, 1.5));
    oPainter.drawLine(QPointF(body.left() + 40, y + 10), QPointF(body.right() - 40, y + 10));

    y += 50;
    drawWords(oPainter, QRectF(body.left(), y, body.width(), 50), Qt::AlignCenter,
              QStringLiteral("위 금액을 정히 영수합니다."));
    y += 90;
    drawWords(oPainter, QRectF(body.left(), y, body.width() - 60, 50), Qt::AlignRight | Qt::AlignVCenter,
              dayLine(aReceipt.payDay));
    y += 90;
    // The stamp goes on the line, over "(인)".
    const QRectF stamp(body.right() - 200, y - 30, 110, 110);
    // With a representative, the issuer reads "name 대표 representative"; without one, only the
    // name.
    const QString issuer = aAcademy.representative.isEmpty()
                               ? aAcademy.name
                               : QStringLiteral("%1 대표 %2").arg(aAcademy.name, aAcademy.representative);
    // The issuer text is right-aligned to end 20 before the stamp box.
    drawWords(oPainter, QRectF(body.left(), y, stamp.left() - body.left() - 20, 50),
              Qt::AlignRight | Qt::AlignVCenter, issuer);
    oPainter.drawLine(QPointF(stamp.left(), y + 50), QPointF(stamp.right(), y + 50));
    drawWords(oPainter, stamp, Qt::AlignCenter, QStringLiteral("(인)"));
}

void Print(QWidget* parent, const QList<Receipt>& aReceipts, bool bPreview) {
    if (aReceipts.isEmpty()) {
        MessageBoxes::notice(QStringLiteral("영수증을 출력할 수납 내역이 선택되지 않았습니다."), parent);
        return;
    }
    // The academy is read once for all pages. The page callback captures it and aReceipts by
    // reference and picks each page's receipt by index.
    const Academy academy = ReadAcademy();
    const PrintPages::Job job{DocumentName(aReceipts), SaveFolders::folderFor(Title), int(aReceipts.size()),
                              bPreview};
    const PrintPages::Outcome outcome =
        PrintPages::print(parent, job, [&](QPainter& oPainter, const QRectF& aPage, int aIndex) {
            DrawReceipt(oPainter, aPage, academy, aReceipts[aIndex]);
        });
    // Only a failure is reported, together with PrintPages' error text; any other outcome ends
    // silently.
    if (outcome == PrintPages::Outcome::Failed)
        MessageBoxes::notice(QStringLiteral("영수증을 출력하지 못하였습니다.\n%1").arg(PrintPages::error()),
                             parent);
}

} // namespace Receipts
