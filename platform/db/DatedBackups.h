#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// A folder of dated copies of one file, named <base>-yyyymmdd<suffix>, one a day: finding them,
// and keeping the recent days and one copy a month for a while.
class DatedBackups {
public:
    struct Copy {
        QDate day;
        QString path;
    };

    DatedBackups(const QString& folder, const QString& base, const QString& suffix);

    const QString& folder() const { return m_folder; }
    QString pathFor(const QDate& day) const;
    // Every dated copy in the folder, oldest first; other files are not ours and never listed.
    QList<Copy> copies() const;
    // The newest copy made by today: one dated later (a clock set wrong once, a folder from another
    // PC) is no sign of what the data was lately. A null day when there is none.
    Copy newest(const QDate& today) const;

    // Keeps the copies of the last days days up to today and the newest copy of each of the last
    // months months (this month included); removes the older ones, and what copies of earlier
    // days stopped midway left (<name>.part and its journals). Gives the paths removed.
    QStringList prune(const QDate& today, int days, int months) const;

private:
    QStringList namesFromBase() const;      // the folder's files whose names begin <base>-, by name
    QDate dayOf(const QString& name) const; // null when the name holds no day
    QStringList removeLeftovers(const QDate& today) const;

    QString m_folder;
    QString m_base;
    QString m_suffix;
};
