#include "Desktop.h"

#include "desktop/CalendarHeader.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QSystemTrayIcon>
#include <QTranslator>

namespace Desktop {

void installKoreanLook(QApplication& app) {
    // Calendars and date pickers take their month and weekday names and the first day of the
    // week from the default locale, which otherwise follows the system language.
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
    CalendarHeader::yearFirstEverywhere(app);

    // Qt's own texts (OK, Cancel, the file dialog): the Windows program carries them in its own
    // folder, where Qt does not look.
    auto* translator = new QTranslator(&app);
    for (const QString& folder : {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                  QCoreApplication::applicationDirPath() + QStringLiteral("/translations")}) {
        if (translator->load(QStringLiteral("qtbase_ko"), folder)) {
            QCoreApplication::installTranslator(translator);
            break;
        }
    }

    QFont::insertSubstitutions(QStringLiteral("맑은 고딕"),
                               {QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK KR")});
    QFont font(QStringLiteral("맑은 고딕"), 9);
    QApplication::setFont(font);

    app.setStyleSheet(
        QStringLiteral("QMainWindow, QDialog, QFrame#Panel1, QFrame#Panel2 { background: white; }"
                       "QHeaderView::section { font-weight: bold; }"));
}

bool hasTray() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace Desktop
