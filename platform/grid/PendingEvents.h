#pragma once

#include <functional>

// Long loops of the windows (filling a list, paying or cancelling row by row) handle pending events
// as they go, so the window keeps painting, a key typed meanwhile is seen and the main window's
// timers keep running. Handling them after every row costs more than the rows: they are handled
// once a frame has passed, and after the last step.
namespace PendingEvents {

constexpr int IntervalMs = 16;

// Runs step(0) to step(count - 1), handling pending events at least every IntervalMs and after the
// last step. After each handling carryOn() says whether to go on (false when the window is gone
// or a newer request is waiting). True when every step ran and carryOn() held at the end.
bool forEachStep(int count, const std::function<void(int)>& step, const std::function<bool()>& carryOn);

} // namespace PendingEvents
