#include "data/sql_support.h"

#include "core/error.h"
#include "core/formats.h"
#include "data/schema_names.h"
#include "data/server_engine.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>

#include "data/libpq_on_demand.h"
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace tarvena::sql {

namespace {

[[noreturn]] void fail(const QSqlQuery& query, const QString& what) {
    const QSqlError error = query.lastError();
    if (query.driver() && query.driver()->dbmsType() == QSqlDriver::PostgreSQL) {
        // The Qt driver gives the server's SQLSTATE as the native code.
        QString text = error.databaseText().trimmed();
        if (text.isEmpty())
            text = error.driverText().trimmed();
        throw serverError(what, error.nativeErrorCode(), text,
                          pg::connectionLost(pg::handleOf(query.driver())),
                          pg::inTransaction(query.driver()));
    }
    // The Qt driver gives SQLite's result code as the native code and
    // SQLite's message as the database text.
    bool known = false;
    const int code = error.nativeErrorCode().toInt(&known);
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    throw engineError(what, known ? code : -1, text);
}

struct Cause {
    const char* cause;
    const char* advice;
};

// The cause of an engine failure and what the user can do, by SQLite's
// primary result code.
Cause causeOf(int code) {
    switch (code & 0xff) {
    case SQLITE_READONLY:
        return {"база данных открыта только для чтения, записать в неё ничего нельзя",
                "закройте программу, сделайте файл базы данных доступным для записи (или перенесите "
                "его на диск, куда можно записывать) и запустите программу снова"};
    case SQLITE_FULL:
        return {"на диске нет свободного места (или файл базы данных достиг своего предельного размера)",
                "освободите место на диске, где лежит база данных, и повторите действие"};
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return {"база данных занята другой программой",
                "подождите немного и повторите действие; если ошибка повторяется, закройте другие "
                "программы, работающие с файлом базы данных"};
    case SQLITE_IOERR:
        return {"не удалось прочитать или записать файл базы данных (ошибка диска, сети или носителя)",
                "проверьте, доступен ли диск с базой данных, и повторите действие"};
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return {"файл базы данных повреждён или не является базой данных программы",
                "восстановите базу данных из резервной копии"};
    case SQLITE_CANTOPEN:
        return {"не удалось открыть файл базы данных или служебный файл рядом с ним",
                "проверьте, что файл и его папка на месте и доступны для записи, и повторите действие"};
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return {"нет права на это действие с файлом базы данных",
                "попросите администратора дать право на запись в файл базы данных и его папку"};
    case SQLITE_NOMEM:
        return {"не хватает памяти", "закройте другие программы и повторите действие"};
    case SQLITE_TOOBIG:
        return {"значение слишком велико для базы данных", "сократите введённый текст и повторите"};
    case SQLITE_CONSTRAINT:
        return {"запись нарушает правило базы данных (например, повторяет уже существующий ключ)",
                "проверьте введённые данные и повторите; если ошибка повторяется, сообщите о ней "
                "администратору программы"};
    default:
        return {"внутренняя ошибка базы данных",
                "повторите действие; если ошибка повторяется, сообщите о ней администратору программы, "
                "приложив текст этого сообщения"};
    }
}

bool isDate(const QString& column) {
    return column == db::journal_platej::data_plat.view() ||
           column == db::journal_platej::datadocument.view() ||
           column == db::journal_platej::data_print.view() || column == db::journal_platej::data_spis.view();
}

QVariant nullValue() {
    return QVariant(QMetaType::fromType<QString>());
}

} // namespace

Kind kindOf(const QString& column, int width) {
    const QString name = column.toLower();
    if (isDate(name))
        return Kind::Date;
    if (name == db::journal_platej::summa_plat.view())
        return Kind::Amount;
    return width > 0 ? Kind::Text : Kind::Other;
}

QVariant toStorage(const QString& table, const QString& column, int width, const QVariant& value) {
    if (value.isNull())
        return nullValue();
    const QString where = table + QLatin1Char('.') + column;
    switch (kindOf(column, width)) {
    case Kind::Text: {
        QString text = value.toString().trimmed();
        if (text.isNull())
            text = QLatin1String(""); // an empty text stays text, never NULL
        return text;
    }
    case Kind::Date: {
        QDate date;
        if (value.metaType().id() == QMetaType::QDate || value.metaType().id() == QMetaType::QDateTime) {
            date = value.toDate();
        } else {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return nullValue();
            date = dateFromText(text);
            if (!date.isValid())
                throw Error(QStringLiteral("'%1' не является датой (%2).").arg(text, where));
        }
        return date.isValid() ? QVariant(dateToIso(date)) : nullValue();
    }
    case Kind::Amount: {
        switch (value.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
            return QVariant::fromValue<qint64>(value.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return QVariant::fromValue<qint64>(std::llround(value.toDouble() * 100.0));
        default: {
            const QString text = value.toString();
            if (text.trimmed().isEmpty())
                return nullValue();
            const std::optional<qint64> kopecks = kopecksFromText(text);
            if (!kopecks)
                throw Error(QStringLiteral("'%1' не является суммой (%2).").arg(text.trimmed(), where));
            return QVariant::fromValue<qint64>(*kopecks);
        }
        }
    }
    case Kind::Other:
        if (value.metaType().id() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return nullValue();
            bool ok = false;
            const qint64 number = text.toLongLong(&ok);
            if (!ok)
                throw Error(QStringLiteral("'%1' не является числом (%2).").arg(text, where));
            return QVariant::fromValue<qint64>(number);
        }
        if (value.metaType().id() == QMetaType::Bool)
            return value.toBool() ? 1 : 0;
        return value;
    }
    return value;
}

QString engineCause(int code) {
    return QString::fromUtf8(causeOf(code).cause);
}

EngineError engineError(const QString& what, int code, const QString& engineText) {
    const Cause cause = causeOf(code);
    QString detail = engineText.trimmed();
    if (code >= 0)
        detail += QStringLiteral(" (код %1)").arg(code);
    return EngineError(QStringLiteral("Ошибка базы данных: %1.\nПричина: %2.\nЧто делать: %3.")
                           .arg(what, QString::fromUtf8(cause.cause), QString::fromUtf8(cause.advice)),
                       detail, code);
}

namespace {

// The cause of a server's failure and what the user can do, by its SQLSTATE.
Cause serverCauseOf(const QString& state, bool lost, bool writing) {
    if (lost || state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") ||
        state == QLatin1String("57P02") || state == QLatin1String("57P03"))
        return {writing ? "нет связи с сервером базы данных, запись не сохранена"
                        : "нет связи с сервером базы данных",
                "проверьте сеть и работу сервера и повторите действие: программа соединится с сервером "
                "снова"};
    if (state == QLatin1String("42501"))
        return {"сервер не дал вашему входу права на это действие",
                "попросите администратора базы данных включить ваш вход в группу бухгалтеров программы; "
                "без этого данные можно только просматривать"};
    if (state == QLatin1String("40001") || state == QLatin1String("40P01"))
        return {"в это же время те же данные сохранял другой пользователь, и сервер отменил это сохранение",
                "повторите действие"};
    if (state == QLatin1String("55P03"))
        return {"данные заняты другим пользователем", "подождите немного и повторите действие"};
    if (state == QLatin1String("53100"))
        return {"на сервере базы данных нет свободного места на диске",
                "сообщите администратору сервера базы данных и повторите действие позже"};
    if (state.startsWith(QLatin1String("53")))
        return {"серверу базы данных не хватает ресурсов",
                "повторите действие позже; если ошибка повторяется, сообщите администратору сервера"};
    if (state == QLatin1String("22001"))
        return {"значение длиннее поля базы данных", "сократите введённый текст и повторите"};
    if (state.startsWith(QLatin1String("22")))
        return {"значение не подходит полю базы данных", "проверьте введённые данные и повторите"};
    if (state.startsWith(QLatin1String("23")))
        return {"запись нарушает правило базы данных (например, повторяет уже существующий ключ)",
                "проверьте введённые данные и повторите; если ошибка повторяется, сообщите о ней "
                "администратору программы"};
    if (state == QLatin1String("42P01") || state == QLatin1String("42703"))
        return {"база данных на сервере устроена не так, как ждёт программа",
                "сообщите администратору базы данных: её нужно обновить или восстановить"};
    if (state == QLatin1String("57014"))
        return {"сервер прервал действие (истекло время ожидания или его отменили)", "повторите действие"};
    if (state == QLatin1String("25P02"))
        return {"сохранение уже отменено из-за предыдущей ошибки", "повторите действие"};
    return {"внутренняя ошибка базы данных",
            "повторите действие; если ошибка повторяется, сообщите о ней администратору программы, "
            "приложив текст этого сообщения"};
}

} // namespace

QString serverCause(const QString& sqlState, bool lost) {
    return QString::fromUtf8(serverCauseOf(sqlState, lost, false).cause);
}

EngineError serverError(const QString& what, const QString& sqlState, const QString& engineText, bool lost,
                        bool writing) {
    const Cause cause = serverCauseOf(sqlState, lost, writing);
    QString detail = engineText.trimmed();
    if (!sqlState.isEmpty() && !detail.contains(sqlState))
        detail += QStringLiteral(" (SQLSTATE %1)").arg(sqlState);
    return EngineError(QStringLiteral("Ошибка базы данных: %1.\nПричина: %2.\nЧто делать: %3.")
                           .arg(what, QString::fromUtf8(cause.cause), QString::fromUtf8(cause.advice)),
                       detail, -1, sqlState, lost);
}

QString tableTitle(const QString& table) {
    static const struct {
        const char* table;
        const char* title;
    } titles[] = {
        {"taxpayer", "справочник налогоплательщиков"},
        {"nalog", "справочник налогов"},
        {"bank", "справочник банков налогоплательщика"},
        {"bank_poluch", "справочник банков получателей"},
        {"poluch", "справочник получателей"},
        {"rasschet", "справочник банковских счетов"},
        {"vid_oper", "справочник видов операций"},
        {"ocher_pl", "справочник очередности платежей"},
        {"vidplat", "справочник видов платежа"},
        {"journal_platej", "журнал платежных поручений"},
        {"nal_period", "таблица налоговых периодов"},
        {"amount", "счетчики ключей справочников"},
        {"amount_plat", "счетчики номеров платежных поручений"},
        {"settings", "таблица настроек базы данных"},
    };
    const QString name = table.trimmed().toLower();
    for (const auto& t : titles)
        if (name == QLatin1String(t.table))
            return QString::fromUtf8(t.title);
    return table;
}

QString columnTitle(const QString& table, const QString& column) {
    static const struct {
        const char* table; // empty: any table
        const char* column;
        const char* title;
    } titles[] = {
        {"taxpayer", "name", "НАЛОГОПЛАТЕЛЬЩИК"},
        {"taxpayer", "name_p", "ПОЛНЫЕ ДАННЫЕ О НАЛОГОПЛАТЕЛЬЩИКЕ"},
        {"taxpayer", "inn", "ИНН"},
        {"nalog", "name_nalog", "НАИМЕНОВАНИЕ НАЛОГА"},
        {"", "name_bank", "НАИМЕНОВАНИЕ БАНКА"},
        {"", "name_bank_p", "ПОЛНОЕ НАИМЕНОВАНИЕ БАНКА"},
        {"", "adress_bank", "АДРЕС БАНКА"},
        {"poluch", "name_poluch", "ПОЛУЧАТЕЛЬ"},
        {"poluch", "name_p", "ПОЛНОЕ НАИМЕНОВАНИЕ ПОЛУЧАТЕЛЯ"},
        {"vid_oper", "vid_oper", "ВИД ОПЕРАЦИИ"},
        {"ocher_pl", "name_ocher", "ОЧЕРЕДНОСТЬ ПЛАТЕЖА"},
        {"vidplat", "name_vidplat", "ВИД ПЛАТЕЖА"},
        {"journal_platej", "nazn_plat", "НАЗНАЧЕНИЕ ПЛАТЕЖА"},
        {"journal_platej", "ndocument", "НОМЕР ДОКУМЕНТА"},
        {"journal_platej", "nalperiod", "НАЛОГОВЫЙ ПЕРИОД"},
        {"", "kbk", "КБК"},
        {"", "okato", "ОКАТО"},
        {"", "kpp", "КПП"},
    };
    const QString t = table.trimmed().toLower();
    const QString c = column.trimmed().toLower();
    for (const auto& entry : titles)
        if ((!*entry.table || t == QLatin1String(entry.table)) && c == QLatin1String(entry.column))
            return QString::fromUtf8(entry.title);
    return column;
}

QString unusableFileCause(const QString& path) {
    if (path.trimmed().isEmpty())
        return QStringLiteral("путь к файлу не указан");
    const QFileInfo file(path);
    if (!file.exists()) // a link to nothing too
        return QStringLiteral("файла нет");
    if (file.isDir())
        return QStringLiteral("на месте файла стоит папка");
    if (!file.isFile())
        return QStringLiteral("это не обычный файл");
    if (::access(QFile::encodeName(path).constData(), R_OK) != 0)
        return QStringLiteral("нет права на чтение файла");
    return {};
}

FileIdentity fileIdentity(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {quint64(info.st_dev), quint64(info.st_ino), true};
}

QString replacedFileCause(const QString& path, const FileIdentity& opened) {
    if (!opened.valid)
        return {};
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("файла базы данных больше нет на его месте");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("на месте файла базы данных теперь папка");
    if (quint64(info.st_dev) != opened.device || quint64(info.st_ino) != opened.inode)
        return QStringLiteral("на месте файла базы данных теперь другой файл");
    return {};
}

void checkWidth(const QString& table, const QString& column, int width, const QVariant& stored) {
    if (width <= 0 || stored.metaType().id() != QMetaType::QString)
        return;
    const qsizetype length = stored.toString().size();
    if (length <= width)
        return;
    throw Error(QStringLiteral("Запись не сохранена: поле «%1» (%2) длиннее допустимого.\n"
                               "Длина текста: %3, наибольшая допустимая длина: %4.\n"
                               "Что делать: сократите текст поля и сохраните снова.")
                    .arg(columnTitle(table, column), tableTitle(table))
                    .arg(length)
                    .arg(width));
}

QString quoted(const QString& name) {
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString selectionColumn(FilterComparison::Column column) {
    switch (column) {
    case FilterComparison::Column::IdJournal:
        return db::journal_platej::id_journal;
    case FilterComparison::Column::DataPlat:
        return db::journal_platej::data_plat;
    case FilterComparison::Column::SummaPlat:
        return db::journal_platej::summa_plat;
    case FilterComparison::Column::IdTaxpayer:
        return db::journal_platej::id_taxpayer;
    case FilterComparison::Column::IdRasschet:
        return db::journal_platej::id_rasschet;
    case FilterComparison::Column::IdPoluch:
        return db::journal_platej::id_poluch;
    case FilterComparison::Column::DataSpis:
        return db::journal_platej::data_spis;
    }
    return {};
}

QString selectionOp(FilterComparison::Op op) {
    switch (op) {
    case FilterComparison::Op::Equal:
        return QStringLiteral("=");
    case FilterComparison::Op::Less:
        return QStringLiteral("<");
    case FilterComparison::Op::Greater:
        return QStringLiteral(">");
    case FilterComparison::Op::LessOrEqual:
        return QStringLiteral("<=");
    case FilterComparison::Op::GreaterOrEqual:
        return QStringLiteral(">=");
    }
    return QStringLiteral("=");
}

QString selectionCondition(const JournalFilter& selection, const SelectionTermOf& termOf,
                           QVariantList* bound) {
    QString condition;
    for (const FilterClause& clause : selection.clauses()) {
        if (clause.bracketBefore && !condition.isEmpty())
            condition = QLatin1Char('(') + condition + QLatin1Char(')');
        if (!condition.isEmpty())
            condition += QStringLiteral(" AND ");
        QStringList parts;
        for (const FilterComparison& c : clause.comparisons) {
            const SelectionTerm term = termOf(c);
            if (term.stored.isNull()) {
                parts << QStringLiteral("1 = 0"); // a comparison with nothing holds for no row
                continue;
            }
            parts << term.columnSql + QLatin1Char(' ') + selectionOp(c.op) + QStringLiteral(" ?");
            bound->append(term.stored);
        }
        if (parts.isEmpty())
            parts << QStringLiteral("1 = 1");
        condition += QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }
    return condition;
}

namespace {

// Forward-only on SQLite; on a server the Qt driver would then keep the
// connection busy until the last row is read, and the store's own libpq
// calls share it: there the whole result is read at once.
void setForwardOnly(QSqlQuery& query) {
    query.setForwardOnly(!(query.driver() && query.driver()->dbmsType() == QSqlDriver::PostgreSQL));
}

} // namespace

void prepare(QSqlQuery& query, const QString& statement, const QString& what) {
    setForwardOnly(query);
    if (!query.prepare(statement))
        fail(query, what);
}

void exec(QSqlQuery& query, const QString& what) {
    if (!query.exec())
        fail(query, what);
}

void execDirect(QSqlQuery& query, const QString& statement, const QString& what) {
    setForwardOnly(query);
    if (!query.exec(statement))
        fail(query, what);
}

bool next(QSqlQuery& query, const QString& what) {
    if (query.next())
        return true;
    // next() is false at the end and on an error; only an error has a text.
    if (query.lastError().isValid())
        fail(query, what);
    return false;
}

// --- Statement ---

namespace {

[[noreturn]] void failText(const QString& what, int code, const QString& text) {
    throw engineError(what, code, text);
}

} // namespace

// The sqlite3* the Qt driver of this connection holds; throws when there is none
// (another driver, or the connection is closed).
sqlite3* handleOf(const QSqlDatabase& db, const QString& what) {
    const QSqlDriver* driver = db.driver();
    const QVariant handle = driver && db.isOpen() ? driver->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        if (sqlite3* h = *static_cast<sqlite3* const*>(handle.constData()))
            return h;
    throw Error(QStringLiteral("Ошибка базы данных: %1.\nПричина: соединение с базой данных закрыто.\n"
                               "Что делать: перезапустите программу.")
                    .arg(what));
}

namespace {

bool isNullValue(const QVariant& value) {
    if (value.isNull())
        return true;
    // As the Qt driver does: a null text or byte array is NULL too.
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return static_cast<const QString*>(value.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray*>(value.constData())->isNull();
    default:
        return false;
    }
}

// How a bound value goes to either engine: by its type, as the Qt driver binds it.
enum class Bound { Null, Integer, Unsigned, Real, Bytes, Text };

Bound boundAs(const QVariant& v) {
    if (isNullValue(v))
        return Bound::Null;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
        return Bound::Integer;
    case QMetaType::ULongLong:
        return Bound::Unsigned;
    case QMetaType::Double:
    case QMetaType::Float:
        return Bound::Real;
    case QMetaType::QByteArray:
        return Bound::Bytes;
    default: // dates as ISO text, as QVariant gives them
        return Bound::Text;
    }
}

} // namespace

Statement::Statement(const QSqlDatabase& db, const QString& statement, const QString& what) : what_(what) {
    if (pg::isServer(db)) {
        server_ = db.driver();
        text_ = pg::numberedMarks(statement, &marks_).toUtf8();
        // Unique among the statements alive in the program, on any connection.
        name_ = "tarvena_s" + QByteArray::number(quintptr(this), 16);
        prepareOnServer();
        return;
    }
    db_ = handleOf(db, what);
    const int rc = sqlite3_prepare16_v2(db_, statement.utf16(), int(statement.size() * sizeof(char16_t)),
                                        &stmt_, nullptr);
    if (rc != SQLITE_OK)
        fail();
    if (!stmt_)
        failText(what_, SQLITE_ERROR, QStringLiteral("empty statement"));
}

Statement::~Statement() {
    if (!name_.isEmpty()) {
        PQclear(result_);
        PGconn* conn = pg::handleOf(server_.data());
        // Freed on the server it was prepared on; a lost connection took it along.
        if (preparedOn_ && conn && PQstatus(conn) == CONNECTION_OK && PQbackendPID(conn) == preparedOn_ &&
            PQtransactionStatus(conn) == PQTRANS_IDLE)
            PQclear(PQexec(conn, ("DEALLOCATE " + name_).constData()));
        return;
    }
    sqlite3_finalize(stmt_);
}

void Statement::fail() const {
    failText(what_, sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)));
}

