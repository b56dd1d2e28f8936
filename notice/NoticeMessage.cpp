/*
 * Turns the [Notice] section of Timer.ini into NoticeSettings, and a stored notice into what a
 * gateway gets: the kind's template filled from vars, and one compact JSON object carrying that
 * text and the same values. NoticeText holds the helpers the sinks share: filling placeholders,
 * normalising a phone and splitting Command= into words.
 */
#include "NoticeMessage.h"

#include "data/StoredForms.h"
#include "platform/IniFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A missing key and one set empty both give aDefault, so a template cannot be blanked.
QString setting(const IniFile& aIni, const char* aKey, const QString& aDefault = QString()) {
    const QString value = aIni.readString(QStringLiteral("Notice"), QString::fromLatin1(aKey), QString());
    return value.isEmpty() ? aDefault : value;
}

// "yyyy년 M월" of a "yyyymm" month.
QString monthWords(const QString& aMonth) {
    // Anything but six digits comes back as given; "202403" gives "2024년 3월", toInt dropping the
    // leading zero.
    if (aMonth.size() != 6 || !IsNumeric(aMonth)) return aMonth;
    return aMonth.left(4) + QStringLiteral("년 ") + QString::number(aMonth.mid(4).toInt()) +
           QStringLiteral("월");
}

} // namespace

NoticeSettings NoticeSettings::read(const QString& iniPath) {
    const IniFile ini(iniPath);
    NoticeSettings s;
    s.academy = setting(ini, "Academy");
    s.command = setting(ini, "Command");
    s.webhook = setting(ini, "Webhook");
    s.webhookKeyFile = setting(ini, "WebhookKeyFile");
    s.caFile = setting(ini, "CAFile");
    s.folder = QFileInfo(iniPath).absolutePath();
    bool whole = false;
    const int days = setting(ini, "UnpaidDays").toInt(&whole);
    // A non-number or a negative count falls back to 3; "0" is kept.
    s.unpaidDays = whole && days >= 0 ? days : 3;
    s.arrival = setting(ini, "Arrival", QStringLiteral("{학원}: {이름} 학생이 {시각}에 등원했습니다."));
    s.classEnd =
        setting(ini, "ClassEnd", QStringLiteral("{학원}: {이름} 학생의 수업이 {시각}에 끝났습니다."));
    s.payment =
        setting(ini, "Payment", QStringLiteral("{학원}: {이름} 학생 {월} 수강료 {금액}원이 수납되었습니다."));
    s.unpaid =
        setting(ini, "Unpaid", QStringLiteral("{학원}: {이름} 학생 {월} 수강료 {금액}원이 아직 미납입니다."));
    return s;
}

NoticeMessage::Vars NoticeMessage::vars(const NoticeSettings& aSettings) const {
    // Only "yyyy-MM-ddTHH:mm:ss" is parsed and the offset is cut off, so times read as stored; an
    // unparsable text leaves 시각 and 날짜 empty.
    const QDateTime when = QDateTime::fromString(occurred.left(19), Qt::ISODate);
    Vars v{{QStringLiteral("학원"), aSettings.academy},
           {QStringLiteral("이름"), name},
           {QStringLiteral("시각"), when.toString(QStringLiteral("HH:mm"))},
           {QStringLiteral("날짜"), when.toString(QStringLiteral("yyyy-MM-dd"))},
           {QStringLiteral("월"), monthWords(month.isEmpty() ? MonthText(when.date()) : month)}};
    // 금액 exists only with an amount, so {금액} in an arrival text stays as written.
    if (!amount.isEmpty()) v.append({QStringLiteral("금액"), FormatAmountText(amount.toLongLong())});
    return v;
}

QString NoticeMessage::text(const NoticeSettings& aSettings) const {
    // Any kind the four do not match, a test among them, gets this fixed text.
    QString pattern = QStringLiteral("{학원}: 알림 시험 발송입니다.");
    if (kind == QLatin1String("arrival")) pattern = aSettings.arrival;
    if (kind == QLatin1String("class_end")) pattern = aSettings.classEnd;
    if (kind == QLatin1String("payment")) pattern = aSettings.payment;
    if (kind == QLatin1String("unpaid")) pattern = aSettings.unpaid;
    return NoticeText::fill(pattern, vars(aSettings));
}

