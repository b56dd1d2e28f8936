#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

// The alarm window: a student's name and the alarm text, blinking until "확인". A long name is
// shown whole: the window grows, or the name takes a line of its own.
class TfmMessage : public QWidget {
    Q_OBJECT
public:
    explicit TfmMessage(QWidget* parent = nullptr);

    const QString& Name() const { return FName; }
    void SetName(const QString& aName);
    int No() const { return FNo; }
    void SetNo(int aNo) { FNo = aNo; }
    const QString& AlarmMessage() const { return FAlarmMessage; }
    void SetAlarmMessage(const QString& aMessage);
    // A line under the text listing as many of aItems as fit ("…" for the rest), and a second
    // button beside "확인" that closes the window as "확인" does and then raises DetailChosen.
    void AddDetail(const QStringList& aItems, const QString& aButton);

    // Over the main window even while it is hidden in the tray; over the screen before it was ever shown.
    void centreOver(QWidget* mainWindow);

    void btn_ConfirmClick();
    void messageTimerTimer();
    void FormActivate();

    // Components, named as on the form.
    QLabel* lb_Name;
    QLabel* Label1;
    QPushButton* btn_Confirm;
    QTimer* messageTimer;
    QLabel* lb_Detail = nullptr;
    QPushButton* btn_Detail = nullptr;

Q_SIGNALS:
    // "확인": the owner of the alarm sound stops it.
    void Confirmed();
    void DetailChosen();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ArrangeText();

    QString FName;
    int FNo = 0;
    QString FAlarmMessage;
};

// The alarm window created last; empty once it is gone.
extern QPointer<TfmMessage> fmMessage;
