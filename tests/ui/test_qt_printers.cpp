// The printer list of the start-up check, against a stand-in print server on
// a socket of its own: what it asks, the answers it understands, and that
// anything else leaves the question to Qt's print support.

#include "ui/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace tarvena;

namespace {

QByteArray attribute(char tag, const QByteArray& name, const QByteArray& value) {
    QByteArray a(1, tag);
    a.append(char(name.size() >> 8)).append(char(name.size() & 0xff)).append(name);
    a.append(char(value.size() >> 8)).append(char(value.size() & 0xff)).append(value);
    return a;
}

// An IPP answer with the given status and one printer group per name.
QByteArray ippAnswer(int status, const QStringList& names) {
    QByteArray ipp("\x02\x00", 2);
    ipp.append(char(status >> 8)).append(char(status & 0xff));
    ipp.append("\x00\x00\x00\x01", 4);
    ipp.append('\x01');
    ipp.append(attribute('\x47', "attributes-charset", "utf-8"));
    ipp.append(attribute('\x48', "attributes-natural-language", "en"));
    for (const QString& name : names) {
        ipp.append('\x04');
        ipp.append(attribute('\x42', "printer-name", name.toUtf8()));
        ipp.append(attribute('\x21', "printer-state", QByteArray("\x00\x00\x00\x03", 4)));
    }
    ipp.append('\x03');
    return ipp;
}

QByteArray plainHttp(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray chunkedHttp(const QByteArray& body) {
    QByteArray http = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                      "Content-Type: application/ipp\r\n\r\n";
    for (qsizetype at = 0; at < body.size(); at += 7) {
        const QByteArray piece = body.mid(at, 7);
        http += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return http + "0\r\n\r\n";
}

// Answers one connection on a Unix socket with a fixed text and keeps what was asked.
class StandInServer {
public:
    StandInServer(const QString& path, const QByteArray& answer) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
        listening_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                     ::listen(fd_, 1) == 0;
        if (listening_)
            thread_ = std::thread([this, answer] { serve(answer); });
    }
    ~StandInServer() {
        if (thread_.joinable())
            thread_.join();
        ::close(fd_);
    }
    bool listening() const { return listening_; }
    // What the client sent, once it has been answered.
    QByteArray request() {
        if (thread_.joinable())
            thread_.join();
        return request_;
    }

private:
    void serve(const QByteArray& answer) {
        const int client = ::accept(fd_, nullptr, nullptr);
        ::close(fd_); // one answer only: a second client finds nobody
        fd_ = -1;
        if (client < 0)
            return;
        char buffer[4096];
        // The request is read up to its end: headers, then Content-Length bytes.
        for (;;) {
            const qsizetype end = request_.indexOf("\r\n\r\n");
            if (end >= 0) {
                const qsizetype at = request_.toLower().indexOf("content-length:");
                const qsizetype length =
                    at < 0 ? 0
                           : request_.mid(at + 15, end - at - 15).split('\r').first().trimmed().toLongLong();
                if (request_.size() >= end + 4 + length)
                    break;
            }
            const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            request_.append(buffer, n);
        }
        ::send(client, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
        ::close(client);
    }

    int fd_ = -1;
    bool listening_ = false;
    std::thread thread_;
    QByteArray request_;
};

// Points the print system's clients at a path for the test's length.
class ServerSetting {
public:
    explicit ServerSetting(const QString& value)
        : old_(qgetenv("CUPS_SERVER")), had_(qEnvironmentVariableIsSet("CUPS_SERVER")) {
        if (value.isNull())
            qunsetenv("CUPS_SERVER");
        else
            qputenv("CUPS_SERVER", QFile::encodeName(value));
    }
    ~ServerSetting() {
        if (had_)
            qputenv("CUPS_SERVER", old_);
        else
            qunsetenv("CUPS_SERVER");
    }

private:
    QByteArray old_;
    bool had_;
};

class HomeSetting {
public:
    explicit HomeSetting(const QString& home) : old_(qgetenv("HOME")) {
        qputenv("HOME", QFile::encodeName(home));
    }
    ~HomeSetting() { qputenv("HOME", old_); }

private:
    QByteArray old_;
};

} // namespace

class TestQtPrinters : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void serverQueues_data();
    void serverQueues();
    void serverFromClientConf();
    void otherAnswersLeaveItToQt_data();
    void otherAnswersLeaveItToQt();
};

void TestQtPrinters::serverQueues_data() {
    QTest::addColumn<QByteArray>("answer");
    const QStringList queues{QStringLiteral("Бухгалтерия"), QStringLiteral("TARVENA_PDF")};
    QTest::newRow("plain answer") << plainHttp(ippAnswer(0x0000, queues));
    QTest::newRow("chunked answer after Continue") << chunkedHttp(ippAnswer(0x0000, queues));
    QTest::newRow("successful, some attributes ignored") << plainHttp(ippAnswer(0x0001, queues));
}

void TestQtPrinters::serverQueues() {
    QFETCH(QByteArray, answer);
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("cups.sock"));
    StandInServer server(socket, answer);
    QVERIFY(server.listening());
    const ServerSetting setting(socket);

    QCOMPARE(QtPrinters().names(),
             (QStringList{QStringLiteral("Бухгалтерия"), QStringLiteral("TARVENA_PDF")}));

    // Asked: CUPS-Get-Printers, for the names only.
    const QByteArray request = server.request();
    QVERIFY(request.startsWith("POST / HTTP/1.1\r\n"));
    const QByteArray ipp = request.mid(request.indexOf("\r\n\r\n") + 4);
    QCOMPARE(ipp.left(4), QByteArray("\x02\x00\x40\x02", 4));
    QVERIFY(ipp.contains(attribute('\x44', "requested-attributes", "printer-name")));
    QVERIFY(ipp.endsWith('\x03'));
}

void TestQtPrinters::serverFromClientConf() {
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("print.sock"));
    StandInServer server(socket, plainHttp(ippAnswer(0x0000, {QStringLiteral("Склад")})));
    QVERIFY(server.listening());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral(".cups")));
    QFile conf(dir.filePath(QStringLiteral(".cups/client.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("# the office server\nServerName " + QFile::encodeName(socket) + "\n");
    conf.close();
    const ServerSetting setting{QString()};
    const HomeSetting home(dir.path());

    QCOMPARE(QtPrinters().names(), QStringList{QStringLiteral("Склад")});
}

// With no list from the server itself, the answer is Qt's: here the stand-in
// has stopped listening after its one answer, so the print system finds no
// printer either.
void TestQtPrinters::otherAnswersLeaveItToQt_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("no queue") << plainHttp(ippAnswer(0x0406, {}));
    QTest::newRow("empty list") << plainHttp(ippAnswer(0x0000, {}));
    QTest::newRow("IPP error") << plainHttp(ippAnswer(0x0500, {QStringLiteral("Бухгалтерия")}));
    QTest::newRow("HTTP error") << QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    QTest::newRow("cut short") << plainHttp(ippAnswer(0x0000, {QStringLiteral("Бухгалтерия")})).chopped(5);
    QTest::newRow("not HTTP") << QByteArray("hello\r\n\r\n");
    QTest::newRow("nothing") << QByteArray();
}

void TestQtPrinters::otherAnswersLeaveItToQt() {
    QFETCH(QByteArray, answer);
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("cups.sock"));
    StandInServer server(socket, answer);
    QVERIFY(server.listening());
    const ServerSetting setting(socket);

    QCOMPARE(QtPrinters().names(), QStringList());
    QVERIFY(!server.request().isEmpty());
}

QTEST_MAIN(TestQtPrinters)
#include "test_qt_printers.moc"
