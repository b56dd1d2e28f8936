#include "ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace {

const char* const ShownProperty = "screenFitShown";
// Fitted since shown with the frame the window manager gave it.
const char* const FramedProperty = "screenFitFramed";

// Windows and dialogs the window manager places; not the tray icon's window, which the tray
// embeds and which bypasses the window manager.
bool isFramedWindow(const QWidget* widget) {
    const Qt::WindowType type = widget->windowType();
    return widget->isWindow() && (type == Qt::Window || type == Qt::Dialog) &&
           !widget->windowFlags().testFlag(Qt::BypassWindowManagerHint);
}

QMargins knownFrame(const QWidget* window) {
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// A window not yet framed by the window manager is assumed to get the frame another window of
// ours has, else a title bar as high as the style's; a frameless one gets none.
QMargins frameOf(const QWidget* window) {
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint)) return {};
    QMargins frame = knownFrame(window);
    if (!frame.isNull()) return frame;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && isFramedWindow(other) && !knownFrame(other).isNull())
            return knownFrame(other);
    const int border = 4;
    return {border, window->style()->pixelMetric(QStyle::PM_TitleBarHeight) + border, border, border};
}

// Where it was put or last was; a window shown for the first time over its shown owner, as Qt
// places a dialog (which it does only after this filter), else on the screen.
QPoint intendedCentre(const QWidget* window, const QRect& room) {
    if (window->testAttribute(Qt::WA_Moved) || window->property(ShownProperty).toBool())
        return window->geometry().center();
    const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    return owner && owner->isVisible() ? owner->geometry().center() : room.center();
}

// Shown, and again as the window manager frames it, places it and hands it the keyboard, until it
// has been fitted with its frame known: a window manager may frame a window after it was shown
// and activated, and place the frame where the inside was asked for, pushing the inside down by
// the title bar. A window fitted with its frame is left where the operator moves it.
class FitOnShow : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        const bool placing = type == QEvent::WindowActivate || type == QEvent::Move || type == QEvent::Resize;
        if ((type != QEvent::Show && type != QEvent::Hide && !placing) || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!isFramedWindow(widget)) return false;
        if (type == QEvent::Hide)
            widget->setProperty(FramedProperty, false); // framed afresh when shown again
        else if (type == QEvent::Show || (widget->isVisible() && !widget->property(FramedProperty).toBool()))
            ScreenFit::fit(widget);
        return false;
    }
};

} // namespace

namespace ScreenFit {

void keepWindowsInside(QApplication& app) {
    app.installEventFilter(new FitOnShow(&app));
}

void fit(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen) return;
    // The frame in whole pixels of the program may round down a fraction of one at 150 %.
    const bool fractional = screen->devicePixelRatio() != qRound(screen->devicePixelRatio());
    const QMargins frame = frameOf(window) + (fractional ? QMargins(1, 1, 1, 1) : QMargins());
    const QRect room = screen->availableGeometry().marginsRemoved(frame);
    QRect placed(QPoint(), window->size().boundedTo(room.size()).expandedTo(window->minimumSize()));
    placed.moveCenter(intendedCentre(window, room));
    window->setProperty(ShownProperty, true);
    window->setProperty(FramedProperty, !knownFrame(window).isNull() ||
                                            window->windowFlags().testFlag(Qt::FramelessWindowHint));
    placed.moveLeft(qBound(room.left(), placed.left(), qMax(room.left(), room.right() + 1 - placed.width())));
    placed.moveTop(qBound(room.top(), placed.top(), qMax(room.top(), room.bottom() + 1 - placed.height())));
    if (placed != window->geometry()) window->setGeometry(placed);
}

} // namespace ScreenFit
