#pragma once

#include <QCompleter>

class QLineEdit;
class QStringListModel;

// Offers the roster's active students whose names contain what is typed in a name field; the
// field's text stays free. The names are read again each time the field takes the focus, so a
// student added meanwhile is offered.
class TNameCompleter : public QCompleter {
    Q_OBJECT
public:
    explicit TNameCompleter(QLineEdit* aEdit);

    void Reload();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_edit;
    QStringListModel* m_names;
};
