/*
 * Lists, dates and removes the dated copies in one folder, each named base, a hyphen, eight digits
 * of the day and the suffix. Every listing starts from namesFromBase, which keeps the files whose
 * names begin with that prefix, in name order. dayOf reads the day just after the prefix, and
 * copies keeps only names of exactly the expected length that end with the suffix. newest and
 * prune work on that oldest-first list, and prune also clears the leftovers of copies from earlier
 * days.
 */
#include "DatedBackups.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>

namespace {
const QString DayFormat = QStringLiteral("yyyyMMdd");

// A running count of months, so months compare and subtract across years: January of year Y gives
// Y*12, and December of the year before gives Y*12-1.
int monthIndex(const QDate& day) {
    return day.year() * 12 + day.month() - 1;
}
} // namespace

DatedBackups::DatedBackups(const QString& folder, const QString& base, const QString& suffix)
    : m_folder(folder)
    , m_base(base + QLatin1Char('-'))
    , m_suffix(suffix) {}

QString DatedBackups::pathFor(const QDate& day) const {
    return m_folder + QLatin1Char('/') + m_base + day.toString(DayFormat) + m_suffix;
}

QStringList DatedBackups::namesFromBase() const {
    // Sifted by hand: a wildcard filter compiles a regular expression, which would load PCRE for
    // the start-up copy alone.
    QStringList names = QDir(m_folder).entryList(QDir::Files, QDir::Name);
    names.removeIf([this](const QString& name) { return !name.startsWith(m_base); });
    return names;
}

QDate DatedBackups::dayOf(const QString& name) const {
    // A name that is too short, or that has no real day in those eight characters, gives an
    // invalid date; callers test isValid.
    return QDate::fromString(name.mid(m_base.size(), DayFormat.size()), DayFormat);
}

QList<DatedBackups::Copy> DatedBackups::copies() const {
    QList<Copy> found;
    for (const QString& name : namesFromBase()) {
        const QDate day = dayOf(name);
        // A name such as <base>-yyyyMMdd<suffix>.part holds a valid day but is longer, so it is
        // not counted as a copy.
        const bool ours =
            name.size() == m_base.size() + DayFormat.size() + m_suffix.size() && name.endsWith(m_suffix);
        if (ours && day.isValid()) found.append({day, m_folder + QLatin1Char('/') + name});
    }
    // With one prefix and a fixed-width yyyyMMdd after it, name order is day order.
    return found; // the names sort by day
}

QStringList DatedBackups::removeLeftovers(const QDate& today) const {
    QStringList removed;
    QDir dir(m_folder);
    const QString part = m_suffix + QLatin1String(".part");
    // exactly what a copy writes: the part file and the engine's journals of it
    const QStringList endings{part, part + QLatin1String("-journal"), part + QLatin1String("-wal"),
                              part + QLatin1String("-shm")};
    for (const QString& name : namesFromBase()) {
        const QDate day = dayOf(name);
        // Whatever follows the day must be exactly one of the four endings, so a finished copy is
        // never removed here.
        const bool ours = endings.contains(name.mid(m_base.size() + DayFormat.size()));
        // Leftovers dated today are kept. A file that cannot be removed is not listed.
        if (ours && day.isValid() && day < today && dir.remove(name)) removed << dir.filePath(name);
    }
    return removed;
}

DatedBackups::Copy DatedBackups::newest(const QDate& today) const {
    const QList<Copy> all = copies();
    const auto notLater =
        std::find_if(all.crbegin(), all.crend(), [&today](const Copy& copy) { return copy.day <= today; });
    return notLater == all.crend() ? Copy{} : *notLater;
}

QStringList DatedBackups::prune(const QDate& today, int days, int months) const {
    // With days 7, firstDay is six days before today, so seven days are kept. With days 0 it is
    // tomorrow, and no copy is kept for its day.
    const QDate firstDay = today.addDays(1 - days);
    // With months 3, firstMonth is two months before this one.
    const int firstMonth = monthIndex(today) - (months - 1);
    QList<Copy> all = copies();
    QSet<int> monthsKept;
    QStringList removed = removeLeftovers(today);
    // Newest first, so the first copy met in a month is the one that month keeps.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        const int month = monthIndex(it->day);
        const bool monthly = month >= firstMonth && !monthsKept.contains(month);
        if (monthly) monthsKept.insert(month);
        // A recent copy also takes its month's slot, because monthly is worked out before this
        // test.
        if (it->day >= firstDay || monthly) continue;
        if (QFile::remove(it->path)) removed << it->path;
    }
    return removed;
}
