// The least a tray program's main window can cost: a bare QMainWindow of the main window's title and
// size with a tray icon, and nothing else. Start-up and memory of the real program are measured
// against it.
//
// Built a second time with DRAW_TEXT, the same window shows one line of Korean in the program's
// look, regular and bold: what drawing any text costs (font configuration, the font files, shaping,
// hinting), told apart from what the program adds.
#include <QApplication>
#include <QMainWindow>
#include <QStyle>
#include <QSystemTrayIcon>
#ifdef DRAW_TEXT
#include "desktop/Desktop.h"

#include <QHBoxLayout>
#include <QLabel>
#endif

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
#ifdef DRAW_TEXT
    Desktop::installKoreanLook(app);
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    const QString sample = QStringLiteral("한글 가나다 0123");
    layout->addWidget(new QLabel(sample));
    auto* bold = new QLabel(sample);
    QFont boldFont = bold->font();
    boldFont.setBold(true);
    bold->setFont(boldFont);
    layout->addWidget(bold);
    window.setCentralWidget(line);
#endif
    window.setWindowTitle(QStringLiteral("타이머"));
    window.resize(534, 678);
    QSystemTrayIcon tray(app.style()->standardIcon(QStyle::SP_ComputerIcon));
    tray.show();
    window.show();
    return QApplication::exec();
}
