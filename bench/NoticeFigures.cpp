#include "NoticeFigures.h"

#include "IniFile.h"
#include "Measure.h"
#include "ScriptedPlayer.h"
#include "app/uMain.h"
#include "data/uDBFunction.h"
#include "data/uDataBase.h"
#include "db/AdoDatabase.h"
#include "db/SqlText.h"
#include "desktop/ProgramDir.h"

#include <QTest>
#include <memory>

namespace {

constexpr int CountdownPasses = 300;
const QString Day = QStringLiteral("20991231"); // apart from the running timers

QString rosterName() {
    TADOQuery query(dmDataBase->ADOConnection);
    if (!dmDataBase->OpenQuery(query, SqlText("select PS_NAME from TB_PaymentSet where PS_SEQ = 7"),
                               {QStringLiteral("PS_NAME")}) ||
        query.RecordCount() == 0)
        return QString();
    return query.FieldByName(QStringLiteral("PS_NAME")).AsString();
}

Figure settingFigure(int rounds) {
    const QString name = rosterName();
    int no = 0;
    const QVector<double> medians = Measure::medianMsInRounds(
        rounds * 4, {[&] {
                         int stored = ++no;
                         return Measure::ms([&] {
                             TdmDBFunction::StoreTimerEvent(Day, stored, name, "20991231090000", "20991231100000");
                         });
                     },
                     [&] {
                         const QString stored = QString::number(++no);
                         return Measure::ms([&] {
                             TdmDBFunction::InsertTimerEvent(Day, stored, name, "20991231090000", "20991231100000");
                         });
                     }});
    return {QStringLiteral("\"셋팅\" of a roster student, its arrival notices stored with it"),
            QStringLiteral("ms"),
            medians.value(0),
            medians.value(1),
            QStringLiteral("the timer alone, no notice"),
            Figure::Limit::Ratio,
            1.1,
            QStringLiteral("median of %1, two phones, 2,000 students").arg(rounds * 4)};
}

double countdownUs(int aNotices) {
    ScriptedPlayer player;
    const auto form = std::make_unique<TForm1>(&player);
    form->NonPayTimer->stop();
    Measure::showPainted(form.get());
    if (aNotices) { // a notice for the gateway, which hangs on it meanwhile
        int no = 1;
        TdmDBFunction::StoreTimerEvent(QStringLiteral("20991230"), no, rosterName(), "20991230090000",
                                       "20991230100000");
        QTest::qWait(1500);
    }
    QVector<double> passes;
    for (int pass = 0; pass < CountdownPasses; ++pass) {
        passes << Measure::ms([&] { form->AlarmTimerTimer(); }) * 1000;
        QCoreApplication::processEvents();
    }
    return Measure::median(passes);
}

Figure hangingGatewayFigure() {
    const QString ini = ProgramDir::filePath(QStringLiteral("Timer.ini"));
    const double without = countdownUs(0);
    IniFile(ini).writeString(QStringLiteral("Notice"), QStringLiteral("Command"), QStringLiteral("/bin/sleep 60"));
    const double hanging = countdownUs(1);
    IniFile(ini).writeString(QStringLiteral("Notice"), QStringLiteral("Command"), QString());
    dmDataBase->ProcessExecSQL(QStringLiteral("delete from TB_Notice"), false);
    return {QStringLiteral("one countdown pass while the gateway command hangs"),
            QStringLiteral("µs"),
            hanging,
            without,
            QStringLiteral("the same pass, no gateway"),
            Figure::Limit::Ratio,
            1.25,
            QStringLiteral("median of %1 passes; the command sleeps 60 s").arg(CountdownPasses)};
}

} // namespace

QList<Figure> noticeFigures(int rounds) {
    return {settingFigure(rounds), hangingGatewayFigure()};
}
