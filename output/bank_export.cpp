#include "output/bank_export.h"

#include "core/error.h"
#include "core/filling_rules.h"
#include "core/formats.h"
#include "data/browse_cursor.h"
#include "data/record.h"
#include "data/schema_names.h"
#include "data/settings.h"
#include "data/store.h"
#include "output/payment_document.h"
#include "platform/system.h"
#include "ui/command_context.h"
#include "ui/user_port.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryFile>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <vector>

namespace tarvena {

namespace {

const char kCodec[] = "windows-1251";
const QString kCrLf = QStringLiteral("\r\n");
const QString kDocumentKind = QStringLiteral("Платежное поручение");
// A message lists at most this many refused orders, then how many more.
constexpr int kMaxRefusalLines = 20;
// How often a long export tells its progress dialog (which lets the window paint).
constexpr qint64 kProgressEveryMs = 25;

QString fieldOf(const FieldValues& values, QLatin1StringView name) {
    for (const auto& [field, value] : values)
        if (field == name)
            return value;
    return {};
}

// Trimmed; each line break (CR LF, CR, LF and the Unicode separators) and
// each other control character (TAB, BEL and the rest of C0, DEL, C1) one
// blank: the bank's program reads the file line by line, key=value.
QString cleanValue(QString text) {
    // The control characters (category Cc) are U+0000..U+001F and U+007F..U+009F.
    const auto blank = [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == QChar::LineSeparator ||
               u == QChar::ParagraphSeparator;
    };
    if (std::none_of(text.cbegin(), text.cend(), blank))
        return text.trimmed();
    text.replace(kCrLf, QStringLiteral(" "));
    for (QChar& c : text)
        if (blank(c))
            c = QLatin1Char(' ');
    return text.trimmed();
}

// A negative amount has its sign from the whole part, but that is lost when the whole part is 0:
// -50 gives whole 0 and part 50, and the added sign makes it "-0.50". 123405 gives "1234.05", the
// 5 padded to two digits, and -150 gives "-1.50".
QString amountText(qint64 kopecks) {
    const qint64 whole = kopecks / 100;
    const qint64 part = qAbs(kopecks % 100);
    const QString sign = kopecks < 0 && whole == 0 ? QStringLiteral("-") : QString();
    return sign + QString::number(whole) + QLatin1Char('.') +
           QStringLiteral("%1").arg(part, 2, 10, QLatin1Char('0'));
}

// The byte of each character Windows-1251 has (0 for none but U+0000), made
// once from the system's codec: a character is written only when the byte
// reads back as that very character, so no approximate mapping slips through.
class Windows1251 {
public:
    Windows1251() : bytes_(0x10000, 0) {
        QStringDecoder decoder(kCodec);
        if (!decoder.isValid())
            throw Error(QStringLiteral("Кодировка Windows-1251 недоступна в системе."));
        for (int b = 1; b < 256; ++b) {
            const char byte = char(b);
            const QString back = decoder.decode(QByteArrayView(&byte, 1));
            if (!decoder.hasError() && back.size() == 1 && back.at(0) != QChar::ReplacementCharacter)
                bytes_[back.at(0).unicode()] = static_cast<unsigned char>(b);
            decoder.resetState();
        }
    }
    // Appends the text; false (out then holds a part of it) when some
    // character has no place there.
    bool append(QByteArray& out, QStringView text) const {
        const qsizetype at = out.size();
        out.resize(at + text.size());
        char* to = out.data() + at;
        for (const QChar c : text) {
            const unsigned char b = bytes_[c.unicode()];
            if (b == 0 && !c.isNull())
                return false;
            *to++ = char(b);
        }
        return true;
    }

private:
    std::vector<unsigned char> bytes_;
};

// The text in Windows-1251; nullopt when some character has no place there.
const Windows1251& windows1251() {
    static const Windows1251 codec;
    return codec;
}

std::optional<QByteArray> encoded(const QString& text) {
    QByteArray bytes;
    if (!windows1251().append(bytes, text))
        return std::nullopt;
    return bytes;
}

// The section of the order's fields appended to out in Windows-1251; false
// when some character has no place there.
bool appendSection(QByteArray& out, const ExchangeFields& fields) {
    const Windows1251& codec = windows1251();
    static const QString head = QStringLiteral("СекцияДокумент=") + kDocumentKind + kCrLf;
    if (!codec.append(out, head))
        return false;
    for (const auto& [key, value] : fields) {
        if (!codec.append(out, key))
            return false;
        out += '=';
        if (!codec.append(out, value))
            return false;
        out += "\r\n";
    }
    return codec.append(out, QStringLiteral("КонецДокумента") + kCrLf);
}

// The first character of the text that Windows-1251 lacks (a whole surrogate pair).
QString firstUnencodable(const QString& text) {
    // Steps by whole characters, since half of a surrogate pair would fail on its own and show
    // nothing readable in the message. A high surrogate at the very end has no partner and is
    // tested alone.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        if (!encoded(character))
            return character;
        i += length - 1;
    }
    return {};
}

// The line of the message naming the order and what cannot be written.
QString refusalLine(const Record& order, const ExchangeFields& fields) {
    for (const auto& [key, value] : fields) {
        const QString character = firstUnencodable(value);
        if (character.isEmpty())
            continue;
        // A surrogate pair counts as one code point here, and short codes are padded to four
        // digits: 0x142 gives U+0142, 0x1F600 gives U+1F600. The texts go into one arg call, so a
        // "%1" inside the order's data is not taken for a place to fill.
        const uint code = character.toUcs4().value(0);
        return QStringLiteral("- ПЛАТЕЖНОЕ ПОРУЧЕНИЕ N %1 ОТ %2: В ПОЛЕ %3 СИМВОЛ \"%4\" (U+%5)")
            .arg(order.trimmed(db::journal_platej::id_journal), order.trimmed(db::journal_platej::data_plat),
                 key, character, QStringLiteral("%1").arg(code, 4, 16, QLatin1Char('0')).toUpper());
    }
    return QStringLiteral("- ПЛАТЕЖНОЕ ПОРУЧЕНИЕ N %1 ОТ %2")
        .arg(order.trimmed(db::journal_platej::id_journal), order.trimmed(db::journal_platej::data_plat));
}

QString lines(const ExchangeFields& fields) {
    QString text;
    text.reserve(1024);
    for (const auto& [key, value] : fields)
        text += key + QLatin1Char('=') + value + kCrLf;
    return text;
}

namespace j = db::journal_platej;

// The banks of one order and the cities the exchange file names for them.
struct OrderBankRows {
    std::optional<Record> payer;
    std::optional<Record> recipient;
    QString payerCity;
    QString recipientCity;
};

// The side of a bank as a refusal names it, and the columns it is read from.
struct BankSide {
    const char* whose;
    const char* book;
    db::Column address;
    db::Column fullName;
    db::Column bik;
};
constexpr BankSide kPayerSide{"БАНК ПЛАТЕЛЬЩИКА", "БАНКИ НАЛОГОПЛАТЕЛЬЩИКА", db::bank::adress_bank,
                              db::bank::name_bank_p, db::bank::bik_banl};
constexpr BankSide kRecipientSide{"БАНК ПОЛУЧАТЕЛЯ", "БАНКИ ПОЛУЧАТЕЛЯ", db::bank_poluch::adress_bank,
                                  db::bank_poluch::name_bank_p, db::bank_poluch::bik_bank};

// The orders' banks, each row of the books read once and each bank's city
// found once however many orders refer to it; and the lines of the banks
// without a city, each bank named once.
class OrderBanks {
public:
    explicit OrderBanks(const Store& store) : store_(store) {}

