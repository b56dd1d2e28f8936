#pragma once

#include <QStringList>
#include <functional>

class QWidget;
class TForm1;

using WindowMaker = std::function<QWidget*()>;
using WindowTest = std::function<bool(const QWidget*)>;

// The windows the main window's tray menu opens, by class name, found by
// triggering each of its actions on the given window ("TForm1" for the one
// showing the main window itself); with which, only those it holds for. The
// tests across windows compare their windows with these, so that a window added
// to the menu is not forgotten in them.
QStringList trayMenuWindows(TForm1& form, const WindowTest& which = {});

// The tray menu's windows (those which holds for) that none of the windows made
// is; each is made and deleted again.
QStringList trayWindowsMissing(TForm1& form, const QList<WindowMaker>& tested, const WindowTest& which = {});

// Windows with a list (TAdvStringGrid), and with a calendar (of their own or a
// date field's).
bool hasList(const QWidget* window);
bool hasCalendar(const QWidget* window);
