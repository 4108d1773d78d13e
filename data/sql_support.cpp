#include "data/sql_support.h"

#include "core/error.h"
#include "core/formats.h"
#include "data/postgres/postgres_engine.h"
#include "data/schema_names.h"
#include "data/server_engine.h"
#include "data/sqlite/sqlite_engine.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>

#include "data/postgres/libpq_on_demand.h"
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
        throw pg::serverError(what, error.nativeErrorCode(), text,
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
    throw sqlite::error(what, known ? code : -1, text);
}

bool isDate(const QString& column) {
    return column == db::journal_platej::data_plat.view() ||
           column == db::journal_platej::datadocument.view() ||
           column == db::journal_platej::data_print.view() || column == db::journal_platej::data_spis.view();
}

} // namespace

// The fixed date and amount columns are recognised before the width is looked at, so a width given
// for them does not make them text.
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
        return engine::nullValue();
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
                return engine::nullValue();
            date = dateFromText(text);
            if (!date.isValid())
                throw Error(QStringLiteral("'%1' не является датой (%2).").arg(text, where));
        }
        return date.isValid() ? QVariant(dateToIso(date)) : engine::nullValue();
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
                return engine::nullValue();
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
                return engine::nullValue();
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
    // The first matching entry wins, and an empty table matches whatever table is asked for: kbk
    // has one title for them all, while name_p depends on the table.
    for (const auto& entry : titles)
        if ((!*entry.table || t == QLatin1String(entry.table)) && c == QLatin1String(entry.column))
            return QString::fromUtf8(entry.title);
    return column;
}

QString unusableFileCause(const QString& path) {
    if (path.trimmed().isEmpty())
        return QStringLiteral("путь к файлу не указан");
    // An empty result means that the path leads to a regular file this process may read. QFileInfo
    // follows links, so a link to a readable regular file passes too.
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

// Device and inode together identify a file whatever its path, so a new file put under the old
// name is told apart. stat follows links: the identity is that of the link's target.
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
    // A file swapped in by a rename keeps the path but brings another inode: opened as device 5,
    // inode 100 and now found as 5, 101, it is reported.
    if (quint64(info.st_dev) != opened.device || quint64(info.st_ino) != opened.inode)
        return QStringLiteral("на месте файла базы данных теперь другой файл");
    return {};
}

void checkWidth(const QString& table, const QString& column, int width, const QVariant& stored) {
    // Text is measured in UTF-16 units, the size of a QString: at width 9 a text of 9 passes and
    // one of 10 throws. Numbers and columns without a width are passed over, and a NULL of type
    // QString has length 0.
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
    // A quote inside the name is doubled: a"b becomes "a""b".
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

// Builds a condition and appends its values to bound in the order of the marks, so the caller has
// to bind them in that order. A selection without clauses gives an empty string, which cannot
// stand after WHERE.
QString selectionCondition(const JournalFilter& selection, const SelectionTermOf& termOf,
                           QVariantList* bound) {
    QString condition;
    for (const FilterClause& clause : selection.clauses()) {
        // Puts what was built so far in brackets: with x = ? and then a clause y < ? that has
        // bracketBefore, the result is ((x = ?)) AND (y < ?).
        if (clause.bracketBefore && !condition.isEmpty())
            condition = QLatin1Char('(') + condition + QLatin1Char(')');
        if (!condition.isEmpty())
            condition += QStringLiteral(" AND ");
        QStringList parts;
        for (const FilterComparison& c : clause.comparisons) {
            const SelectionTerm term = termOf(c);
            // Neither a mark nor a value is added here, which keeps the two in step.
            if (term.stored.isNull()) {
                parts << QStringLiteral("1 = 0"); // a comparison with nothing holds for no row
                continue;
            }
            parts << term.columnSql + QLatin1Char(' ') + selectionOp(c.op) + QStringLiteral(" ?");
            bound->append(term.stored);
        }
        // A clause without comparisons restricts nothing, and empty brackets would be a syntax
        // error.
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

// Qt wants the forward-only mode set before the statement is prepared or run, hence the order here
// and in execDirect.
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

// The sqlite3* the Qt driver of this connection holds; throws when there is none
// (another driver, or the connection is closed).
sqlite3* handleOf(const QSqlDatabase& db, const QString& what) {
    // Qt hands the driver's handle over as a QVariant holding a pointer. The type name is checked
    // before the cast, because another driver's handle would be read as the wrong pointer type.
    const QSqlDriver* driver = db.driver();
    const QVariant handle = driver && db.isOpen() ? driver->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        if (sqlite3* h = *static_cast<sqlite3* const*>(handle.constData()))
            return h;
    throw Error(QStringLiteral("Ошибка базы данных: %1.\nПричина: соединение с базой данных закрыто.\n"
                               "Что делать: перезапустите программу.")
                    .arg(what));
}

std::unique_ptr<engine::Connection> connectionOf(const QSqlDatabase& db, const QString& what) {
    if (pg::isServer(db))
        return pg::serverConnection(db.driver());
    return std::make_unique<sqlite::Connection>(handleOf(db, what));
}

Statement::Statement(const QSqlDatabase& db, const QString& statement, const QString& what)
    : s_(connectionOf(db, what)->prepare(statement, what)) {}

Statement::Statement(engine::Connection& connection, const QString& statement, const QString& what)
    : s_(connection.prepare(statement, what)) {}

// Tells whether a failure fits a write-ahead log database whose helper files could not be made,
// and if so whether the log beside it has content. A condition that does not fit gives Other.
UnmadeLogFiles unmadeLogFiles(const QString& path, int code) {
    // Extended codes count too: 1544 & 0xff is 8, SQLITE_READONLY.
    if ((code & 0xff) != SQLITE_READONLY && (code & 0xff) != SQLITE_CANTOPEN)
        return UnmadeLogFiles::Other;
    // Byte 19 of the file's header, the version for reading: 2 in write-ahead log mode.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return UnmadeLogFiles::Other;
    // Twenty bytes are needed to reach index 19; a shorter file, an empty one included, cannot be
    // a database in this mode.
    const QByteArray header = file.read(20);
    if (header.size() < 20 || header.at(19) != 2)
        return UnmadeLogFiles::Other;
    // With the index there, the engine reads through it even where it cannot write.
    if (QFileInfo::exists(path + QStringLiteral("-shm")))
        return UnmadeLogFiles::Other;
    const QFileInfo log(path + QStringLiteral("-wal"));
    // A non-empty log may hold commits not yet copied into the main file, so reading the file
    // alone could miss them.
    return log.exists() && log.size() > 0 ? UnmadeLogFiles::ChangesInLog : UnmadeLogFiles::FileAlone;
}

// Says why the database cannot be written, or returns empty when neither the engine nor the
// folder's rights speak against it. Throws when the connection is closed or is not SQLite's.
QString readOnlyCause(const QSqlDatabase& db, const QString& path, bool requested) {
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    sqlite3* handle = handleOf(db, QStringLiteral("проверка записи"));
    if (sqlite3_db_readonly(handle, "main") == 1) {
        if (requested)
            return QStringLiteral("база данных открыта только для чтения");
        struct statvfs disk {};
        // Asked before the file's rights, because access refuses writing on a read-only disk too
        // and would give the less exact cause.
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