    OrderBankRows of(const Record& order) {
        const std::optional<Record> journal = order;
        OrderBankRows banks;
        banks.payer =
            row(payerBanks_, db::bank::id_bank,
                row(accounts_, db::rasschet::id_rasschet, journal, j::id_rasschet), db::rasschet::id_bank);
        banks.recipient =
            row(recipientBanks_, db::bank_poluch::id_bank,
                row(recipients_, db::poluch::id_poluch, journal, j::id_poluch), db::poluch::id_bank);
        banks.payerCity = city(payerCities_, banks.payer, kPayerSide);
        banks.recipientCity = city(recipientCities_, banks.recipient, kRecipientSide);
        return banks;
    }

    // Adds to *lines the banks of the order without a city not named before.
    void noteMissingCities(const OrderBankRows& banks, QStringList* lines) {
        note(banks.payer, banks.payerCity, kPayerSide, lines);
        note(banks.recipient, banks.recipientCity, kRecipientSide, lines);
    }

private:
    using Rows = QHash<qint64, std::optional<Record>>;

    std::optional<Record> row(Rows& rows, const db::Column& key, const std::optional<Record>& from,
                              const db::Column& fromColumn) {
        if (!from)
            return std::nullopt;
        const qint64 value = from->integer(fromColumn);
        auto found = rows.constFind(value);
        if (found == rows.constEnd())
            found = rows.insert(value, store_.find(key.table, key, value));
        return *found;
    }

    static QString city(QHash<qint64, QString>& cities, const std::optional<Record>& bank,
                        const BankSide& side) {
        if (!bank)
            return {};
        auto found = cities.constFind(bank->rowid());
        if (found == cities.constEnd())
            found =
                cities.insert(bank->rowid(), bankCity(bank->text(side.address), bank->text(side.fullName)));
        return *found;
    }

    void note(const std::optional<Record>& bank, const QString& city, const BankSide& side,
              QStringList* lines) {
        if (!bank || !city.isEmpty())
            return;
        const QString key = QString::fromUtf8(side.whose) + QString::number(bank->rowid());
        if (named_.contains(key))
            return;
        named_.insert(key);
        *lines << QStringLiteral("- %1 «%2», БИК %3 (СПРАВОЧНИК «%4»)")
                      .arg(QString::fromUtf8(side.whose), bank->trimmed(side.fullName),
                           bank->trimmed(side.bik), QString::fromUtf8(side.book));
    }

