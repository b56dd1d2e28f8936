#pragma once

#include "dialogs/FormParts.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

// The loaders of the list windows handle pending events while they fill, so a new search may be
// asked for while one is filling (a key typed into a filter). Loads are never nested: the running
// fill sees that it is stale, stops at its next pause, and the list is filled once more with what
// holds then.
//
// An action on the whole list asked for meanwhile (an export, a payment, checking every row) waits
// for the list to be whole rather than acting on the rows filled so far: it runs once the last
// fill has ended, and the button that asked for it stays disabled until then.
class ListReload {
public:
    explicit ListReload(QObject* window)
        : m_window(window) {}

    // fill returns false when its window was destroyed meanwhile; nothing of it is touched then.
    void run(const std::function<bool()>& fill) {
        if (m_running) {
            m_stale = true;
            return;
        }
        m_running = true;
        do {
            m_stale = false;
            if (!fill()) return;
        } while (m_stale);
        m_running = false;
        runWaiting();
    }

    // For the running fill: a newer search is waiting.
    bool stale() const { return m_stale; }
    bool filling() const { return m_running; }

    // Runs the action now, or once the list is whole when a fill is running.
    void whenFilled(QWidget* asker, std::function<void()> action) {
        if (!m_running) return action();
        const bool hadFocus = asker && FormParts::disableKeepingFocus(asker);
        m_waiting.push_back({asker, hadFocus, std::move(action)});
    }

private:
    struct Waiting {
        QPointer<QWidget> asker;
        bool hadFocus;
        std::function<void()> action;
    };

    // An action may close the window: the ones after it are dropped then.
    void runWaiting() {
        const QPointer<QObject> window = m_window;
        const std::vector<Waiting> waiting = std::exchange(m_waiting, {});
        for (const Waiting& next : waiting) {
            if (!window) return;
            if (next.asker) FormParts::enableWithFocus(next.asker, next.hadFocus);
            next.action();
        }
    }

    QPointer<QObject> m_window;
    bool m_running = false;
    bool m_stale = false;
    std::vector<Waiting> m_waiting;
};
