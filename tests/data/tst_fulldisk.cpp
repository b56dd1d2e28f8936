// A full disk is no lost connection: "수납" for many students on a full disk tells once that the disk
// is full, and the next "수납" once there is room stores every payment without a restart. The disk
// is a small tmpfs where the test may mount one, else a file-size limit.

#include "TestSupport.h"

#include "dialogs/MessageBoxes.h"
#include "grid/TAdvStringGrid.h"
#include "tuition/uPaymentProcess.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

namespace {

constexpr int Students = 300;
const QString LostConnection =
    QStringLiteral("데이터 베이스 연결이 끊어 졌습니다.프로그램을 재시작 하셔야 합니다");

// The folder's disk, filled and freed again.
class SmallDisk {
public:
    explicit SmallDisk(const QString& dir)
        : m_dir(dir) {
        m_mounted = ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, "size=2m") == 0;
    }
    ~SmallDisk() {
        if (m_mounted) ::umount2(QFile::encodeName(m_dir).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

    bool fill() {
        if (!m_mounted) {
            // without a disk of its own: no file may grow (a write past the limit fails, as on a full disk)
            std::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &m_saved);
            rlimit limit = m_saved;
            limit.rlim_cur = rlim_t(QFileInfo(m_dir + QStringLiteral("/Timer.mdb")).size());
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
        QFile filler(m_dir + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly)) return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        return true;
    }
    bool free() {
        if (!m_mounted) return ::setrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        return QFile::remove(m_dir + QStringLiteral("/filler"));
    }

private:
    QString m_dir;
    bool m_mounted = false;
    rlimit m_saved{};
};

QStringList texts(const QList<MessageBoxes::Shown>& shown) {
    QStringList result;
    for (const auto& box : shown)
        result << (box.caption.isEmpty() ? box.text : box.caption + QLatin1Char('|') + box.text);
    return result;
}

// A click delivered by the event loop, as the operator's is; returns once its action has ended.
void clickAsOperator(QPushButton* button) {
    bool done = false;
    QTimer::singleShot(0, button, [button, &done] {
        button->click();
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
}

void payEveryone(TfmPaymentProcess& form) {
    if (!form.sg_list->GetCheckBoxState(0, 1)) clickHeaderCheckBox(form.sg_list);
    QVERIFY(form.sg_list->GetCheckBoxState(0, Students));
    MessageBoxes::queueAnswer(true);
    clickAsOperator(form.btn_Pay);
}

} // namespace

class TestFullDisk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void payingOnAFullDiskTellsOnceAndWorksOnceThereIsRoom();
    void realBoxesOnAFullDiskOnceAnAction();
};

void TestFullDisk::payingOnAFullDiskTellsOnceAndWorksOnceThereIsRoom() {
    if (TestWorld::onServer()) QSKIP("the file's disk");
    TestWorld w;
    SmallDisk disk(w.dir());
    qInfo() << (disk.mounted() ? "a tmpfs of 2 MB" : "a file-size limit");
    w.openDatabase();
    for (int seq = 1; seq <= Students; ++seq)
        w.exec(
            QStringLiteral("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_PHONENUM1, PS_PHONENUM2, PS_DAY, "
                           "PS_AMT, PS_STATE) values (%1, '학생%1', '010', '', 15, 100000, 1)")
                .arg(seq));
    TfmPaymentProcess form;
    form.show();
    QCOMPARE(form.sg_list->RowCount(), Students + 1);
    MessageBoxes::takeShown();

    QVERIFY(disk.fill());
    payEveryone(form);
    const QStringList told = texts(MessageBoxes::takeShown());
    QCOMPARE(told.size(), 2); // the question, then one notice
    QVERIFY2(told.last().contains(QStringLiteral("디스크 공간이 부족")), qPrintable(told.join('\n')));
    QVERIFY(!told.contains(LostConnection));

    QVERIFY(disk.free());
    payEveryone(form);
    QCOMPARE(MessageBoxes::takeShown().size(), 1); // the question only
    QCOMPARE(w.rows("select count(distinct PS_SEQ) from TB_MonthPaymentList"), QStringList{"300"});
    QCOMPARE(w.rows("select count(*) from TB_PaymentSet where PS_LASTPAYMONTH = '202403'"),
             QStringList{"300"});
    w.closeDatabase();
}

// The boxes shown for real: each runs a loop of its own while the action goes on, and still only one
// tells of the full disk.
void TestFullDisk::realBoxesOnAFullDiskOnceAnAction() {
    if (TestWorld::onServer()) QSKIP("the file's disk");
    TestWorld w;
    SmallDisk disk(w.dir());
    w.openDatabase();
    for (int seq = 1; seq <= 20; ++seq)
        w.exec(
            QStringLiteral("insert into TB_PaymentSet (PS_SEQ, PS_NAME, PS_PHONENUM1, PS_PHONENUM2, PS_DAY, "
                           "PS_AMT, PS_STATE) values (%1, '학생%1', '010', '', 15, 100000, 1)")
                .arg(seq));
    TfmPaymentProcess form;
    form.show();
    clickHeaderCheckBox(form.sg_list);
    QVERIFY(form.sg_list->GetCheckBoxState(0, 20));
    QVERIFY(disk.fill());
    MessageBoxes::stopScript();
    QStringList boxes;
    QTimer answering;
    connect(&answering, &QTimer::timeout, this, [&boxes] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answering.start(20);
    clickAsOperator(form.btn_Pay);
    clickHeaderCheckBox(form.sg_list); // a second action, on the disk still full
    clickAsOperator(form.btn_Pay);
    answering.stop();
    QCOMPARE(boxes.filter(QStringLiteral("수납하시겠습니까")).size(), 2);
    MessageBoxes::startScript();
    QCOMPARE(boxes.filter(QStringLiteral("디스크 공간이 부족")).size(), 2);
    QCOMPARE(boxes.filter(LostConnection).size(), 0);
    QVERIFY(disk.free());
    w.closeDatabase();
}

QTEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
