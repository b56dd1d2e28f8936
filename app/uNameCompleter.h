#pragma once

#include <QCompleter>
#include <QDateTime>

class QLineEdit;
class QStringListModel;

// Offers the roster's active students whose names contain what is typed in a name field; the
// field's text stays free. The names are read as the field first takes the focus, and on a later
// focus only when this desk changed the roster since, or the names are older than FreshSeconds
// (another desk's students on a server): a roster of thousands is not read at every entry.
class TNameCompleter : public QCompleter {
    Q_OBJECT
public:
    explicit TNameCompleter(QLineEdit* aEdit);

    void Reload();
    static constexpr int FreshSeconds = 60;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool outdated() const;

    QLineEdit* m_edit;
    QStringListModel* m_names;
    bool m_changed = true; // by this desk since the names were read
    QDateTime m_readAt;
};