    const Store& store_;
    Rows accounts_, recipients_, payerBanks_, recipientBanks_;
    QHash<qint64, QString> payerCities_, recipientCities_;
    QSet<QString> named_;
};

const QRegularExpression::PatternOptions kWords =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// The kind of a settlement as the exchange file writes it, from the word the
// text uses for it.
QString settlementKind(const QString& word) {
    QString w = word.toLower();
    w.remove(QLatin1Char(' ')).remove(QLatin1Char('.'));
    if (w == QStringLiteral("г") || w == QStringLiteral("город"))
        return QStringLiteral("г.");
    if (w == QStringLiteral("го") || w.startsWith(QStringLiteral("городскойокруг")))
        return QStringLiteral("г.о.");
    if (w == QStringLiteral("пгт") || w == QStringLiteral("рп"))
        return w;
    if (w == QStringLiteral("с") || w == QStringLiteral("село"))
        return QStringLiteral("с.");
    return QStringLiteral("п."); // п, пос, поселок
}

// The name after a kind word: up to where a street, a house or another
// settlement's word begins, without dots at its end.
QString settlementName(const QString& text) {
    static const QRegularExpression next(
        QStringLiteral(R"(\s+(?:г|город|ул|пр|пр-т|пер|пл|ш|наб|б-р|д|дом|стр|корп|мкр)(?:\.|\s|$))"),
        kWords);
    QString name = text;
    const QRegularExpressionMatch cut = next.match(name);
    if (cut.hasMatch())
        name.truncate(cut.capturedStart());
    name = name.trimmed();
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name.trimmed();
}

// A settlement named with its kind before it: "г. Москва", "г Тула",
// "город Нижний Новгород", "г.о. Подольск", "пгт Новый", "с. Ивановское",
// "п. Развилка". "по г. ..." ("УФК по г. Москве") names whose office it is,
// not where the bank stands, and is passed over.
QString markedSettlement(const QString& text) {
    static const QRegularExpression kind(
        QStringLiteral(
            R"((?:^|[\s,.(/])(г\.\s*о|городской\s+округ|го|пгт|рп|город|г|село|с|поселок|посёлок|пос|п)(?:\.\s*|\s+)(?=\p{L}))"),
        kWords);
    static const QRegularExpression byWhom(QStringLiteral(R"((?:^|\s)по$)"), kWords);
    static const QRegularExpression name(QStringLiteral(R"(\p{L}[^,;/()]*)"), kWords);
    qsizetype from = 0;
    for (;;) {
        const QRegularExpressionMatch match = kind.match(text, from);
        if (!match.hasMatch())
            return {};
        from = match.capturedEnd(1);
        if (byWhom.match(text.left(match.capturedStart(1)).trimmed()).hasMatch())
            continue;
        const QRegularExpressionMatch words = name.match(text, match.capturedEnd());
        const QString found = words.hasMatch() ? settlementName(words.captured()) : QString();
        if (!found.isEmpty())
            return settlementKind(match.captured(1)) + QLatin1Char(' ') + found;
    }
}

// An address that names its city without a kind before it: "Москва, ул.
// Неглинная, д. 12", "109012, Москва г, ул. Ильинка", "Санкт-Петербург,
// Невский пр., 1". The first part that is not a postal index, the country or
// a region is the city when it is a name alone (with "г" after it at most);
// a street there means the address names no city.
QString unmarkedCity(const QString& address) {
    static const QRegularExpression index(QStringLiteral(R"(^\d{6}$)"));
    static const QRegularExpression country(QStringLiteral(R"(^(?:россия|рф|российская федерация)$)"),
                                            kWords);
    static const QRegularExpression region(
        QStringLiteral(R"((?:^|[\s.])(?:обл|область|край|респ|республика|округ|ао|р-н|район)(?:\.|\s|$))"),
        kWords);
    static const QRegularExpression cityAfter(QStringLiteral(R"(\s+(?:г|город)\.?$)"), kWords);
    static const QRegularExpression nameAlone(QStringLiteral(R"(^\p{L}+(?:[\s-]+\p{L}+)*$)"), kWords);
    for (QString part : address.split(QRegularExpression(QStringLiteral("[,;]")))) {
        part = part.trimmed();
        if (part.isEmpty() || index.match(part).hasMatch() || country.match(part).hasMatch() ||
            region.match(part).hasMatch())
            continue;
        part.remove(cityAfter);
        return nameAlone.match(part).hasMatch() ? QStringLiteral("г. ") + part : QString();
    }
    return {};
}

} // namespace

QString bankCity(const QString& address, const QString& fullName) {
    const QString cleanAddress = cleanValue(address);
    QString city = markedSettlement(cleanAddress);
    if (city.isEmpty())
        city = markedSettlement(cleanValue(fullName));
    if (city.isEmpty())
        city = unmarkedCity(cleanAddress);
    return city;
}

QStringList banksWithoutCity(const QList<Record>& orders, const Store& store) {
    OrderBanks banks(store);
    QStringList lines;
    for (const Record& order : orders)
        banks.noteMissingCities(banks.of(order), &lines);
    return lines;
}

QString exchangePaymentKind(const QString& bookName) {
    const QString name = cleanValue(bookName).toUpper();
    // Stems and not whole words, so that other endings match too: "электронный" is raised to
    // capitals, begins with ЭЛЕКТРОН and gives "Электронно".
    const std::pair<const char*, const char*> kinds[] = {
        {"ПОЧТ", "Почтой"}, {"ТЕЛЕГРАФ", "Телеграфом"}, {"ЭЛЕКТРОН", "Электронно"}, {"СРОЧН", "Срочно"}};
    for (const auto& [start, word] : kinds)
        if (name.startsWith(QString::fromUtf8(start)))
            return QString::fromUtf8(word);
    return {};
}

