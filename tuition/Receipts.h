#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;
class QWidget;

// Receipts a parent can keep: one page for each payment, printed through the print dialog.
namespace Receipts {

// One payment as the receipt shows it; texts as stored.
struct Receipt {
    QString month;  // "yyyymm", the month paid for
    QString number; // the payment's number within that month
    QString name;
    QString payDay; // "yyyymmdd"
    QString amount; // digits
};

// A payment's key: month ("yyyymm") and number.
struct PaymentKey {
    QString month;
    QString number;
};

// The amount in Korean words as a receipt writes it: 150000 as "일십오만", 0 as "영".
QString AmountInWords(qint64 aAmount);
// "금 일십오만원정"; the stored text itself when it is no whole number.
QString AmountWordsLine(const QString& aAmount);

// The academy's name from Timer.ini ([Notice] Academy=), or "학원".
QString AcademyName();

// The payments of those keys, and each student's latest payment (a student without one has none).
QList<Receipt> ReadPayments(const QList<PaymentKey>& aKeys);
QList<Receipt> ReadLatestPayments(const QStringList& aStudents);

void DrawReceipt(QPainter& oPainter, const QRectF& aPage, const QString& aAcademy, const Receipt& aReceipt);

// Prints one receipt a page; tells the operator when there is nothing to print or printing failed.
void Print(QWidget* parent, const QList<Receipt>& aReceipts);

} // namespace Receipts
