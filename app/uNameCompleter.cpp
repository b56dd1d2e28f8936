/*
 * Attaches a case-insensitive, match-anywhere popup completer to one line edit and fills it from
 * the distinct names of active payment sets. The completer watches the edit for focus-in; when
 * outdated() reports the names stale, Reload is queued instead of run inside the focus event. A
 * roster change only flags the names stale, so nothing is read until the field next takes the
 * focus.
 */
#include "uNameCompleter.h"

#include "data/uDataBase.h"
#include "db/SqlText.h"
#include "platform/Clock.h"

#include <QEvent>
#include <QLineEdit>
#include <QStringListModel>
#include <QTimer>

TNameCompleter::TNameCompleter(QLineEdit* aEdit)
    : QCompleter(aEdit)
    , m_edit(aEdit)
    , m_names(new QStringListModel(this)) {
    setObjectName(QStringLiteral("NameCompleter"));
    setModel(m_names);
    setFilterMode(Qt::MatchContains);
    setCaseSensitivity(Qt::CaseInsensitive);
    setCompletionMode(QCompleter::PopupCompletion);
    aEdit->setCompleter(this);
    aEdit->installEventFilter(this);
    if (dmDataBase) connect(dmDataBase, &TdmDataBase::RosterChanged, this, [this] { m_changed = true; });
}

void TNameCompleter::Reload() {
    // Returning early leaves m_changed and m_readAt as they were, so the next focus tries again.
    if (!dmDataBase || !dmDataBase->ADOConnection->Connected()) return;
    TADOQuery query(dmDataBase->ADOConnection);
    const SqlText sql("select distinct PS_NAME from TB_PaymentSet where PS_STATE = 1 order by PS_NAME");
    if (!dmDataBase->OpenQuery(query, sql, {QStringLiteral("PS_NAME")})) return;
    QStringList names;
    names.reserve(query.RecordCount());
    for (query.First(); !query.Eof(); query.Next()) {
        const QString name = query.FieldByName(QStringLiteral("PS_NAME")).AsString().trimmed();
        // Trimming can make neighbouring names equal, for example "Kim " and "Kim"; comparing with
        // the last kept name drops such a repeat, and blank names are skipped.
        if (!name.isEmpty() && (names.isEmpty() || names.last() != name)) names << name;
    }
    m_names->setStringList(names);
    m_changed = false;
    m_readAt = Clock::now();
}

bool TNameCompleter::outdated() const {
    const QDateTime now = Clock::now();
    // now < m_readAt covers a clock set back, which counts as stale rather than fresh for an
    // unknown time.
    return m_changed || !m_readAt.isValid() || now < m_readAt || m_readAt.secsTo(now) >= FreshSeconds;
}

// Read after the focus has moved, not within the focus change.
bool TNameCompleter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::FocusIn && outdated())
        QTimer::singleShot(0, this, &TNameCompleter::Reload);
    return QCompleter::eventFilter(watched, event);
}