namespace {

// The section's fields of the order from its printed form and its banks.
ExchangeFields exchangeFields(const Record& order, const FieldValues& printed, const OrderBankRows& banks) {
    const auto field = [&](const char* name) {
        return cleanValue(fieldOf(printed, QLatin1StringView(name)));
    };

    // The printed payer's name is the taxpayer's full name, a blank and the
    // status abbreviation, each at its column's width: trim both parts.
    QString payerName = fieldOf(printed, QLatin1StringView("Payer_name"));
    const QString suffix = QLatin1Char(' ') + order.text(db::journal_platej::dop_nazv);
    if (payerName.endsWith(suffix))
        payerName = cleanValue(payerName.chopped(suffix.size())) + QLatin1Char(' ') + cleanValue(suffix);

    // The banks' cities are not on the printed form: they come from the books.
    const QString& payerCity = banks.payerCity;
    const QString& recipientCity = banks.recipientCity;

    ExchangeFields fields = {
        {QStringLiteral("Номер"), field("N_plat")},
        {QStringLiteral("Дата"), field("Data_plat")},
        {QStringLiteral("Сумма"), amountText(order.kopecks(db::journal_platej::summa_plat))},
        {QStringLiteral("ПлательщикСчет"), field("N_schet")},
        {QStringLiteral("ПлательщикИНН"), field("Payer_inn")},
        {QStringLiteral("ПлательщикКПП"), field("Payer_kpp")},
        {QStringLiteral("Плательщик"), cleanValue(payerName)},
        {QStringLiteral("Плательщик1"), cleanValue(payerName)},
        {QStringLiteral("ПлательщикРасчСчет"), field("N_schet")},
        {QStringLiteral("ПлательщикБанк1"), field("Payer_bank")},
        {QStringLiteral("ПлательщикБанк2"), payerCity},
        {QStringLiteral("ПлательщикБИК"), field("Bik_bank")},
        {QStringLiteral("ПлательщикКорсчет"), field("Korschet")},
        {QStringLiteral("ПолучательСчет"), field("Schet_poluch")},
        {QStringLiteral("ПолучательИНН"), field("Poluch_inn")},
        {QStringLiteral("ПолучательКПП"), field("Poluch_kpp")},
        {QStringLiteral("Получатель"), field("Poluch_name")},
        {QStringLiteral("Получатель1"), field("Poluch_name")},
        {QStringLiteral("ПолучательРасчСчет"), field("Schet_poluch")},
        {QStringLiteral("ПолучательБанк1"), field("Poluch_bank")},
        {QStringLiteral("ПолучательБанк2"), recipientCity},
        {QStringLiteral("ПолучательБИК"), field("Poluch_bik")},
        {QStringLiteral("ПолучательКорсчет"), field("Poluch_Korschet")},
        {QStringLiteral("ВидПлатежа"), exchangePaymentKind(field("Vidpl"))},
        {QStringLiteral("ВидОплаты"), field("Vid_oper")},
        {QStringLiteral("Очередность"), field("Name_ocher")},
        {QStringLiteral("СтатусСоставителя"), field("Status")},
        {QStringLiteral("ПоказательКБК"), field("KBK")},
        {QStringLiteral("ОКАТО"), field("OKATO")},
        {QStringLiteral("ПоказательОснования"), field("OsnPlat")},
        {QStringLiteral("ПоказательПериода"), field("NalPeriod")},
        {QStringLiteral("ПоказательНомера"), field("Ndocument")},
        {QStringLiteral("ПоказательДаты"), field("DataDocument")},
        {QStringLiteral("ПоказательТипа"), field("VidPlat")},
        {QStringLiteral("НазначениеПлатежа"), field("Nazn_plat")},
    };
    // Field 22, which the printed form has under today's rules only, before the purpose.
    for (const auto& [name, value] : printed)
        if (name == QLatin1String("Kod"))
            fields.insert(fields.size() - 1, {QStringLiteral("Код"), cleanValue(value)});
    return fields;
}

} // namespace

ExchangeFields bankExchangeFields(const Record& order, const Store& store) {
    OrderBanks banks(store);
    return exchangeFields(order, PaymentDocumentFiller(store).fill(order), banks.of(order));
}

namespace {

// The section's lines of one order written straight from the journal's row
// and the books' rows, each book row cleaned and encoded once per export;
// the same bytes as exchangeFields and appendSection give. An order that
// cannot be written this way (a character Windows-1251 lacks, a priority that
// is not one digit) goes the full way, which names what is wrong.
class FastSections {
public:
    explicit FastSections(const Store& store)
        : store_(store), current_(fillingRules(store) == FillingRules::Current) {}

    // A book row's lines, encoded; ok false when some value cannot be.
    struct Lines {
        QByteArray bytes;
        bool ok = true;
    };
    struct Payer { // by the order's account
        QString account;
        Lines accountLine; // ПлательщикСчет
        Lines bankLines;   // ПлательщикРасчСчет .. ПлательщикКорсчет
        bool listed = false;
    };
    struct Taxpayer {
        QString name;
        Lines innLine;
    };

    const Payer* payer(qint64 id) const { return find(payers_, id); }
    const Lines* recipient(qint64 id) const { return find(recipients_, id); }

    // The rows of the order's account and recipient, made from its banks when first met.
    void addBanks(qint64 accountId, qint64 recipientId, const OrderBankRows& banks) {
        if (!payers_.contains(accountId)) {
            const std::optional<Record> account =
                store_.find(db::rasschet::table, db::rasschet::id_rasschet, accountId);
            Payer p;
            p.account = clean(account, db::rasschet::n_schet);
            line(p.accountLine, "ПлательщикСчет", p.account);
            line(p.bankLines, "ПлательщикРасчСчет", p.account);
            line(p.bankLines, "ПлательщикБанк1", clean(banks.payer, db::bank::name_bank_p));
            line(p.bankLines, "ПлательщикБанк2", banks.payerCity);
            line(p.bankLines, "ПлательщикБИК", clean(banks.payer, db::bank::bik_banl));
            line(p.bankLines, "ПлательщикКорсчет", clean(banks.payer, db::bank::korschet));
            payers_.insert(accountId, p);
        }
        if (!recipients_.contains(recipientId)) {
            const std::optional<Record> r =
                store_.find(db::poluch::table, db::poluch::id_poluch, recipientId);
            const QString account = clean(r, db::poluch::schet_poluch);
            const QString name = clean(r, db::poluch::name_p);
            Lines l;
            line(l, "ПолучательСчет", account);
            line(l, "ПолучательИНН", clean(r, db::poluch::inn_poluch));
            line(l, "ПолучательКПП", clean(r, db::poluch::kpp_poluch));
            line(l, "Получатель", name);
            line(l, "Получатель1", name);
            line(l, "ПолучательРасчСчет", account);
            line(l, "ПолучательБанк1", clean(banks.recipient, db::bank_poluch::name_bank_p));
            line(l, "ПолучательБанк2", banks.recipientCity);
            line(l, "ПолучательБИК", clean(banks.recipient, db::bank_poluch::bik_bank));
            line(l, "ПолучательКорсчет", clean(banks.recipient, db::bank_poluch::korschet));
            recipients_.insert(recipientId, l);
        }
    }

