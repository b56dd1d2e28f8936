#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

// How a later copy asks the first copy of the same data folder to show its window: a local socket
// in a folder only the user can enter (Unix), a named pipe (Windows). Either end talks only to a
// process of the same user; anything else is no copy of this desk.
namespace ShowChannel {

// What a later copy asks: to show the window, or to end as "종료" does (an installer's "--quit").
enum class Request { Show, Quit };

// A request's line on the channel, and the request a received line (without its line end) is.
QByteArray lineOf(Request request);
bool isRequest(const QByteArray& received, Request& request);

// The channel's name for the folder; empty when none can be had (another user took its place).
QByteArray nameFor(const QString& dataDir);
// Asks the copy listening there, waiting a little for one that is starting. Empty when it was
// asked; otherwise why not.
QString ask(const QByteArray& name, Request request = Request::Show);
// Whether a copy of this user listens there now.
bool answers(const QByteArray& name);

} // namespace ShowChannel

// The first copy's end: a signal for each later copy's request.
class ShowListener : public QObject {
    Q_OBJECT
public:
    // Null when it cannot listen; the reason then went to the log.
    static std::unique_ptr<ShowListener> listen(const QByteArray& name);
    ~ShowListener() override;

Q_SIGNALS:
    void showRequested();
    void quitRequested();

private:
    struct Private;
    void requested(ShowChannel::Request request);
    explicit ShowListener(std::unique_ptr<Private> d);
#ifndef Q_OS_WIN
    void acceptAsks();
    void pauseAccepting();
#endif
    std::unique_ptr<Private> d;
};
