#include "ui/qt_printers.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>

#include <optional>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarvena {

namespace {

constexpr int kWaitMs = 3000;               // for the server's answer, all of it
constexpr qsizetype kAnswerLimit = 1 << 20; // a list of names is far smaller

// The CUPS server's socket on this machine, found as the print system's
// clients find it: CUPS_SERVER, else ServerName in the user's and then the
// system's client.conf, else the usual socket. Empty when the server is
// reached by a host name: only the print system's own library asks it then.
QString localServerSocket() {
    QString server = qEnvironmentVariable("CUPS_SERVER").trimmed();
    if (server.isEmpty()) {
        for (const QString& conf : {QDir::homePath() + QStringLiteral("/.cups/client.conf"),
                                    QStringLiteral("/etc/cups/client.conf")}) {
            QFile file(conf);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            while (!file.atEnd() && server.isEmpty()) {
                const QString line = QString::fromUtf8(file.readLine()).trimmed();
                if (line.startsWith(QLatin1String("ServerName"), Qt::CaseInsensitive) && line.size() > 10 &&
                    line.at(10).isSpace())
                    server = line.mid(11).trimmed();
            }
            if (!server.isEmpty())
                break;
        }
    }
    if (server.isEmpty()) {
        for (const QString& usual :
             {QStringLiteral("/run/cups/cups.sock"), QStringLiteral("/var/run/cups/cups.sock")})
            if (QFileInfo::exists(usual))
                return usual;
        return {};
    }
    return server.startsWith(QLatin1Char('/')) ? server : QString();
}

void appendAttribute(QByteArray& ipp, char tag, const QByteArray& name, const QByteArray& value) {
    ipp.append(tag);
    ipp.append(char(name.size() >> 8)).append(char(name.size() & 0xff)).append(name);
    ipp.append(char(value.size() >> 8)).append(char(value.size() & 0xff)).append(value);
}

// CUPS-Get-Printers asking for the queues' names only.
QByteArray printerListRequest() {
    QByteArray ipp;
    ipp.append("\x02\x00", 2);         // IPP 2.0
    ipp.append("\x40\x02", 2);         // CUPS-Get-Printers
    ipp.append("\x00\x00\x00\x01", 4); // request id
    ipp.append('\x01');                // operation attributes
    appendAttribute(ipp, '\x47', "attributes-charset", "utf-8");
    appendAttribute(ipp, '\x48', "attributes-natural-language", "en");
    appendAttribute(ipp, '\x44', "requested-attributes", "printer-name");
    ipp.append('\x03'); // end of attributes
    QByteArray http = "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/ipp\r\n"
                      "Connection: close\r\nContent-Length: " +
                      QByteArray::number(ipp.size()) + "\r\n\r\n";
    return http + ipp;
}

// The whole answer of the server at the socket to the request; nullopt when
// it cannot be reached or does not answer in time.
std::optional<QByteArray> exchange(const QString& socketPath, const QByteArray& request) {
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    if (path.size() >= qsizetype(sizeof(address.sun_path)))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return std::nullopt;
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        sent += n;
    }
    QByteArray answer;
    char buffer[8192];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        const int r = ::poll(&ready, 1, kWaitMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return std::nullopt;
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return answer;
        answer.append(buffer, n);
        if (answer.size() > kAnswerLimit)
            return std::nullopt;
    }
}

// The body of an HTTP answer "200 OK" (plain or chunked); nullopt for anything else.
std::optional<QByteArray> httpBody(QByteArray answer) {
    while (answer.startsWith("HTTP/1.1 100") || answer.startsWith("HTTP/1.0 100")) { // "Continue"
        const qsizetype interim = answer.indexOf("\r\n\r\n");
        if (interim < 0)
            return std::nullopt;
        answer.remove(0, interim + 4);
    }
    const qsizetype end = answer.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = answer.left(end).split('\n');
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    if (status.size() < 2 || !status[0].startsWith("HTTP/1.") || status[1] != "200")
        return std::nullopt;
    bool chunked = false;
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "transfer-encoding" &&
            line.mid(colon + 1).trimmed().toLower().contains("chunked"))
            chunked = true;
    }
    QByteArray body = answer.mid(end + 4);
    if (!chunked)
        return body;
    QByteArray plain;
    qsizetype at = 0;
    for (;;) {
        const qsizetype lineEnd = body.indexOf("\r\n", at);
        if (lineEnd < 0)
            return std::nullopt;
        bool ok = false;
        const qsizetype size = body.mid(at, lineEnd - at).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0 || lineEnd + 2 + size > body.size())
            return std::nullopt;
        if (size == 0)
            return plain;
        plain.append(body.mid(lineEnd + 2, size));
        at = lineEnd + 2 + size + 2;
    }
}

// The printer names of an IPP answer to CUPS-Get-Printers (none: "not found");
// nullopt when the answer is an error or cannot be read.
std::optional<QStringList> printerNames(const QByteArray& ipp) {
    if (ipp.size() < 9)
        return std::nullopt;
    const auto u16 = [&](qsizetype at) { return (int(uchar(ipp[at])) << 8) | int(uchar(ipp[at + 1])); };
    const int status = u16(2);
    if (status == 0x0406) // client-error-not-found: the server has no queue
        return QStringList();
    if (status >= 0x0100)
        return std::nullopt;
    QStringList names;
    qsizetype at = 8;
    QByteArray name;
    while (at < ipp.size()) {
        const uchar tag = uchar(ipp[at++]);
        if (tag == 0x03)
            return names;
        if (tag < 0x10) // the start of an attribute group
            continue;
        if (at + 2 > ipp.size())
            return std::nullopt;
        const int nameLength = u16(at);
        at += 2;
        if (at + nameLength + 2 > ipp.size())
            return std::nullopt;
        if (nameLength > 0)
            name = ipp.mid(at, nameLength);
        at += nameLength;
        const int valueLength = u16(at);
        at += 2;
        if (at + valueLength > ipp.size())
            return std::nullopt;
        if (name == "printer-name" && tag == 0x42 && valueLength > 0) // nameWithoutLanguage
            names << QString::fromUtf8(ipp.mid(at, valueLength));
        at += valueLength;
    }
    return std::nullopt; // cut short
}

} // namespace

std::optional<QStringList> QtPrinters::localServerQueues() {
    const QString socket = localServerSocket();
    if (!socket.isEmpty())
        if (const std::optional<QByteArray> answer = exchange(socket, printerListRequest()))
            if (const std::optional<QByteArray> body = httpBody(*answer))
                if (std::optional<QStringList> queues = printerNames(*body); queues && !queues->isEmpty())
                    return queues;
    return std::nullopt;
}

QStringList QtPrinters::printSupportNames() {
    return QPrinterInfo::availablePrinterNames();
}

QStringList QtPrinters::names() const {
    // The print server itself is asked first: one short exchange over its
    // socket. Qt's print support (libcups with its network and security
    // libraries) is loaded only when that gives no printer.
    return namesFrom(localServerQueues());
}

QStringList QtPrinters::namesFrom(std::optional<QStringList> queues) {
    return queues ? *std::move(queues) : printSupportNames();
}

QString QtPrinters::defaultName() const {
    return QPrinterInfo::defaultPrinterName();
}

} // namespace tarvena