    // Appends the order's section to out; false when it has to go the full way.
    bool append(QByteArray& out, const Record& order, Payer& payer, const Lines& recipient) {
        const Names& n = names();
        const Taxpayer& taxpayer = taxpayerOf(order.integer(n.id_taxpayer));
        const Lines& kpp = kppOf(order.integer(n.id_nalog));
        const Lines& kind = bookLine(kinds_, db::vidplat::id_vidplat, order.integer(n.id_vidplat),
                                     "ВидПлатежа", [](const std::optional<Record>& r) {
                                         return exchangePaymentKind(clean(r, db::vidplat::name_vidplat));
                                     });
        const Lines& operation =
            bookLine(operations_, db::vid_oper::id_vid, order.integer(n.id_vid), "ВидОплаты",
                     [](const std::optional<Record>& r) { return clean(r, db::vid_oper::cod_vid_oper); });
        const Lines& priority = priorityOf(order.integer(n.id_ocher));
        if (!payer.accountLine.ok || !payer.bankLines.ok || !recipient.ok || !taxpayer.innLine.ok ||
            !kpp.ok || !kind.ok || !operation.ok || !priority.ok)
            return false;

        const QString status = order.text(n.status);
        const bool noTax = status == QLatin1String("08");
        QString dataDocument = order.trimmed(n.datadocument);
        if (dataDocument.isEmpty())
            dataDocument = kZero();
        const QString payerName =
            cleanValue(taxpayer.name + QLatin1Char(' ') + cleanValue(order.trimmed(n.dop_nazv)));

        const Keys& k = keys();
        out += head();
        bool ok = value(out, k.number, cleanValue(order.trimmed(n.id_journal))) &&
                  value(out, k.date, cleanValue(order.trimmed(n.data_plat))) &&
                  value(out, k.sum, amountText(order.kopecks(n.summa_plat)));
        if (!ok)
            return false;
        out += payer.accountLine.bytes;
        out += taxpayer.innLine.bytes;
        out += kpp.bytes;
        if (!value(out, k.payer, payerName) || !value(out, k.payer1, payerName))
            return false;
        out += payer.bankLines.bytes;
        out += recipient.bytes;
        out += kind.bytes;
        out += operation.bytes;
        out += priority.bytes;
        const QString zero = kZero();
        ok = value(out, k.status, cleanValue(status)) &&
             value(out, k.kbk, cleanValue(order.trimmed(n.kbk))) &&
             value(out, k.okato, cleanValue(order.trimmed(n.okato))) &&
             value(out, k.basis, noTax ? zero : cleanValue(order.trimmed(n.osnplat))) &&
             value(out, k.period, noTax ? zero : cleanValue(order.trimmed(n.nalperiod))) &&
             value(out, k.document, noTax ? zero : cleanValue(order.trimmed(n.ndocument))) &&
             value(out, k.documentDate, noTax ? zero : cleanValue(dataDocument)) &&
             value(out, k.type,
                   current_ ? QString()
                   : noTax  ? zero
                            : cleanValue(order.trimmed(n.vidplat)));
        if (!ok)
            return false;
        if (current_) {
            const QString kod = order.trimmed(n.kod);
            if (!value(out, k.kod, kod.isEmpty() ? zero : cleanValue(kod)))
                return false;
        }
        if (!value(out, k.purpose, cleanValue(order.trimmed(n.nazn_plat))))
            return false;
        out += k.end;
        return true;
    }

    static qint64 accountId(const Record& order) { return order.integer(names().id_rasschet); }
    static qint64 recipientId(const Record& order) { return order.integer(names().id_poluch); }
    Payer& payerAt(qint64 id) { return payers_[id]; }

private:
    // The journal's columns by name, made once (a name converted per read costs more than the read).
    struct Names {
        QString id_journal = j::id_journal, data_plat = j::data_plat, summa_plat = j::summa_plat,
                dop_nazv = j::dop_nazv, status = j::status, kbk = j::kbk, okato = j::okato,
                osnplat = j::osnplat, nalperiod = j::nalperiod, ndocument = j::ndocument,
                datadocument = j::datadocument, vidplat = j::vidplat, nazn_plat = j::nazn_plat, kod = j::kod,
                id_taxpayer = j::id_taxpayer, id_nalog = j::id_nalog, id_vidplat = j::id_vidplat,
                id_vid = j::id_vid, id_ocher = j::id_ocher, id_rasschet = j::id_rasschet,
                id_poluch = j::id_poluch;
    };
    static const Names& names() {
        static const Names n;
        return n;
    }
    // The keys of the lines each order writes, encoded once with their "=".
    struct Keys {
        QByteArray number = key("Номер");
        QByteArray date = key("Дата");
        QByteArray sum = key("Сумма");
        QByteArray payer = key("Плательщик");
        QByteArray payer1 = key("Плательщик1");
        QByteArray status = key("СтатусСоставителя");
        QByteArray kbk = key("ПоказательКБК");
        QByteArray okato = key("ОКАТО");
        QByteArray basis = key("ПоказательОснования");
        QByteArray period = key("ПоказательПериода");
        QByteArray document = key("ПоказательНомера");
        QByteArray documentDate = key("ПоказательДаты");
        QByteArray type = key("ПоказательТипа");
        QByteArray kod = key("Код");
        QByteArray purpose = key("НазначениеПлатежа");
        QByteArray end = *encoded(QStringLiteral("КонецДокумента") + kCrLf);
        static QByteArray key(const char* name) {
            return *encoded(QString::fromUtf8(name) + QLatin1Char('='));
        }
    };
    static const Keys& keys() {
        static const Keys k;
        return k;
    }
    static const QString& kZero() {
        static const QString zero = QStringLiteral("0");
        return zero;
    }
    static const QByteArray& head() {
        static const QByteArray bytes = *encoded(QStringLiteral("СекцияДокумент=") + kDocumentKind + kCrLf);
        return bytes;
    }

