#include "uMessage.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

QPointer<TfmMessage> fmMessage;

namespace {
// The colour Windows gives hot-tracked items, which the name has always been drawn in.
const QColor HotTrackBlue(0, 102, 204);

// The form's places; a longer name moves the text and the button and widens the window.
const QRect NamePlace(48, 16, 201, 57);
const QRect TextPlace(255, 16, 1010, 57);
const QRect ButtonPlace(320, 112, 225, 49);
const QSize FormSize(866, 177);
const int Margin = NamePlace.left();

QFont alarmFont(int pixelSize) {
    QFont font(QStringLiteral("맑은 고딕"));
    font.setPixelSize(pixelSize);
    return font;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QRect& geometry) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setFont(alarmFont(40));
    // A name or an alarm text is shown as typed, never read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

TfmMessage::TfmMessage(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , lb_Name(makeLabel(this, QStringLiteral("lb_Name"), NamePlace))
    , Label1(makeLabel(this, QStringLiteral("Label1"), TextPlace))
    , btn_Confirm(new QPushButton(QStringLiteral("확인"), this))
    , messageTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("fmMessage"));
    setWindowTitle(QStringLiteral("알람 메시지"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(FormSize);

    QPalette namePalette = lb_Name->palette();
    namePalette.setColor(QPalette::WindowText, HotTrackBlue);
    lb_Name->setPalette(namePalette);
    Label1->setText(QStringLiteral("학생의 수업이 종료 되었습니다."));

    btn_Confirm->setObjectName(QStringLiteral("btn_Confirm"));
    btn_Confirm->setGeometry(ButtonPlace);
    btn_Confirm->setFont(alarmFont(27));
    btn_Confirm->setDefault(true);
    connect(btn_Confirm, &QPushButton::clicked, this, &TfmMessage::btn_ConfirmClick);

    messageTimer->setObjectName(QStringLiteral("messageTimer"));
    messageTimer->setTimerType(Qt::PreciseTimer);
    messageTimer->setInterval(1000);
    connect(messageTimer, &QTimer::timeout, this, &TfmMessage::messageTimerTimer);
    messageTimer->start();
}

void TfmMessage::SetName(const QString& aName) {
    FName = aName;
    lb_Name->setText(aName);
    ArrangeText();
}

void TfmMessage::SetAlarmMessage(const QString& aMessage) {
    FAlarmMessage = aMessage;
    Label1->setText(aMessage);
    ArrangeText();
}

// A name wider than the form's place is read whole: the text moves right and the window grows;
// when that would not fit the screen, the name takes a line of its own above the text, wrapped
// if even that is too narrow.
void TfmMessage::ArrangeText() {
    const QFontMetrics metrics(lb_Name->font());
    const int nameWidth = metrics.horizontalAdvance(lb_Name->text()) + 2;
    lb_Name->setWordWrap(false);
    Label1->setWordWrap(false);
    if (nameWidth <= NamePlace.width()) {
        lb_Name->setGeometry(NamePlace);
        Label1->setGeometry(TextPlace);
        btn_Confirm->setGeometry(ButtonPlace);
        setFixedSize(FormSize);
        return;
    }
    const int textWidth = metrics.horizontalAdvance(Label1->text()) + 2;
    const int gap = TextPlace.left() - NamePlace.right() - 1;
    const int room = screen()->availableGeometry().width() - Margin / 2;
    const int oneLine = Margin + nameWidth + gap + textWidth + Margin;
    QRect button = ButtonPlace;
    int width = qMax(FormSize.width(), oneLine);
    if (width <= room) {
        lb_Name->setGeometry(NamePlace.left(), NamePlace.top(), nameWidth, NamePlace.height());
        Label1->setGeometry(lb_Name->geometry().right() + 1 + gap, TextPlace.top(), textWidth,
                            TextPlace.height());
    } else {
        width = qMin(room, qMax(FormSize.width(), qMax(nameWidth, textWidth) + 2 * Margin));
        const int lineWidth = width - 2 * Margin;
        for (QLabel* label : {lb_Name, Label1})
            label->setWordWrap(true);
        const int nameHeight = qMax(NamePlace.height(), lb_Name->heightForWidth(lineWidth));
        lb_Name->setGeometry(Margin, NamePlace.top(), lineWidth, nameHeight);
        const int textHeight = qMax(TextPlace.height(), Label1->heightForWidth(lineWidth));
        Label1->setGeometry(Margin, lb_Name->geometry().bottom() + 1, lineWidth, textHeight);
        button.moveTop(Label1->geometry().bottom() + 1 + ButtonPlace.top() - TextPlace.bottom() - 1);
    }
    button.moveLeft((width - button.width()) / 2);
    btn_Confirm->setGeometry(button);
    setFixedSize(width, button.bottom() + 1 + FormSize.height() - ButtonPlace.bottom() - 1);
}

void TfmMessage::AddDetail(const QStringList& aItems, const QString& aButton) {
    lb_Detail = new QLabel(this);
    lb_Detail->setObjectName(QStringLiteral("lb_Detail"));
    lb_Detail->setFont(alarmFont(20));
    lb_Detail->setTextFormat(Qt::PlainText);
    lb_Detail->setGeometry(lb_Name->x(), lb_Name->geometry().bottom() + 4, width() - 2 * lb_Name->x(), 30);
    const QFontMetrics metrics(lb_Detail->font());
    const QString more = QStringLiteral(" …");
    QString line;
    for (const QString& item : aItems) {
        const QString longer = line.isEmpty() ? item : line + QStringLiteral(", ") + item;
        if (metrics.horizontalAdvance(longer + more) > lb_Detail->width()) {
            line += more;
            break;
        }
        line = longer;
    }
    lb_Detail->setText(line);
    lb_Detail->setAccessibleName(line);

    // The two buttons side by side where "확인" stood alone.
    btn_Detail = new QPushButton(aButton, this);
    btn_Detail->setObjectName(QStringLiteral("btn_Detail"));
    btn_Detail->setFont(btn_Confirm->font());
    const QRect confirm = btn_Confirm->geometry();
    const int gap = 24;
    btn_Confirm->move(confirm.center().x() - confirm.width() - gap / 2, confirm.y());
    btn_Detail->setGeometry(btn_Confirm->geometry().translated(confirm.width() + gap, 0));
    connect(btn_Detail, &QPushButton::clicked, this, [this] {
        btn_ConfirmClick();
        Q_EMIT DetailChosen();
    });
    lb_Detail->show();
    btn_Detail->show();
}

void TfmMessage::centreOver(QWidget* mainWindow) {
    // A window that was never shown has no real geometry yet.
    const bool placed = mainWindow && mainWindow->windowHandle();
    const QRect area = placed ? mainWindow->frameGeometry() : screen()->availableGeometry();
    move(area.center() - rect().center());
}

void TfmMessage::btn_ConfirmClick() {
    btn_Confirm->setEnabled(false);
    Q_EMIT Confirmed();
    close();
}

void TfmMessage::messageTimerTimer() {
    // The labels' own flags: the window may be out of sight, which must not stop the blinking.
    lb_Name->setHidden(!lb_Name->isHidden());
    Label1->setHidden(!Label1->isHidden());
}

void TfmMessage::FormActivate() {
    btn_Confirm->setFocus();
}

bool TfmMessage::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return QWidget::event(event);
}

// An alarm must be noticed: in front, active where the desktop allows it, and flagged if not.
void TfmMessage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    raise();
    activateWindow();
    QApplication::alert(this);
}
