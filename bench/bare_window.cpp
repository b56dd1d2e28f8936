// The least a tray program's main window can cost: a bare QMainWindow of the main window's title and
// size with a tray icon, and nothing else. Start-up and memory of the real program are measured
// against it.
#include <QApplication>
#include <QMainWindow>
#include <QStyle>
#include <QSystemTrayIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("타이머"));
    window.resize(534, 678);
    QSystemTrayIcon tray(app.style()->standardIcon(QStyle::SP_ComputerIcon));
    tray.show();
    window.show();
    return QApplication::exec();
}