    static QString clean(const std::optional<Record>& record, const db::Column& column) {
        return record ? cleanValue(record->text(column)) : QString();
    }
    // The encoded key (with its "=") and the value and the line end
    // appended; false when the value cannot be encoded.
    static bool value(QByteArray& out, const QByteArray& key, const QString& text) {
        out += key;
        if (!windows1251().append(out, text))
            return false;
        out += "\r\n";
        return true;
    }
    static void line(Lines& lines, const char* key, const QString& text) {
        lines.ok = lines.ok && value(lines.bytes, Keys::key(key), text);
    }

    template <typename T> static const T* find(const QHash<qint64, T>& rows, qint64 id) {
        const auto it = rows.constFind(id);
        return it == rows.constEnd() ? nullptr : &it.value();
    }

    const Taxpayer& taxpayerOf(qint64 id) {
        auto it = taxpayers_.find(id);
        if (it == taxpayers_.end()) {
            const std::optional<Record> r = store_.find(db::taxpayer::table, db::taxpayer::id_taxpayer, id);
            Taxpayer t;
            t.name = clean(r, db::taxpayer::name_p);
            line(t.innLine, "ПлательщикИНН", clean(r, db::taxpayer::inn));
            it = taxpayers_.insert(id, t);
        }
        return it.value();
    }
    // The payer's KPP from the tax, "0" when it has none.
    const Lines& kppOf(qint64 id) {
        auto it = kpps_.find(id);
        if (it == kpps_.end()) {
            const std::optional<Record> r = store_.find(db::nalog::table, db::nalog::id_nalog, id);
            const QString kpp = clean(r, db::nalog::kpp);
            Lines l;
            line(l, "ПлательщикКПП", kpp.isEmpty() ? kZero() : kpp);
            it = kpps_.insert(id, l);
        }
        return it.value();
    }
    template <typename Make>
    const Lines& bookLine(QHash<qint64, Lines>& rows, const db::Column& key, qint64 id, const char* name,
                          Make make) {
        auto it = rows.find(id);
        if (it == rows.end()) {
            Lines l;
            line(l, name, make(store_.find(key.table, key, id)));
            it = rows.insert(id, l);
        }
        return it.value();
    }
    // The priority's one digit; not ok for a code of another shape (the full
    // way refuses the order, naming it).
    const Lines& priorityOf(qint64 id) {
        auto it = priorities_.find(id);
        if (it == priorities_.end()) {
            const std::optional<Record> r = store_.find(db::ocher_pl::table, db::ocher_pl::id_ocher, id);
            Lines l;
            if (!r) {
                line(l, "Очередность", QString());
            } else if (const std::optional<QString> digit =
                           priorityDigit(r->trimmed(db::ocher_pl::cod_ocher_pl))) {
                line(l, "Очередность", *digit);
            } else {
                l.ok = false;
            }
            it = priorities_.insert(id, l);
        }
        return it.value();
    }

    const Store& store_;
    const bool current_;
    QHash<qint64, Payer> payers_;
    QHash<qint64, Lines> recipients_;
    QHash<qint64, Taxpayer> taxpayers_;
    QHash<qint64, Lines> kpps_;
    QHash<qint64, Lines> kinds_;
    QHash<qint64, Lines> operations_;
    QHash<qint64, Lines> priorities_;
};

} // namespace

struct BankExchangeWriter::Impl {
    Impl(const Store& store, QIODevice& sections)
        : filler(store), banks(store), fast(store), sections(sections) {}
    PaymentDocumentFiller filler;
    OrderBanks banks;
    FastSections fast;
    QIODevice& sections;
    QStringList cityLines;
    QStringList refusals;
    int refused = 0;
    int written = 0;
    QDate first, last;
    QStringList accounts;
    QSet<QString> seenAccounts;
    QByteArray section; // the order's section, its room kept from one order to the next

    // The order's section the full way: its printed form's fields; false
    // (the order refused and named) when a character cannot be encoded.
    bool fullSection(const Record& order) {
        const OrderBankRows rows = banks.of(order);
        const ExchangeFields fields = exchangeFields(order, filler.fill(order), rows);
        section.clear();
        if (appendSection(section, fields))
            return true;
        if (++refused <= kMaxRefusalLines)
            refusals << refusalLine(order, fields);
        return false;
    }
    void noteAccount(const QString& account) {
        if (!account.isEmpty() && !seenAccounts.contains(account)) {
            seenAccounts.insert(account);
            accounts << account;
        }
    }
};

BankExchangeWriter::BankExchangeWriter(const Store& store, QIODevice& sections)
    : d(std::make_unique<Impl>(store, sections)) {}

BankExchangeWriter::~BankExchangeWriter() = default;

