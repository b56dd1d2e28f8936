#include "StoredForms.h"

#include "db/AdoDatabase.h"
#include "platform/Digits.h"

#include <algorithm>
#include <iterator>

bool IsNumeric(const QString& aText) {
    return isAllDigits(aText);
}

bool IsStorableNumber(const QString& aText) {
    if (!IsNumeric(aText)) return false;
    bool ok = false;
    const qint64 value = aText.toLongLong(&ok); // more digits than 64 bits hold fail here
    return ok && value <= MaxStoredNumber;
}

QString FormatDateText(const QString& aText, bool bTime) {
    DateTextBuffer buffer;
    return FormatDateText(QStringView(aText), bTime, buffer).toString();
}

QStringView FormatDateText(QStringView aText, bool bTime, DateTextBuffer& oBuffer) {
    if (aText.size() < 8) return aText;
    QChar* out = oBuffer.data();
    const auto put = [&out, aText](QChar separator, qsizetype from) {
        *out++ = separator;
        *out++ = aText[from];
        *out++ = aText[from + 1];
    };
    out = std::copy_n(aText.begin(), 4, out);
    put(u'-', 4);
    put(u'-', 6);
    if (bTime && aText.size() == 14) {
        put(u' ', 8);
        put(u':', 10);
        put(u':', 12);
    }
    return QStringView(oBuffer.data(), out - oBuffer.data());
}

namespace {

// Digits in groups of three with a leading minus ("-1,234,567"), as the C locale writes them, in
// one allocation: the lists format an amount on every row.
QString groupedDigits(unsigned __int128 aMagnitude, bool bNegative) {
    char16_t text[64]; // 39 digits, 12 commas and the sign at most
    char16_t* const end = text + std::size(text);
    char16_t* at = end;
    int digits = 0;
    do {
        if (digits > 0 && digits % 3 == 0) *--at = u',';
        *--at = char16_t(u'0' + int(aMagnitude % 10));
        aMagnitude /= 10;
        ++digits;
    } while (aMagnitude > 0);
    if (bNegative) *--at = u'-';
    return QString(reinterpret_cast<const QChar*>(at), end - at);
}

} // namespace

QString FormatAmountText(qint64 aAmount) {
    return aAmount == 0 ? QString() : FormatTotalText(aAmount);
}

QString FormatAmountText(const TField& oAmount) {
    bool whole = false;
    const qint64 amount = oAmount.AsLargeInt(&whole);
    return whole ? FormatAmountText(amount) : oAmount.AsString();
}

QString FormatTotalText(__int128 aTotal) {
    if (aTotal == 0) return QString();
    const bool negative = aTotal < 0;
    return groupedDigits(negative ? -static_cast<unsigned __int128>(aTotal) : aTotal, negative);
}

QString DayText(const QDate& aDate) {
    return aDate.toString(QStringLiteral("yyyyMMdd"));
}

// Asked for twice per row of the collection list: the digits are written out directly, date
// formatting costing more than the rest of the row's test.
QString MonthText(const QDate& aDate) {
    const int year = aDate.year();
    if (!aDate.isValid() || year < 1 || year > 9999) return aDate.toString(QStringLiteral("yyyyMM"));
    const int digits[] = {year / 1000, year / 100 % 10,    year / 10 % 10,
                          year % 10,   aDate.month() / 10, aDate.month() % 10};
    QString text(6, Qt::Uninitialized);
    for (int at = 0; at < 6; ++at)
        text[at] = QChar(u'0' + digits[at]);
    return text;
}

QString StampText(const QDateTime& aDateTime) {
    return aDateTime.toString(QStringLiteral("yyyyMMddHHmmss"));
}