QByteArray NoticeMessage::json(const NoticeSettings& aSettings) const {
    QJsonObject values;
    for (const auto& [key, value] : vars(aSettings))
        values.insert(key, value);
    QJsonObject student;
    // With no student (studentSeq -1), the JSON's student is null, not an empty object.
    if (studentSeq >= 0) student = {{QStringLiteral("seq"), studentSeq}, {QStringLiteral("name"), name}};
    const QJsonObject object{
        {QStringLiteral("version"), 1},
        {QStringLiteral("event"), kind},
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("occurred_at"), occurred},
        {QStringLiteral("academy"), aSettings.academy},
        {QStringLiteral("student"), studentSeq >= 0 ? QJsonValue(student) : QJsonValue()},
        {QStringLiteral("phone"), NoticeText::normalisedPhone(phone)},
        {QStringLiteral("text"), text(aSettings)},
        {QStringLiteral("vars"), values}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

namespace NoticeText {

QString fill(const QString& aTemplate, const NoticeMessage::Vars& aVars) {
    QString out;
    out.reserve(aTemplate.size() + 32);
    int from = 0;
    // Each pass copies the text up to the next brace; with no closing brace after it, the rest is
    // copied as is, so "{이름" stays.
    while (from < aTemplate.size()) {
        const int open = aTemplate.indexOf(QLatin1Char('{'), from);
        const int close = open < 0 ? -1 : aTemplate.indexOf(QLatin1Char('}'), open);
        if (close < 0) break;
        const QStringView key = QStringView(aTemplate).mid(open + 1, close - open - 1);
        const auto known =
            std::find_if(aVars.begin(), aVars.end(), [&](const auto& v) { return v.first == key; });
        out += QStringView(aTemplate).mid(from, open - from);
        // An unknown key keeps only its opening brace and the search goes on just after it, so
        // "{x{이름}}" becomes "{x", the name, then "}".
        if (known == aVars.end()) {
            out += QLatin1Char('{'); // not a placeholder: go on after its brace
            from = open + 1;
            continue;
        }
        out += known->second;
        from = close + 1;
    }
    out += QStringView(aTemplate).mid(from);
    return out;
}

QString normalisedPhone(const QString& aPhone) {
    const QString trimmed = aPhone.trimmed();
    QString out;
    // A plus counts only as the first character after trimming; "+82 10-1234-5678" gives
    // "+821012345678".
    if (trimmed.startsWith(QLatin1Char('+'))) out += QLatin1Char('+');
    int digits = 0;
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) continue;
        out += c;
        ++digits;
    }
    // "123-4567", with 7 digits, gives no phone at all.
    return digits < 9 ? QString() : out;
}

// Inside double quotes a backslash escapes these, as in a desktop entry's Exec=; on Windows only a
// quote, so that paths ("C:\SMS\send.exe", "\\server\share\send.exe") stay as written.
#ifdef Q_OS_WIN
const QString QuotedEscapes = QStringLiteral("\"");
#else
const QString QuotedEscapes = QStringLiteral("\"`$\\");
#endif

QStringList splitCommand(const QString& aCommand, QString* aError) {
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    // Example: send "a b" c gives send, a b and c; quotes may sit inside a word, so x"y z"w is one
    // word, xy zw.
    for (int i = 0; i < aCommand.size(); ++i) {
        const QChar c = aCommand.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < aCommand.size() &&
                QuotedEscapes.contains(aCommand.at(i + 1))) {
                word += aCommand.at(++i);
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                // Any other backslash is kept as a character, as is every backslash outside
                // quotes.
                word += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            // Runs of blanks give no empty words, but "" sets inWord and yields one.
            if (inWord) words << word;
            word.clear();
            inWord = false;
        } else {
            inWord = true;
            if (c == QLatin1Char('"'))
                quoted = true;
            else
                word += c;
        }
    }
    // An open quote discards every word, not just the last.
    if (quoted) {
        if (aError) *aError = QStringLiteral("Command=의 따옴표가 닫히지 않았습니다");
        return {};
    }
    if (inWord) words << word;
    return words;
}

} // namespace NoticeText
