#include "Receipts.h"

#include "data/uDataBase.h"
#include "data/uFunction.h"
#include "db/AdoDatabase.h"
#include "db/SqlText.h"
#include "desktop/ProgramDir.h"
#include "dialogs/MessageBoxes.h"
#include "platform/IniFile.h"
#include "print/PrintPages.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

namespace Receipts {
namespace {

const QString Title = QStringLiteral("영수증");
const QStringList ReceiptColumns{QStringLiteral("MP_MONTH"), QStringLiteral("MP_SEQ"),
                                 QStringLiteral("MP_PAYDAY"), QStringLiteral("MP_AMT"),
                                 QStringLiteral("PS_NAME")};

SqlText receiptSql() {
    return SqlText("select a.MP_MONTH,a.MP_SEQ,a.MP_PAYDAY,a.MP_AMT,b.PS_NAME from TB_MonthPaymentList a"
                   " Left Join TB_PaymentSet b  On(a.PS_SEQ = b.PS_SEQ) ");
}

// The first row of the statement, when it has one.
void readFirst(const SqlText& aSql, QList<Receipt>& oReceipts) {
    TADOQuery query(dmDataBase->ADOConnection);
    if (!dmDataBase->OpenRead(query, aSql, ReceiptColumns) || query.RecordCount() == 0) return;
    oReceipts.append({query.FieldByName(QStringLiteral("MP_MONTH")).AsString(),
                      query.FieldByName(QStringLiteral("MP_SEQ")).AsString(),
                      query.FieldByName(QStringLiteral("PS_NAME")).AsString(),
                      query.FieldByName(QStringLiteral("MP_PAYDAY")).AsString(),
                      query.FieldByName(QStringLiteral("MP_AMT")).AsString()});
}

QString monthLine(const QString& aMonth) {
    if (aMonth.size() != 6 || !IsNumeric(aMonth)) return aMonth;
    return QStringLiteral("%1년 %2월분").arg(aMonth.left(4)).arg(aMonth.mid(4).toInt());
}

QString dayLine(const QString& aDay) {
    if (aDay.size() < 8 || !IsNumeric(aDay.left(8))) return aDay;
    return QStringLiteral("%1년 %2월 %3일")
        .arg(aDay.left(4))
        .arg(aDay.mid(4, 2).toInt())
        .arg(aDay.mid(6, 2).toInt());
}

QString amountLine(const QString& aAmount) {
    bool ok = false;
    const qint64 amount = aAmount.toLongLong(&ok);
    if (!ok || !IsNumeric(aAmount)) return aAmount;
    return (amount == 0 ? QStringLiteral("0") : FormatAmountText(amount)) + QStringLiteral("원");
}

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
    if (aAlign & Qt::AlignHCenter) x = aBox.center().x() - width / 2;
    if (aAlign & Qt::AlignRight) x = aBox.right() - width;
    const Qt::Alignment vertical = aAlign & Qt::AlignVertical_Mask;
    int from = 0;
    for (const QString& word : aText.split(QLatin1Char(' '))) {
        const qreal start = x + metrics.horizontalAdvance(aText.left(from));
        oPainter.drawText(QRectF(start, aBox.top(), metrics.horizontalAdvance(word) + 1, aBox.height()),
                          vertical | Qt::AlignLeft | Qt::TextDontClip, word);
        from += int(word.size()) + 1;
    }
}

} // namespace

QString AmountInWords(qint64 aAmount) {
    static const QString digits = QStringLiteral("영일이삼사오육칠팔구");
    static const QStringList places{QString(), QStringLiteral("십"), QStringLiteral("백"),
                                    QStringLiteral("천")};
    static const QStringList groups{QString(), QStringLiteral("만"), QStringLiteral("억"),
                                    QStringLiteral("조"), QStringLiteral("경")};
    if (aAmount <= 0) return QString(digits[0]);
    QString words;
    for (int group = 0; aAmount > 0; ++group, aAmount /= 10000) {
        qint64 part = aAmount % 10000;
        QString text;
        for (int place = 0; part > 0; ++place, part /= 10)
            if (part % 10 != 0) text.prepend(digits[int(part % 10)] + places[place]);
        if (!text.isEmpty()) words.prepend(text + groups[group]);
    }
    return words;
}

