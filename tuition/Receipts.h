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

// The receipt's issuer as Timer.ini's [Academy] names it (Name=, RegistrationNumber=,
// Representative=, Address=, Phone=); the name falls back to [Notice] Academy=, then "학원".
struct Academy {
    QString name;
    QString registrationNumber;
    QString representative;
    QString address;
    QString phone;
};
Academy ReadAcademy();

// The payments of those keys, and each student's latest payment (a student without one has none).
QList<Receipt> ReadPayments(const QList<PaymentKey>& aKeys);
QList<Receipt> ReadLatestPayments(const QStringList& aStudents);

void DrawReceipt(QPainter& oPainter, const QRectF& aPage, const Academy& aAcademy, const Receipt& aReceipt);

// The name the receipts go by, a file's name too: "영수증-홍길동-2024-03", "영수증-홍길동 외 2명-2024-03";
// the month left out when they are of several months.
QString DocumentName(const QList<Receipt>& aReceipts);

// Prints one receipt a page, after a preview when bPreview; tells the operator when there is
// nothing to print or printing failed.
void Print(QWidget* parent, const QList<Receipt>& aReceipts, bool bPreview = false);

} // namespace Receipts
