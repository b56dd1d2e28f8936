#include "FormParts.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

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

void setTabChain(std::initializer_list<QWidget*> controls) {
    QWidget* before = nullptr;
    for (QWidget* control : controls) {
        if (before) QWidget::setTabOrder(before, control);
        before = control;
    }
}

namespace {

const char* const TakesInputProperty = "takesInputOverModal";

// Moves the window above or below the other one when they overlap and there is room on the screen.
void placeClearOf(QWidget* window, const QWidget* other) {
    constexpr int gap = 8;
    const QRect avoid = other->frameGeometry();
    const QRect own = window->frameGeometry();
    if (!own.intersects(avoid)) return;
    const QRect screen = other->screen()->availableGeometry();
    const int above = avoid.top() - gap - own.height();
    const int below = avoid.bottom() + 1 + gap;
    if (above >= screen.top())
        window->move(own.left(), above);
    else if (below + own.height() <= screen.bottom() + 1)
        window->move(own.left(), below);
}

} // namespace

bool disableKeepingFocus(QWidget* control) {
    const bool hadFocus = control->hasFocus();
    if (hadFocus) control->clearFocus();
    control->setEnabled(false);
    return hadFocus;
}

void enableWithFocus(QWidget* control, bool hadFocus) {
    control->setEnabled(true);
    if (hadFocus) control->setFocus(Qt::OtherFocusReason);
}

void showTakingInput(QWidget* window) {
    const QPointer<QWidget> waiting = QApplication::activeModalWidget();
    if (waiting) {
        window->setWindowModality(Qt::ApplicationModal);
        // Several such windows share one place, clear of the window that waits below them all.
        if (waiting->property(TakesInputProperty).toBool())
            window->move(waiting->pos());
        else
            placeClearOf(window, waiting);
        window->setProperty(TakesInputProperty, true);
        QObject::connect(window, &QObject::destroyed, waiting, [waiting] {
            if (!waiting->isVisible()) return;
            waiting->raise();
            waiting->activateWindow();
        });
    }
    window->show();
}

} // namespace FormParts

DisabledButton::DisabledButton(QAbstractButton* button)
    : m_button(button) {
    if (m_button) m_hadFocus = FormParts::disableKeepingFocus(m_button);
}

DisabledButton::~DisabledButton() {
    if (m_button) FormParts::enableWithFocus(m_button, m_hadFocus);
}

ButtonJob::ButtonJob(QWidget* window, QAbstractButton* button)
    : m_window(window) {
    m_disabled.emplace(button);
}

void ButtonJob::end() {
    m_disabled.reset();
}

void ButtonJob::waitForEnd() {
    while (m_disabled && m_window)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