QString AmountWordsLine(const QString& aAmount) {
    bool ok = false;
    const qint64 amount = aAmount.toLongLong(&ok);
    if (!ok || !IsNumeric(aAmount)) return aAmount;
    return QStringLiteral("금 %1원정").arg(AmountInWords(amount));
}

QString AcademyName() {
    const IniFile settings(ProgramDir::filePath(QStringLiteral("Timer.ini")));
    const QString name = settings.readString(QStringLiteral("Notice"), QStringLiteral("Academy"), QString());
    return name.isEmpty() ? QStringLiteral("학원") : name;
}

QList<Receipt> ReadPayments(const QList<PaymentKey>& aKeys) {
    QList<Receipt> receipts;
    for (const PaymentKey& key : aKeys) {
        SqlText sql = receiptSql();
        sql << " where a.MP_MONTH = ";
        sql.value(key.month) << " and a.MP_SEQ = ";
        sql.number(key.number);
        readFirst(sql, receipts);
    }
    return receipts;
}

QList<Receipt> ReadLatestPayments(const QStringList& aStudents) {
    QList<Receipt> receipts;
    for (const QString& student : aStudents) {
        SqlText sql = receiptSql();
        sql << " where a.PS_SEQ = ";
        sql.number(student) << " order by a.MP_MONTH DESC,a.MP_SEQ DESC";
        readFirst(sql, receipts);
    }
    return receipts;
}

// Laid out on a page 1000 units wide: the title, the fields in two columns, the amount in words,
// the receipt's sentence, the day and the line for the stamp.
void DrawReceipt(QPainter& oPainter, const QRectF& aPage, const QString& aAcademy, const Receipt& aReceipt) {
    const qreal margin = 80;
    const QRectF body = aPage.adjusted(margin, margin, -margin, -margin);
    oPainter.setPen(QPen(Qt::black, 3));
    oPainter.drawRect(body);

    oPainter.setFont(receiptFont(64, true));
    QRectF line(body.left(), body.top() + 40, body.width(), 90);
    drawWords(oPainter, line, Qt::AlignCenter, Title);
    oPainter.setFont(receiptFont(34, true));
    line.translate(0, 100);
    drawWords(oPainter, line, Qt::AlignCenter, aAcademy);

    const QList<QPair<QString, QString>> fields{
        {QStringLiteral("성명"), aReceipt.name},
        {QStringLiteral("수납월"), monthLine(aReceipt.month)},
        {QStringLiteral("금액"), amountLine(aReceipt.amount)},
        {QString(), AmountWordsLine(aReceipt.amount)},
        {QStringLiteral("수납일"), dayLine(aReceipt.payDay)},
        {QStringLiteral("수납번호"), QStringLiteral("%1-%2").arg(aReceipt.month, aReceipt.number)}};
    qreal y = line.bottom() + 50;
    oPainter.setFont(receiptFont(30));
    for (const auto& field : fields) {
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
    drawWords(oPainter, QRectF(body.left(), y, stamp.left() - body.left() - 20, 50),
              Qt::AlignRight | Qt::AlignVCenter, aAcademy);
    oPainter.drawLine(QPointF(stamp.left(), y + 50), QPointF(stamp.right(), y + 50));
    drawWords(oPainter, stamp, Qt::AlignCenter, QStringLiteral("(인)"));
}

void Print(QWidget* parent, const QList<Receipt>& aReceipts) {
    if (aReceipts.isEmpty()) {
        MessageBoxes::notice(QStringLiteral("영수증을 출력할 수납 내역이 선택되지 않았습니다."), parent);
        return;
    }
    const QString academy = AcademyName();
    const PrintPages::Outcome outcome = PrintPages::print(
        parent, Title, int(aReceipts.size()), [&](QPainter& oPainter, const QRectF& aPage, int aIndex) {
            DrawReceipt(oPainter, aPage, academy, aReceipts[aIndex]);
        });
    if (outcome == PrintPages::Outcome::Failed)
        MessageBoxes::notice(QStringLiteral("영수증을 출력하지 못하였습니다.\n%1").arg(PrintPages::error()),
                             parent);
}

} // namespace Receipts
