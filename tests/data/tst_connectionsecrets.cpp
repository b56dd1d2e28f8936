// A password written into Timer.ini's connection text is never sent to the server (it comes from
// ~/.pgpass or the environment), also not one inside a dbname that is itself a connection text or
// URI, and never shown or logged.

#include "TestSupport.h"

#include "data/uDataBase.h"
#include "dialogs/MessageBoxes.h"

#include <QTest>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const QByteArray Password = QByteArrayLiteral("hunter2");

// A server on loopback that speaks just enough of PostgreSQL's protocol to ask every client for
// its password in clear text, and keeps what it is told.
class PasswordAskingServer {
public:
    PasswordAskingServer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 8);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~PasswordAskingServer() {
        m_stopping = true;
        m_thread.join();
        ::close(m_listener);
    }
    int port() const { return m_port; }
    int startups() const { return m_startups; }
    QByteArray received() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    // The start-up packets: user and database names as libpq sent them.
    QByteArray startupPackets() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_startupPackets;
    }

private:
    static bool readFully(int fd, char* data, size_t size) {
        while (size > 0) {
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, 2000) <= 0) return false;
            const ssize_t got = ::recv(fd, data, size, 0);
            if (got <= 0) return false;
            data += got;
            size -= size_t(got);
        }
        return true;
    }
    static quint32 number(const char* bytes) {
        quint32 value;
        std::memcpy(&value, bytes, 4);
        return ntohl(value);
    }

    void serve() {
        while (!m_stopping) {
            pollfd waiting{m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 100) <= 0) continue;
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) converse(fd);
            if (fd >= 0) ::close(fd);
        }
    }

    void converse(int fd) {
        for (;;) { // encryption requests are declined; then the start-up packet
            char head[8];
            if (!readFully(fd, head, 8)) return;
            const quint32 length = number(head), code = number(head + 4);
            if (code == 80877103 || code == 80877104) {
                ::send(fd, "N", 1, MSG_NOSIGNAL);
                continue;
            }
            QByteArray rest(int(length) - 8, '\0');
            if (length < 8 || !readFully(fd, rest.data(), size_t(rest.size()))) return;
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_startupPackets += rest;
            break;
        }
        ++m_startups;
        const char askClearText[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
        ::send(fd, askClearText, sizeof askClearText, MSG_NOSIGNAL);
        char head[5];
        if (!readFully(fd, head, 5) || head[0] != 'p') return;
        QByteArray password(int(number(head + 1)) - 4, '\0');
        if (!readFully(fd, password.data(), size_t(password.size()))) return;
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_received += password;
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_startups{0};
    std::mutex m_mutex;
    QByteArray m_received;
    QByteArray m_startupPackets;
    std::thread m_thread;
};

} // namespace

class TestConnectionSecrets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void passwordNeverSentNorShown_data();
    void passwordNeverSentNorShown();
    void unreadableTextNamesItsPartNotThePassword_data();
    void unreadableTextNamesItsPartNotThePassword();
};

void TestConnectionSecrets::initTestCase() {
    // no password from anywhere else
    qunsetenv("PGPASSWORD");
    qputenv("PGPASSFILE", "/nonexistent/pgpass");
    qputenv("PGSERVICEFILE", "/nonexistent/pg_service.conf");
}

void TestConnectionSecrets::passwordNeverSentNorShown_data() {
    QTest::addColumn<QString>("connection"); // %1: the port
    QTest::newRow("password at the top")
        << "host=127.0.0.1 port=%1 user=desk password=hunter2 dbname=academy";
    QTest::newRow("URI at the top") << "postgresql://desk:hunter2@127.0.0.1:%1/academy";
    QTest::newRow("dbname holds a connection text")
        << "host=127.0.0.1 port=%1 dbname='host=127.0.0.1 port=%1 user=desk password=hunter2 dbname=academy'";
    QTest::newRow("dbname holds a URI")
        << "host=127.0.0.1 dbname=postgresql://desk:hunter2@127.0.0.1:%1/academy";
    QTest::newRow("dbname holds a URI with its password as a parameter")
        << "dbname=postgres://desk@127.0.0.1:%1/academy?password=hunter2";
    QTest::newRow("dbname nested two levels")
        << "host=127.0.0.1 port=%1 dbname='dbname=\\'host=127.0.0.1 port=%1 user=desk password=hunter2 "
           "dbname=academy\\''";
    QTest::newRow("dbname nested two levels, the inner one a URI")
        << "host=127.0.0.1 dbname='dbname=postgresql://desk:hunter2@127.0.0.1:%1/academy'";
}

void TestConnectionSecrets::passwordNeverSentNorShown() {
    QFETCH(QString, connection);
    PasswordAskingServer server;
    {
        TestWorld w;
        w.useServer(connection.arg(server.port()));
        w.openDatabase();
        QTRY_VERIFY(server.startups() > 0);
        const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
        QVERIFY(!shown.isEmpty());
        for (const MessageBoxes::Shown& box : shown) {
            QVERIFY2(!box.text.contains(QLatin1String(Password)), qPrintable(box.text));
            QVERIFY2(box.text.contains(QLatin1String("127.0.0.1")), qPrintable(box.text));
        }
        for (const QString& line : w.logLines())
            QVERIFY2(!line.contains(QLatin1String(Password)), qPrintable(line));
    }
    QCOMPARE(server.received(), QByteArray());
    QVERIFY(!server.startupPackets().contains(Password)); // not even as a database's name
}

void TestConnectionSecrets::unreadableTextNamesItsPartNotThePassword_data() {
    QTest::addColumn<QString>("connection"); // %1: the port
    QTest::addColumn<QString>("named");
    QTest::newRow("URI with a % in its password")
        << "postgresql://desk:hunter2%@127.0.0.1:%1/academy" << QStringLiteral("주소의 % 표기");
    QTest::newRow("dbname holds such a URI")
        << "host=127.0.0.1 port=%1 dbname=postgresql://desk:hunter2%@127.0.0.1/academy"
        << QStringLiteral("dbname 안의 주소의 % 표기");
    QTest::newRow("a quote left open")
        << "host=127.0.0.1 port=%1 password='hunter2" << QStringLiteral("닫히지 않은 따옴표");
}

// libpq's own words on a text it cannot read quote the text; the operator gets the part named instead,
// and nothing is sent anywhere.
void TestConnectionSecrets::unreadableTextNamesItsPartNotThePassword() {
    QFETCH(QString, connection);
    QFETCH(QString, named);
    PasswordAskingServer server;
    TestWorld w;
    w.useServer(connection.arg(server.port()));
    w.openDatabase();
    const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
    QVERIFY(!shown.isEmpty());
    QVERIFY2(shown.first().text.contains(named) && shown.first().text.contains(QStringLiteral("Connection=")),
             qPrintable(shown.first().text));
    for (const MessageBoxes::Shown& box : shown)
        QVERIFY2(!box.text.contains(QLatin1String(Password)), qPrintable(box.text));
    for (const QString& line : w.logLines())
        QVERIFY2(!line.contains(QLatin1String(Password)), qPrintable(line));
    QCOMPARE(server.startups(), 0);
}

QTEST_MAIN(TestConnectionSecrets)
#include "tst_connectionsecrets.moc"
