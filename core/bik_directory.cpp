#include "core/bik_directory.h"

#include "core/error.h"

#include <QIODevice>
#include <QXmlStreamReader>

namespace tarvena {

namespace {

const QLatin1StringView kNamespace("urn:cbr-ru:ed:v2.0");

bool nineDigits(QStringView text) {
    if (text.size() != 9)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

[[noreturn]] void refuse(const QXmlStreamReader& xml, const QString& what, const QString& detail = {}) {
    throw Error(QStringLiteral("Файл не является справочником БИК или поврежден: %1 (строка %2).")
                    .arg(what)
                    .arg(xml.lineNumber()),
                detail);
}

// An ISO date attribute; absent = invalid date, malformed = refused.
QDate dateOf(const QXmlStreamReader& xml, const QXmlStreamAttributes& attributes, QLatin1StringView name) {
    const QStringView text = attributes.value(name);
    if (text.isEmpty())
        return {};
    const QDate date = QDate::fromString(text.toString(), Qt::ISODate);
    if (!date.isValid())
        refuse(xml, QStringLiteral("%1 «%2» не является датой").arg(name, text.toString()));
    return date;
}

QString textOf(const QXmlStreamAttributes& attributes, QLatin1StringView name) {
    return attributes.value(name).toString().simplified();
}

// The account an order names for the participant, by its kind: the
// correspondent account first, else the single treasury account.
int accountRank(QStringView kind) {
    if (kind == u"CRSA")
        return 2;
    if (kind == u"TRSA")
        return 1;
    return 0;
}

} // namespace

QString BikEntry::city() const {
    if (place.isEmpty())
        return {};
    if (placeType.isEmpty())
        return place;
    return placeType + (placeType.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ")) +
           place;
}

QString BikEntry::fullName() const {
    const QString where = city();
    return where.isEmpty() ? name : name + QLatin1Char(' ') + where;
}

BikDirectoryDate readBikDirectory(QIODevice& device, const std::function<void(const BikEntry&)>& take) {
    QXmlStreamReader xml(&device);
    BikDirectoryDate date;
    bool rootSeen = false;
    BikEntry entry;
    bool inEntry = false;
    int entryRank = 0;
    qint64 entries = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            const QXmlStreamAttributes attributes = xml.attributes();
            if (!rootSeen) {
                if (name != u"ED807" || xml.namespaceUri() != kNamespace)
                    refuse(xml,
                           QStringLiteral("корневой элемент не ED807 пространства имен %1").arg(kNamespace));
                rootSeen = true;
                date.edDate = dateOf(xml, attributes, QLatin1StringView("EDDate"));
                date.businessDay = dateOf(xml, attributes, QLatin1StringView("BusinessDay"));
                continue;
            }
            if (xml.namespaceUri() != kNamespace)
                continue;
            if (name == u"BICDirectoryEntry") {
                entry = BikEntry{};
                entry.bik = attributes.value(QLatin1StringView("BIC")).toString();
                if (!nineDigits(entry.bik))
                    refuse(xml, QStringLiteral("БИК «%1» не из 9 цифр").arg(entry.bik));
                inEntry = true;
                entryRank = 0;
            } else if (inEntry && name == u"ParticipantInfo") {
                entry.name = textOf(attributes, QLatin1StringView("NameP"));
                entry.placeType = textOf(attributes, QLatin1StringView("Tnp"));
                entry.place = textOf(attributes, QLatin1StringView("Nnp"));
                entry.postIndex = textOf(attributes, QLatin1StringView("Ind"));
                entry.address = textOf(attributes, QLatin1StringView("Adr"));
                entry.region = textOf(attributes, QLatin1StringView("Rgn"));
                entry.participantType = textOf(attributes, QLatin1StringView("PtType"));
                entry.dateIn = dateOf(xml, attributes, QLatin1StringView("DateIn"));
                entry.dateOut = dateOf(xml, attributes, QLatin1StringView("DateOut"));
                entry.status = textOf(attributes, QLatin1StringView("ParticipantStatus"));
            } else if (inEntry && name == u"Accounts") {
                const QDate closedOn = dateOf(xml, attributes, QLatin1StringView("DateOut"));
                const int rank = accountRank(attributes.value(QLatin1StringView("RegulationAccountType")));
                if (rank > entryRank && !closedOn.isValid() &&
                    attributes.value(QLatin1StringView("AccountStatus")) != u"ACDL") {
                    entry.account = textOf(attributes, QLatin1StringView("Account"));
                    entryRank = rank;
                }
            }
        } else if (token == QXmlStreamReader::EndElement && inEntry && xml.name() == u"BICDirectoryEntry") {
            if (entry.name.isEmpty())
                refuse(xml,
                       QStringLiteral("у БИК %1 нет наименования (ParticipantInfo NameP)").arg(entry.bik));
            inEntry = false;
            ++entries;
            take(entry);
        }
    }
    if (xml.hasError()) {
        if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            refuse(xml,
                   rootSeen ? QStringLiteral("файл оборван") : QStringLiteral("в файле нет элемента ED807"));
        refuse(xml, QStringLiteral("нарушена разметка XML"), xml.errorString());
    }
    if (!rootSeen)
        refuse(xml, QStringLiteral("в файле нет элемента ED807"));
    if (entries == 0)
        refuse(xml, QStringLiteral("в справочнике нет ни одного БИК"));
    return date;
}

} // namespace tarvena
