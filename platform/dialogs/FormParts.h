#pragma once

#include <QPointer>
#include <QString>
#include <initializer_list>
#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QWidget;

// Small builders for the windows' components: each gets its component name as objectName, and a
// field gets its label as buddy and the label's text as accessible name.
namespace FormParts {

QLabel* namedLabel(QWidget* parent, const char* name, const QString& text);
// Never a default button: Enter elsewhere in the window does not press it.
QPushButton* namedButton(QWidget* parent, const char* name, const QString& text);
// Names the field and ties it to its label.
void labelField(QLabel* label, QWidget* field, const char* name);

// Only the close box in the title bar.
void setCloseBoxOnly(QWidget* window);

// Tab goes through the controls in this order: as they are read, where the order they were made
// in differs.
void setTabChain(std::initializer_list<QWidget*> controls);

// Disables a control without Qt handing its keyboard focus on to the next one (a delete button
// beside it): nothing in the window has the focus meanwhile. Gives whether the control had it.
bool disableKeepingFocus(QWidget* control);
// Enables the control again; one that had the focus takes it back.
void enableWithFocus(QWidget* control, bool hadFocus);

// Shows a window that must take its answer at once (an alarm) also while a modal window waits for
// another answer: a modal window blocks every window opened after it, so this one is shown modal
// above the waiting one, beside it rather than over it. Once it is gone, the waiting window has
// the keyboard again and carries on.
void showTakingInput(QWidget* window);

// Creates the window (over its owner, with the further arguments given), shows it modally and
// destroys it. Its owner may take it along while it is open (the program ending), so it is held by
// a guarded pointer.
template <class Window, class... Arguments> void execModal(QWidget* owner, Arguments... arguments) {
    QPointer<Window> window = new Window(owner, arguments...);
    window->exec();
    delete window.data();
}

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
    bool m_hadFocus = false;
};

// An action whose work ends later and whose end is told by an event (a job of the database's
// thread). Its button stays disabled until end(). waitForEnd() returns after end() or once the
// window is gone, handling events meanwhile: the end is shown as soon as it comes, also while
// another handler waits in a loop of its own (an alarm's sound), and the caller of the action
// finds it ended, as after any statement.
class ButtonJob {
public:
    ButtonJob(QWidget* window, QAbstractButton* button);
    void end();
    void waitForEnd();

private:
    QPointer<QWidget> m_window;
    std::optional<DisabledButton> m_disabled;
};
