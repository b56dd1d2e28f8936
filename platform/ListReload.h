#pragma once

#include <functional>

// The loaders of the list windows handle pending events after each row, so a new search may be
// asked for while one is filling (a key typed into a filter). Loads are never nested: the running
// fill sees that it is stale, stops at its next row, and the list is filled once more with what
// holds then.
class ListReload {
public:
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
    }

    // For the running fill: a newer search is waiting.
    bool stale() const { return m_stale; }

private:
    bool m_running = false;
    bool m_stale = false;
};
