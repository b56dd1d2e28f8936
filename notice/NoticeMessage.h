#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// What the academy has set under [Notice] in Timer.ini.
struct NoticeSettings {
    QString academy;
    QString command;
    QString webhook;
    QString webhookKeyFile;
    QString caFile; // PEM certificates trusted for the webhook besides the system's
    QString folder; // the data folder (Timer.ini's): a relative Command= program lies under it
    int unpaidDays = 3;
    QString arrival, classEnd, payment, unpaid; // the texts, with placeholders
    // How long a gateway may take: a command is killed then, a webhook given up.
    int sendTimeoutMs = 30000;

    bool hasSink() const { return !command.isEmpty() || !webhook.isEmpty(); }
    static NoticeSettings read(const QString& iniPath);
};

// One notice as stored, and what goes to the gateway for it.
struct NoticeMessage {
    QString eventId;
    QString kind;           // arrival, class_end, payment, unpaid, test
    QString occurred;       // "yyyy-MM-ddTHH:mm:ss+09:00"
    qint64 studentSeq = -1; // -1: no student (a test)
    QString name;
    QString phone;  // as stored
    QString month;  // "yyyymm", or empty
    QString amount; // digits, or empty
    int attempts = 0;
    QString queued;        // "yyyymmddhhnnss": tried for a day from then
    QStringList delivered; // the gateways (NoticeSink::name) that have taken it already

    using Vars = QList<QPair<QString, QString>>;
    // The placeholders' values, without their braces.
    Vars vars(const NoticeSettings& aSettings) const;
    // The kind's text of the settings with the placeholders filled in.
    QString text(const NoticeSettings& aSettings) const;
    // The one JSON object the gateway gets.
    QByteArray json(const NoticeSettings& aSettings) const;
};

namespace NoticeText {

// The template with each known {placeholder} replaced; an unknown one stays as written.
QString fill(const QString& aTemplate, const NoticeMessage::Vars& aVars);
// Digits only, a leading "+" kept; empty when fewer than 9 digits remain.
QString normalisedPhone(const QString& aPhone);
// A command line split as a desktop entry's Exec= is: blanks separate, double quotes group (with
// \", \`, \$ and \\ inside them), no shell. Empty with aError set when a quote is left open.
QStringList splitCommand(const QString& aCommand, QString* aError);

} // namespace NoticeText