namespace {

// Inside a transaction of the store, begun on the server or about to be:
// a lost connection loses its writes.
bool writingOn(const QSqlDriver* driver) {
    return pg::inTransaction(driver) || pg::beginPending(driver);
}

// BEGIN and the prepared statement in one round trip (libpq's pipeline):
// the statement's result, or the BEGIN's failure, or nullptr when nothing
// came back (the connection's failure). *begun: the server began the
// transaction.
PGresult* beginAndRun(PGconn* conn, const char* name, int count, const char* const* values, bool* begun) {
    *begun = false;
    if (PQenterPipelineMode(conn) != 1) { // one after the other, as a connection without pipelines allows
        PGresult* begin = PQexec(conn, "BEGIN");
        if (PQresultStatus(begin) != PGRES_COMMAND_OK)
            return begin;
        PQclear(begin);
        *begun = true;
        return PQexecPrepared(conn, name, count, values, nullptr, nullptr, 0);
    }
    const bool sent = PQsendQueryParams(conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
                      PQsendQueryPrepared(conn, name, count, values, nullptr, nullptr, 0) == 1 &&
                      PQpipelineSync(conn) == 1;
    PGresult* failure = nullptr;
    PGresult* answer = nullptr;
    if (sent) {
        // The BEGIN's results up to its end, the statement's, then the sync's.
        while (PGresult* result = PQgetResult(conn)) {
            if (PQresultStatus(result) == PGRES_COMMAND_OK) {
                *begun = true;
            } else if (!failure) {
                failure = result;
                continue;
            }
            PQclear(result);
        }
        if (PQstatus(conn) == CONNECTION_OK)
            while (PGresult* result = PQgetResult(conn)) {
                if (!answer) {
                    answer = result;
                    continue;
                }
                PQclear(result);
            }
        if (PQstatus(conn) == CONNECTION_OK)
            if (PGresult* sync = PQgetResult(conn))
                PQclear(sync);
    }
    PQexitPipelineMode(conn);
    if (failure) {
        PQclear(answer);
        return failure;
    }
    return answer;
}

} // namespace

void sendTogether(const QSqlDatabase& db, const QList<ServerCall>& given, const QString& what) {
    PGconn* conn = pg::handleOf(db);
    const bool writing = writingOn(db.driver());
    // A transaction nothing was sent for yet begins with them.
    const bool begin = pg::beginPending(db.driver());
    QList<ServerCall> calls = given;
    if (begin)
        calls.prepend({QByteArrayLiteral("BEGIN"), {}});
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        throw serverError(what, {}, conn ? QString::fromUtf8(PQerrorMessage(conn)) : QString(), true,
                          writing);
    const auto run = [&](const ServerCall& call) {
        std::vector<const char*> values;
        for (const QByteArray& v : call.values)
            values.push_back(v.constData());
        return std::make_pair(int(values.size()), values);
    };
    const bool pipeline = PQenterPipelineMode(conn) == 1;
    QString failedState;
    QString failedText;
    bool failed = false;
    const auto take = [&](PGresult* result) {
        const ExecStatusType status = PQresultStatus(result);
        if (!failed && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK &&
            status != PGRES_PIPELINE_SYNC && status != PGRES_PIPELINE_ABORTED) {
            failed = true;
            failedState = pg::sqlState(result);
            failedText = pg::resultText(result, conn);
        }
        PQclear(result);
    };
    if (!pipeline) { // one after another, as a connection without pipelines allows
        for (const ServerCall& call : calls) {
            const auto [count, values] = run(call);
            take(PQexecParams(conn, call.text.constData(), count, nullptr, values.data(), nullptr, nullptr,
                              0));
            if (failed)
                break;
        }
    } else {
        bool sent = true;
        for (const ServerCall& call : calls) {
            const auto [count, values] = run(call);
            sent = sent && PQsendQueryParams(conn, call.text.constData(), count, nullptr, values.data(),
                                             nullptr, nullptr, 0) == 1;
        }
        sent = sent && PQpipelineSync(conn) == 1;
        if (!sent) {
            failed = true;
            failedText = QString::fromUtf8(PQerrorMessage(conn));
        } else {
            // Each call's results up to its end, then the sync's.
            for (qsizetype i = 0; i < calls.size() && PQstatus(conn) == CONNECTION_OK; ++i)
                while (PGresult* result = PQgetResult(conn))
                    take(result);
            if (PQstatus(conn) == CONNECTION_OK)
                if (PGresult* sync = PQgetResult(conn))
                    take(sync);
        }
        PQexitPipelineMode(conn);
    }
    if (failed)
        throw serverError(what, failedState, failedText, pg::connectionLost(conn), writing);
    if (begin) {
        pg::setBeginPending(db.driver(), false);
        pg::setInTransaction(db.driver(), true);
    }
}

void Statement::failOnServer(pg_result* result) {
    PGconn* conn = pg::handleOf(server_.data());
    const QString state = pg::sqlState(result);
    const QString text = pg::resultText(result, conn);
    if (result == result_)
        result_ = nullptr;
    PQclear(result);
    throw serverError(what_, state, text, pg::connectionLost(conn), writingOn(server_.data()));
}

void Statement::prepareOnServer() {
    PGconn* conn = pg::handleOf(server_.data());
    if (!conn || !pg::revive(server_.data()))
        throw serverError(what_, {}, conn ? QString::fromUtf8(PQerrorMessage(conn)) : QString(), true,
                          writingOn(server_.data()));
    const int backend = PQbackendPID(conn);
    if (preparedOn_ == backend)
        return;
    PGresult* result = PQprepare(conn, name_.constData(), text_.constData(), marks_, nullptr);
    if (PQresultStatus(result) != PGRES_COMMAND_OK && pg::connectionLost(conn) &&
        pg::revive(server_.data())) {
        // Lost while nothing was under way: once more on the new connection.
        PQclear(result);
        result = PQprepare(conn, name_.constData(), text_.constData(), marks_, nullptr);
    }
    if (PQresultStatus(result) != PGRES_COMMAND_OK && pg::sqlState(result) == QLatin1String("42P05")) {
        // Left by a statement of the same name that could not free it.
        PQclear(result);
        PQclear(PQexec(conn, ("DEALLOCATE " + name_).constData()));
        result = PQprepare(conn, name_.constData(), text_.constData(), marks_, nullptr);
    }
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
        failOnServer(result);
    PQclear(result);
    preparedOn_ = backend;
}

void Statement::runOnServer() {
    for (int attempt = 0;; ++attempt) {
        prepareOnServer();
        std::vector<const char*> values(size_t(marks_), nullptr);
        for (int i = 0; i < marks_ && i < int(values_.size()); ++i)
            if (!nulls_[i])
                values[size_t(i)] = values_[i].constData();
        PGconn* conn = pg::handleOf(server_.data());
        PQclear(result_);
        // The first statement of a transaction of the store takes its BEGIN along.
        bool begun = false;
        if (pg::beginPending(server_.data())) {
            result_ = beginAndRun(conn, name_.constData(), marks_, values.data(), &begun);
            if (begun) {
                pg::setBeginPending(server_.data(), false);
                pg::setInTransaction(server_.data(), true);
            }
        } else {
            result_ = PQexecPrepared(conn, name_.constData(), marks_, values.data(), nullptr, nullptr, 0);
        }
        const ExecStatusType status = PQresultStatus(result_);
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
            break;
        if (attempt == 0 && pg::sqlState(result_) == QLatin1String("26000")) {
            preparedOn_ = 0; // the server no longer has it: prepared again
            if (begun) {     // the transaction just begun failed with it: begun again with the next try
                PQclear(PQexec(conn, "ROLLBACK"));
                pg::setInTransaction(server_.data(), false);
                pg::setBeginPending(server_.data(), true);
            }
            continue;
        }
        // A read outside a transaction, the connection lost before it: once
        // more on a new connection (revive refuses inside a transaction).
        if (attempt == 0 && pg::connectionLost(conn) && pg::revive(server_.data()))
            continue;
        failOnServer(result_);
    }
    ran_ = true;
    row_ = -1;
}

void Statement::bind(const QVariantList& values) {
    if (!name_.isEmpty()) {
        values_.clear();
        nulls_.clear();
        for (const QVariant& v : values) {
            const Bound kind = boundAs(v);
            nulls_.append(kind == Bound::Null);
            switch (kind) {
            case Bound::Null:
                values_.append(QByteArray());
                break;
            case Bound::Integer:
                values_.append(QByteArray::number(v.toLongLong()));
                break;
            case Bound::Unsigned:
                values_.append(QByteArray::number(v.toULongLong()));
                break;
            case Bound::Real:
                values_.append(QByteArray::number(v.toDouble(), 'g', 17));
                break;
            case Bound::Bytes:
                values_.append(v.toByteArray());
                break;
            case Bound::Text:
                values_.append(v.toString().toUtf8());
                break;
            }
        }
        return;
    }
    for (int i = 0; i < int(values.size()); ++i) {
        const QVariant& v = values[i];
        const int n = i + 1;
        int rc = SQLITE_OK;
        switch (boundAs(v)) {
        case Bound::Null:
            rc = sqlite3_bind_null(stmt_, n);
            break;
        case Bound::Integer:
            rc = sqlite3_bind_int64(stmt_, n, v.toLongLong());
            break;
        case Bound::Unsigned:
            rc = sqlite3_bind_int64(stmt_, n, sqlite3_int64(v.toULongLong()));
            break;
        case Bound::Real:
            rc = sqlite3_bind_double(stmt_, n, v.toDouble());
            break;
        case Bound::Bytes: {
            const QByteArray bytes = v.toByteArray();
            rc = sqlite3_bind_blob(stmt_, n, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        case Bound::Text: {
            const QString text = v.toString();
            rc = sqlite3_bind_text16(stmt_, n, text.utf16(), int(text.size() * sizeof(char16_t)),
                                     SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK)
            fail();
    }
}

void Statement::reset() {
    if (!name_.isEmpty()) {
        PQclear(result_);
        result_ = nullptr;
        row_ = -1;
        ran_ = false;
        values_.clear();
        nulls_.clear();
        return;
    }
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool Statement::step() {
    if (!name_.isEmpty()) {
        if (!ran_)
            runOnServer();
        ++row_;
        return row_ < PQntuples(result_);
    }
    switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW:
        return true;
    case SQLITE_DONE:
        return false;
    default:
        fail();
    }
}

int Statement::columnCount() const {
    if (!name_.isEmpty()) {
        if (result_)
            return PQnfields(result_);
        PGconn* conn = pg::handleOf(server_.data());
        PGresult* description = conn ? PQdescribePrepared(conn, name_.constData()) : nullptr;
        const int n = PQresultStatus(description) == PGRES_COMMAND_OK ? PQnfields(description) : 0;
        PQclear(description);
        return n;
    }
    return sqlite3_column_count(stmt_);
}

qint64 Statement::int64(int column) const {
    if (!name_.isEmpty()) {
        if (!result_ || row_ < 0 || row_ >= PQntuples(result_) || PQgetisnull(result_, row_, column))
            return 0;
        return std::strtoll(PQgetvalue(result_, row_, column), nullptr, 10);
    }
    return sqlite3_column_int64(stmt_, column);
}

QVariant Statement::value(int column) const {
    if (!name_.isEmpty()) {
        if (!result_ || row_ < 0 || row_ >= PQntuples(result_) || PQgetisnull(result_, row_, column))
            return nullValue();
        const char* text = PQgetvalue(result_, row_, column);
        // The types by their fixed numbers in the server's catalogue.
        switch (PQftype(result_, column)) {
        case 20: // int8
        case 21: // int2
        case 23: // int4
        case 26: // oid
            return QVariant::fromValue<qint64>(std::strtoll(text, nullptr, 10));
        case 16: // bool
            return QVariant::fromValue<qint64>(text[0] == 't' ? 1 : 0);
        case 700:  // float4
        case 701:  // float8
        case 1700: // numeric
            return std::strtod(text, nullptr);
        case 1042: { // char(n): without the blanks the server pads it with, as stored (trimmed)
            int length = PQgetlength(result_, row_, column);
            while (length > 0 && text[length - 1] == ' ')
                --length;
            return QString::fromUtf8(text, length);
        }
        default:
            return QString::fromUtf8(text, PQgetlength(result_, row_, column));
        }
    }
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(sqlite3_column_int64(stmt_, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt_, column);
    case SQLITE_NULL:
        return nullValue();
    case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(stmt_, column);
        return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(stmt_, column));
    }
    default: {
        // As UTF-8, the encoding the program's files keep: cheaper than the engine's UTF-16.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column)) : QString();
    }
    }
}

qint64 Statement::affected() const {
    if (!name_.isEmpty())
        return result_ ? std::strtoll(PQcmdTuples(result_), nullptr, 10) : 0;
    return sqlite3_changes64(db_);
}

UnmadeLogFiles unmadeLogFiles(const QString& path, int code) {
    if ((code & 0xff) != SQLITE_READONLY && (code & 0xff) != SQLITE_CANTOPEN)
        return UnmadeLogFiles::Other;
    // Byte 19 of the file's header, the version for reading: 2 in write-ahead log mode.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return UnmadeLogFiles::Other;
    const QByteArray header = file.read(20);
    if (header.size() < 20 || header.at(19) != 2)
        return UnmadeLogFiles::Other;
    // With the index there, the engine reads through it even where it cannot write.
    if (QFileInfo::exists(path + QStringLiteral("-shm")))
        return UnmadeLogFiles::Other;
    const QFileInfo log(path + QStringLiteral("-wal"));
    return log.exists() && log.size() > 0 ? UnmadeLogFiles::ChangesInLog : UnmadeLogFiles::FileAlone;
}

QString readOnlyCause(const QSqlDatabase& db, const QString& path, bool requested) {
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    sqlite3* handle = handleOf(db, QStringLiteral("проверка записи"));
    if (sqlite3_db_readonly(handle, "main") == 1) {
        if (requested)
            return QStringLiteral("база данных открыта только для чтения");
        struct statvfs disk {};
        if (::statvfs(file.constData(), &disk) == 0 && (disk.f_flag & ST_RDONLY))
            return QStringLiteral("диск, на котором лежит файл, доступен только для чтения");
        if (::access(file.constData(), W_OK) != 0)
            return QStringLiteral("нет права на запись в файл");
        return QStringLiteral("файл доступен только для чтения");
    }
    // The engine keeps its journal beside the file.
    if (::access(folder.constData(), W_OK) != 0)
        return QStringLiteral("нет права на запись в папку базы данных, где создаются её служебные файлы");
    return {};
}

} // namespace tarvena::sql