void BankExchangeWriter::add(const Record& order) {
    // The banks of an account or a recipient first met are looked at for their
    // cities (each bank without one is named once).
    const qint64 accountId = FastSections::accountId(order);
    const qint64 recipientId = FastSections::recipientId(order);
    if (!d->fast.payer(accountId) || !d->fast.recipient(recipientId)) {
        const OrderBankRows banks = d->banks.of(order);
        d->banks.noteMissingCities(banks, &d->cityLines);
        d->fast.addBanks(accountId, recipientId, banks);
    }
    if (!d->cityLines.isEmpty())
        return; // nothing will be written: only the banks are told
    FastSections::Payer& payer = d->fast.payerAt(accountId);
    QByteArray& bytes = d->section;
    bytes.clear();
    bool full = false;
    if (!d->fast.append(bytes, order, payer, *d->fast.recipient(recipientId))) {
        full = true;
        if (!d->fullSection(order))
            return;
    }
    if (d->refused > 0)
        return; // nothing will be written: only look for further refusals
    if (d->sections.write(bytes) != bytes.size())
        throw Error(
            QStringLiteral("Не удалось записать временный файл выгрузки в банк: ошибка записи на диск "
                           "(возможно, на нем нет места)."));
    ++d->written;

    const QDate date = order.date(j::data_plat);
    if (date.isValid()) {
        if (!d->first.isValid() || date < d->first)
            d->first = date;
        if (!d->last.isValid() || date > d->last)
            d->last = date;
    }
    if (full) {
        d->noteAccount(payer.account);
    } else if (!payer.listed) {
        payer.listed = true;
        d->noteAccount(payer.account);
    }
}

QStringList BankExchangeWriter::banksWithoutCity() const {
    return d->cityLines;
}

QStringList BankExchangeWriter::refusals() const {
    QStringList lines = d->refusals;
    if (d->refused > kMaxRefusalLines)
        lines << QStringLiteral("- И ЕЩЕ %1").arg(d->refused - kMaxRefusalLines);
    return lines;
}

bool BankExchangeWriter::refused() const {
    return !d->cityLines.isEmpty() || d->refused > 0;
}

int BankExchangeWriter::written() const {
    return d->written;
}

bool BankExchangeWriter::finish(QIODevice& out, QDate created, QTime createdAt,
                                const std::function<bool()>& keepGoing) {
    // Orders without a date leave the period to the day of creation.
    QDate first = d->first, last = d->last;
    if (!first.isValid())
        first = last = created;
    const QString format = QStringLiteral("dd.MM.yyyy");
    ExchangeFields header{
        {QStringLiteral("ВерсияФормата"), QStringLiteral("1.03")},
        {QStringLiteral("Кодировка"), QStringLiteral("Windows")},
        {QStringLiteral("Отправитель"), QStringLiteral("ТАРВЕНА")},
        {QStringLiteral("ДатаСоздания"), created.toString(format)},
        {QStringLiteral("ВремяСоздания"), createdAt.toString(QStringLiteral("HH:mm:ss"))},
        {QStringLiteral("ДатаНачала"), first.toString(format)},
        {QStringLiteral("ДатаКонца"), last.toString(format)},
    };
    for (const QString& account : d->accounts)
        header.append({QStringLiteral("РасчСчет"), account});
    header.append({QStringLiteral("Документ"), kDocumentKind});

    const std::optional<QByteArray> head =
        encoded(QStringLiteral("1CClientBankExchange") + kCrLf + lines(header));
    const std::optional<QByteArray> tail = encoded(QStringLiteral("КонецФайла") + kCrLf);
    if (!head || !tail)
        throw Error(QStringLiteral("Заголовок файла обмена не записывается в кодировке Windows-1251."));
    if (out.write(*head) != head->size() || !d->sections.seek(0))
        return false;
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (;;) {
        if (keepGoing && !keepGoing())
            return false;
        const qint64 read = d->sections.read(piece.data(), piece.size());
        if (read < 0)
            return false;
        if (read == 0)
            break;
        if (out.write(piece.constData(), read) != read)
            return false;
    }
    return out.write(*tail) == tail->size();
}

BankExchange buildBankExchange(const QList<Record>& orders, const Store& store, QDate created,
                               QTime createdAt) {
    BankExchange result;
    QBuffer sections;
    sections.open(QIODevice::ReadWrite);
    BankExchangeWriter writer(store, sections);
    for (const Record& order : orders)
        writer.add(order);
    result.banksWithoutCity = writer.banksWithoutCity();
    if (!result.banksWithoutCity.isEmpty())
        return result;
    result.refusals = writer.refusals();
    if (!result.refusals.isEmpty())
        return result;
    QBuffer out(&result.content);
    out.open(QIODevice::WriteOnly);
    writer.finish(out, created, createdAt);
    return result;
}

std::unique_ptr<QTemporaryFile> exchangeSectionsFile(const QString& target) {
    auto file = std::make_unique<QTemporaryFile>(target + QStringLiteral(".XXXXXX.sections"));
    if (!file->open())
        throw Error(QStringLiteral("Не удалось записать файл %1: временный файл рядом с ним не создается.")
                        .arg(QDir::toNativeSeparators(target)));
    return file;
}

namespace {

// Tells of the banks whose city is not found; true when there are any.
bool refusedForCities(UserPort& port, const QStringList& banks) {
    if (banks.isEmpty())
        return false;
    port.message(QStringLiteral("ВЫГРУЗКА В БАНК НЕВОЗМОЖНА: НЕ НАЙДЕН ГОРОД БАНКА, А БАНК НЕ ПРИМЕТ ФАЙЛ С "
                                "ПУСТЫМ ГОРОДОМ\n") +
                     banks.join(QLatin1Char('\n')) +
                     QStringLiteral("\nУКАЖИТЕ ГОРОД В АДРЕСЕ БАНКА В ЕГО СПРАВОЧНИКЕ (НАПРИМЕР: «109012, г. "
                                    "Москва, ул. Ильинка, 9»). ФАЙЛ НЕ ЗАПИСАН."),
                 MsgIcon::Warning, MsgButton::Yes, MsgButton::Yes);
    return true;
}

} // namespace

