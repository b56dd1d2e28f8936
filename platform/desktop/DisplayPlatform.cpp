#include "DisplayPlatform.h"

#include <QByteArray>
#include <QtGlobal>

namespace DisplayPlatform {

// Wayland gives a program no tray icon of the X11 kind, no window that stays on top and no
// raising of its own window; all three are what the program is used for.
void preferX11UnderWayland() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    const bool wayland =
        qgetenv("XDG_SESSION_TYPE") == "wayland" || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (wayland) qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}

} // namespace DisplayPlatform
