#include "core/bank_statement.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

namespace tarvena {

namespace {

const QString kFirstLine = QStringLiteral("1CClientBankExchange");
const QString kEncodingKey = QStringLiteral("Кодировка");
const QString kAccountStart = QStringLiteral("СекцияРасчСчет");
const QString kAccountEnd = QStringLiteral("КонецРасчСчет");
const QString kDocumentStart = QStringLiteral("СекцияДокумент");
const QString kDocumentEnd = QStringLiteral("КонецДокумента");
const QString kFileEnd = QStringLiteral("КонецФайла");

// The document keys of the format: the requisites of the order and the
// statement's own (the debit and credit dates, the bank's receipt).
const QSet<QString>& documentKeys() {
    static const QSet<QString> keys = [] {
        QSet<QString> k;
        for (const char* key : {"Номер",
                                "Дата",
                                "Сумма",
                                "КвитанцияДата",
                                "КвитанцияВремя",
                                "КвитанцияСодержание",
                                "ПлательщикСчет",
                                "ДатаСписано",
                                "Плательщик",
                                "ПлательщикИНН",
                                "ПлательщикКПП",
                                "Плательщик1",
                                "Плательщик2",
                                "Плательщик3",
                                "Плательщик4",
                                "ПлательщикРасчСчет",
                                "ПлательщикБанк1",
                                "ПлательщикБанк2",
                                "ПлательщикБИК",
                                "ПлательщикКорсчет",
                                "ПолучательСчет",
                                "ДатаПоступило",
                                "Получатель",
                                "ПолучательИНН",
                                "ПолучательКПП",
                                "Получатель1",
                                "Получатель2",
                                "Получатель3",
                                "Получатель4",
                                "ПолучательРасчСчет",
                                "ПолучательБанк1",
                                "ПолучательБанк2",
                                "ПолучательБИК",
                                "ПолучательКорсчет",
                                "ВидПлатежа",
                                "ВидОплаты",
                                "Код",
                                "СтатусСоставителя",
                                "ПоказательКБК",
                                "ОКАТО",
                                "ПоказательОснования",
                                "ПоказательПериода",
                                "ПоказательНомера",
                                "ПоказательДаты",
                                "ПоказательТипа",
                                "Очередность",
                                "СрокАкцепта",
                                "ВидАккредитива",
                                "СрокПлатежа",
                                "УсловиеОплаты1",
                                "УсловиеОплаты2",
                                "УсловиеОплаты3",
                                "ПлатежПоПредст",
                                "ДополнУсловия",
                                "НомерСчетаПоставщика",
                                "ДатаОтсылкиДок",
                                "НазначениеПлатежа",
                                "НазначениеПлатежа1",
                                "НазначениеПлатежа2",
                                "НазначениеПлатежа3",
                                "НазначениеПлатежа4",
                                "НазначениеПлатежа5",
                                "НазначениеПлатежа6",
                                "КодНазПлатежа"})
            k.insert(QString::fromUtf8(key));
        return k;
    }();
    return keys;
}

QString valueOf(const StatementFields& fields, const QString& key) {
    for (const auto& [k, v] : fields)
        if (k == key)
            return v.trimmed();
    return {};
}

// The file's lines as read in the encoding: CR LF or LF, a CR at the end of a line dropped.
QStringList decodedLines(const QByteArray& bytes, const char* codec) {
    QStringDecoder decoder(codec);
    if (!decoder.isValid())
        return {};
    QStringList lines = QString(decoder.decode(bytes)).split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

// The value of the header's Кодировка as the lines read it; empty when none.
QString encodingOf(const QStringList& lines) {
    for (const QString& line : lines) {
        if (line.startsWith(kDocumentStart) || line.startsWith(kAccountStart))
            break;
        if (line.startsWith(kEncodingKey + QLatin1Char('=')))
            return line.mid(kEncodingKey.size() + 1).trimmed();
    }
    return {};
}

} // namespace

bool isKnownDocumentKey(const QString& key) {
    return documentKeys().contains(key);
}

std::optional<qint64> statementAmount(const QString& text) {
    static const QRegularExpression amount(QStringLiteral(R"(^(\d{1,15})(?:[.,](\d{1,2}))?$)"));
    const QRegularExpressionMatch m = amount.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QString part = m.captured(2).leftJustified(2, QLatin1Char('0'));
    return m.captured(1).toLongLong() * 100 + part.toLongLong();
}

QDate statementDate(const QString& text) {
    static const QRegularExpression shape(QStringLiteral(R"(^\d{2}\.\d{2}\.\d{4}$)"));
    const QString t = text.trimmed();
    return shape.match(t).hasMatch() ? QDate::fromString(t, QStringLiteral("dd.MM.yyyy")) : QDate();
}

QString StatementDocument::value(const QString& key) const {
    return valueOf(fields, key);
}

std::optional<BankStatement> readBankStatement(const QByteArray& bytes, QString* error) {
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    // The key Кодировка is itself in the file's encoding: looked for in both.
    QStringList lines = decodedLines(bytes, "windows-1251");
    if (lines.isEmpty())
        return fail(QStringLiteral("Кодировка Windows-1251 недоступна в системе."));
    QString encoding = encodingOf(lines);
    if (encoding.isEmpty())
        encoding = encodingOf(decodedLines(bytes, "IBM866"));
    if (encoding.isEmpty())
        encoding = QStringLiteral("Windows"); // the format's default
    if (encoding.compare(QLatin1String("DOS"), Qt::CaseInsensitive) == 0) {
        lines = decodedLines(bytes, "IBM866");
        if (lines.isEmpty())
            return fail(QStringLiteral("Кодировка DOS (866) недоступна в системе."));
    } else if (encoding.compare(QLatin1String("Windows"), Qt::CaseInsensitive) != 0) {
        return fail(QStringLiteral("Файл в кодировке «%1»: читаются кодировки Windows и DOS.").arg(encoding));
    }
    const QString first = lines.value(0).startsWith(QChar(0xFEFF)) ? lines.value(0).mid(1) : lines.value(0);
    if (first.trimmed() != kFirstLine)
        return fail(
            QStringLiteral("Это не файл обмена с банком: его первая строка не «%1».").arg(kFirstLine));

    BankStatement statement;
    statement.encoding = encoding;
    enum class In { Header, Account, Document, End } in = In::Header;
    StatementDocument document;
    StatementFields account;
    int accountLine = 0;
    QSet<QString> unknown;

    const auto damaged = [&](int line, const QString& what) {
        statement.damaged << QStringLiteral("строка %1: %2").arg(line).arg(what);
    };
    const auto amountOf = [&](const StatementFields& fields, const char* key, int line) {
        const QString text = valueOf(fields, QString::fromUtf8(key));
        if (text.isEmpty())
            return std::optional<qint64>();
        const std::optional<qint64> amount = statementAmount(text);
        if (!amount)
            damaged(line, QStringLiteral("%1 «%2» не является суммой").arg(QString::fromUtf8(key), text));
        return amount;
    };
    const auto closeAccount = [&] {
        StatementAccount a;
        a.line = accountLine;
        a.account = valueOf(account, QStringLiteral("РасчСчет"));
        a.from = statementDate(valueOf(account, QStringLiteral("ДатаНачала")));
        a.to = statementDate(valueOf(account, QStringLiteral("ДатаКонца")));
        a.opening = amountOf(account, "НачальныйОстаток", accountLine);
        a.received = amountOf(account, "ВсегоПоступило", accountLine);
        a.debited = amountOf(account, "ВсегоСписано", accountLine);
        a.closing = amountOf(account, "КонечныйОстаток", accountLine);
        if (!a.from.isValid() || !a.to.isValid())
            damaged(accountLine,
                    QStringLiteral("у раздела счета %1 нет периода (ДатаНачала, ДатаКонца)").arg(a.account));
        statement.accounts << a;
        account.clear();
    };
    // A document is taken when its amount and dates read; else it is told as damaged.
    const auto closeDocument = [&] {
        const int before = statement.damaged.size();
        const QString sum = document.value(QStringLiteral("Сумма"));
        if (!statementAmount(sum))
            damaged(document.line, QStringLiteral("сумма «%1» документа N %2 не является суммой")
                                       .arg(sum, document.value(QStringLiteral("Номер"))));
        for (const char* key : {"Дата", "ДатаСписано", "ДатаПоступило"}) {
            const QString text = document.value(QString::fromUtf8(key));
            if ((!text.isEmpty() || !qstrcmp(key, "Дата")) && !statementDate(text).isValid())
                damaged(document.line,
                        QStringLiteral("%1 «%2» документа N %3 не является датой")
                            .arg(QString::fromUtf8(key), text, document.value(QStringLiteral("Номер"))));
        }
        if (statement.damaged.size() == before)
            statement.documents << document;
        document = {};
    };
    const auto unclosedDocument = [&](int line) {
        damaged(document.line, QStringLiteral("документ N %1 без строки «%2» (до строки %3): не загружен")
                                   .arg(document.value(QStringLiteral("Номер")), kDocumentEnd)
                                   .arg(line));
        document = {};
    };

    for (int i = 1; i < lines.size(); ++i) {
        const int lineNumber = i + 1;
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || in == In::End)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? line : line.left(eq).trimmed();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();

        // A section's start or the file's end ends what was open, told as damaged.
        const bool starts = key == kAccountStart || key == kDocumentStart || key == kFileEnd;
        if (starts && in == In::Document)
            unclosedDocument(lineNumber);
        if (starts && in == In::Account) {
            damaged(accountLine, QStringLiteral("раздел счета без строки «%1»").arg(kAccountEnd));
            closeAccount();
        }
        if (starts)
            in = In::Header;

        if (key == kFileEnd) {
            in = In::End;
        } else if (key == kAccountStart) {
            in = In::Account;
            accountLine = lineNumber;
        } else if (key == kDocumentStart) {
            in = In::Document;
            document.kind = value;
            document.line = lineNumber;
        } else if (key == kAccountEnd || key == kDocumentEnd) {
            if (in == In::Account && key == kAccountEnd)
                closeAccount();
            else if (in == In::Document && key == kDocumentEnd)
                closeDocument();
            else
                damaged(lineNumber, QStringLiteral("строка «%1» вне своего раздела").arg(key));
            in = In::Header;
        } else if (eq < 0) {
            damaged(lineNumber, QStringLiteral("строка «%1» не вида «ключ=значение»").arg(line.left(40)));
        } else if (in == In::Account) {
            account.append({key, value});
        } else if (in == In::Document) {
            document.fields.append({key, value});
            if (!isKnownDocumentKey(key) && !unknown.contains(key)) {
                unknown.insert(key);
                statement.unknownKeys << key;
            }
        } else {
            statement.header.append({key, value});
        }
    }
    if (in == In::Document)
        unclosedDocument(lines.size());
    if (in == In::Account) {
        damaged(accountLine, QStringLiteral("раздел счета без строки «%1»").arg(kAccountEnd));
        closeAccount();
    }
    if (in != In::End)
        damaged(lines.size(), QStringLiteral("файл обрывается: нет строки «%1»").arg(kFileEnd));
    return statement;
}

} // namespace tarvena