void exportToBank(CommandContext& ctx, const std::function<QTime()>& timeOfDay) {
    const BrowseCursor& journal = ctx.cursors.journal();
    const int count = journal.isOpen() ? journal.count() : 0;
    if (count == 0) {
        ctx.port.message(QStringLiteral("НЕТ ПЛАТЕЖНЫХ ПОРУЧЕНИЙ ДЛЯ ВЫГРУЗКИ В БАНК"), MsgIcon::Warning,
                         MsgButton::Yes, MsgButton::Yes);
        return;
    }

    SaveDialogOptions options;
    options.caption = QStringLiteral("Выгрузка в банк");
    options.defaultSuffix = QStringLiteral("txt");
    options.fileName = QString::fromLatin1(kBankExchangeFileName);
    options.filter = QStringLiteral("Файлы обмена с банком (*.txt);;Все файлы (*)");
    const std::optional<QString> path = ctx.port.saveDialog(options);
    if (!path || path->isEmpty())
        return;

    // Written to a temporary file beside the target and renamed over it only
    // when complete: a refusal, a stop or a failure leaves any earlier file
    // as it was, and nothing new in the folder.
    QSaveFile file(*path);
    const auto writeFailed = [&] {
        const QString reason = file.error() == QFileDevice::OpenError
                                   ? QStringLiteral("файл не открывается для записи")
                                   : QStringLiteral("ошибка записи на диск (возможно, на нем нет места)");
        file.cancelWriting();
        return Error(QStringLiteral("Не удалось записать файл %1: %2. Прежний файл, если он был, не изменен.")
                         .arg(QDir::toNativeSeparators(*path), reason));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw writeFailed();
    std::unique_ptr<QTemporaryFile> sections = exchangeSectionsFile(*path);
    BankExchangeWriter writer(ctx.store, *sections);

    // The rows are read by position, so the journal cursor does not move; the
    // dialog is told often enough for the window to keep painting.
    bool stopped = false;
    bool written = false;
    bool committed = false;
    {
        ProgressOptions progressOptions;
        progressOptions.title = QStringLiteral("Выгрузка в банк");
        progressOptions.text =
            QStringLiteral("Выгрузка платежных поручений в файл %1").arg(QDir::toNativeSeparators(*path));
        progressOptions.stopCaption = QStringLiteral("Остановить");
        progressOptions.total = count;
        const std::unique_ptr<Progress> progress = ctx.port.progressDialog(progressOptions);
        QElapsedTimer sinceTold;
        const auto tell = [&](int done, const QString& text) {
            sinceTold.start();
            return progress->advance(done, text);
        };
        for (int row = 0; row < count && !stopped; ++row) {
            if (row == 0 || sinceTold.elapsed() >= kProgressEveryMs)
                stopped = !tell(row, QStringLiteral("Платежное поручение %1 из %2").arg(row + 1).arg(count));
            if (!stopped)
                writer.add(journal.recordAt(row));
        }
        if (!stopped && !writer.refused()) {
            written =
                writer.finish(file, ctx.clock.today(), timeOfDay ? timeOfDay() : QTime::currentTime(), [&] {
                    if (sinceTold.elapsed() >= kProgressEveryMs &&
                        !tell(count, QStringLiteral("Запись файла %1").arg(QDir::toNativeSeparators(*path))))
                        stopped = true;
                    return !stopped;
                });
            // The file flushed to the disk and the sections' blocks given back
            // take about a second a gigabyte: on a thread of their own, while the
            // dialog keeps the window painting (a stop comes too late now).
            if (written) {
                std::future<bool> done = std::async(std::launch::async, [&] {
                    sections.reset();
                    return file.commit();
                });
                while (done.wait_for(std::chrono::milliseconds(kProgressEveryMs)) !=
                       std::future_status::ready)
                    progress->advance(
                        count,
                        QStringLiteral("Запись файла %1 на диск").arg(QDir::toNativeSeparators(*path)));
                committed = done.get();
            }
        }
    }
    if (stopped) {
        file.cancelWriting();
        ctx.port.message(QStringLiteral("Выгрузка в банк остановлена. Файл не записан."),
                         MsgIcon::Information, MsgButton::Ok, MsgButton::Ok);
        return;
    }
    if (refusedForCities(ctx.port, writer.banksWithoutCity()))
        return;
    const QStringList refusals = writer.refusals();
    if (!refusals.isEmpty()) {
        ctx.port.message(QStringLiteral("ВЫГРУЗКА В БАНК НЕВОЗМОЖНА: В ДАННЫХ ПЛАТЕЖНЫХ ПОРУЧЕНИЙ ЕСТЬ "
                                        "СИМВОЛЫ, КОТОРЫХ НЕТ В КОДИРОВКЕ WINDOWS-1251\n") +
                             refusals.join(QLatin1Char('\n')) + QStringLiteral("\nФАЙЛ НЕ ЗАПИСАН."),
                         MsgIcon::Warning, MsgButton::Yes, MsgButton::Yes);
        return;
    }
    if (!committed)
        throw writeFailed();
    ctx.port.message(QStringLiteral("Выгружено в банк платежных поручений: %1.\nФайл: %2")
                         .arg(writer.written())
                         .arg(QDir::toNativeSeparators(*path)),
                     MsgIcon::Information, MsgButton::Ok, MsgButton::Ok);
}

} // namespace tarvena
