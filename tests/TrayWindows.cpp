/*
 * Lists the windows reachable from the main window's tray menu by triggering each menu action in
 * turn and recording the class of the modal window that comes up, or of the main window when that
 * is what appears. trayWindowsMissing builds each tested window once to read its class, then
 * reports the menu windows missing from that set. hasList and hasCalendar are filters a caller can
 * pass as which.
 */
#include "TrayWindows.h"

#include "app/uMain.h"
#include "grid/TAdvStringGrid.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QMenu>
#include <QTimer>
#include <memory>

namespace {

// The meta-object's class name, so a subclass reports its own name rather than QWidget's.
QString classOf(const QWidget* window) {
    return QString::fromLatin1(window->metaObject()->className());
}

} // namespace

QStringList trayMenuWindows(TForm1& form, const WindowTest& which) {
    QStringList windows;
    const auto take = [&](const QWidget* window) {
        if (!which || which(window)) windows << classOf(window);
    };
    for (QAction* action : form.pm_TrayMenu->actions()) {
        // "종료" ends the program rather than opening a window.
        if (action->isSeparator() || action == form.mn_trayClose) continue;
        // Hidden first, so that form.isVisible() afterwards means this action brought the main
        // window up.
        form.hide();
        bool opened = false;
        // Looks until the modal window is up (its list may hand over events while it is made),
        // or until the action is done when it opened none.
        QTimer look;
        look.setInterval(10);
        // The timer fires inside the modal window's own event loop while trigger() is still
        // running; closing the modal lets trigger() return.
        QObject::connect(&look, &QTimer::timeout, &form, [&] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
                look.stop();
                opened = true;
                take(modal);
                modal->close();
            }
        });
        look.start();
        action->trigger();
        look.stop();
        if (!opened && form.isVisible()) {
            opened = true;
            take(&form);
        }
        // An action that showed nothing is still listed, by its text, so a test comparing these
        // lists notices it.
        if (!opened) windows << action->text() + " (opens no window)";
    }
    form.hide();
    return windows;
}

QStringList trayWindowsMissing(TForm1& form, const QList<WindowMaker>& tested, const WindowTest& which) {
    QStringList made;
    for (const WindowMaker& make : tested) {
        // The unique_ptr deletes each window as soon as its class name has been read.
        std::unique_ptr<QWidget> window(make());
        made << classOf(window.get());
    }
    QStringList missing;
    for (const QString& window : trayMenuWindows(form, which))
        if (!made.contains(window)) missing << window;
    return missing;
}

bool hasList(const QWidget* window) {
    return !window->findChildren<TAdvStringGrid*>().isEmpty();
}

bool hasCalendar(const QWidget* window) {
    return !window->findChildren<QCalendarWidget*>().isEmpty() ||
           !window->findChildren<QDateEdit*>().isEmpty();
}
