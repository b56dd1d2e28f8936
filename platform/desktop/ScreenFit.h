#pragma once

class QApplication;
class QWidget;

// Windows inside the screen's available area (the screen less panels and docks): at large text or
// 150 % scaling a window taller or wider than that area is made smaller (its lists take the loss
// and scroll), and no window is placed even partly outside it.
namespace ScreenFit {

// Every window of the application, each time it is shown and once more when the window manager
// has framed it.
void keepWindowsInside(QApplication& app);
void fit(QWidget* window);

} // namespace ScreenFit
