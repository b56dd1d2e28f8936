#pragma once

#include <QPointer>
#include <QString>

class QAbstractButton;
class QLabel;
class QPushButton;
class QWidget;

// Small builders for the windows' components: each gets its component name as objectName, and a
// field gets its label as buddy and the label's text as accessible name.
namespace FormParts {

QLabel* namedLabel(QWidget* parent, const char* name, const QString& text);
QPushButton* namedButton(QWidget* parent, const char* name, const QString& text);
// Names the field and ties it to its label.
void labelField(QLabel* label, QWidget* field, const char* name);

} // namespace FormParts

// Keeps a button disabled while the action it started runs, however the action ends; the window
// may be gone by then.
class DisabledButton {
public:
    explicit DisabledButton(QAbstractButton* button);
    ~DisabledButton();
    DisabledButton(const DisabledButton&) = delete;
    DisabledButton& operator=(const DisabledButton&) = delete;

private:
    QPointer<QAbstractButton> m_button;
};
