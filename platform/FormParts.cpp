#include "FormParts.h"

#include <QLabel>
#include <QPushButton>

namespace FormParts {

QLabel* namedLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Labels show names and values: text that looks like markup must never be rendered.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QPushButton* namedButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // In a dialog Qt makes every push button auto-default, so Enter in an edit, a date picker or
    // the list would press whichever button it picked. A button is pressed only when chosen.
    button->setAutoDefault(false);
    return button;
}

void labelField(QLabel* label, QWidget* field, const char* name) {
    field->setObjectName(QLatin1String(name));
    field->setAccessibleName(label->text());
    label->setBuddy(field);
}

void setCloseBoxOnly(QWidget* window) {
    window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
}

} // namespace FormParts

DisabledButton::DisabledButton(QAbstractButton* button)
    : m_button(button) {
    if (m_button) m_button->setEnabled(false);
}

DisabledButton::~DisabledButton() {
    if (m_button) m_button->setEnabled(true);
}
