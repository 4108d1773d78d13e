#include "data/sqlite/sqlite_engine.h"

#include <sqlite3.h>

namespace tarvena::sqlite {

namespace {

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

// One statement prepared on the handle, run by its steps.
class Statement : public engine::Statement {
public:
    Statement(sqlite3* db, const QString& statement, const QString& what) : db_(db), what_(what) {
        const int rc = sqlite3_prepare16_v2(db_, statement.utf16(), int(statement.size() * sizeof(char16_t)),
                                            &stmt_, nullptr);
        if (rc != SQLITE_OK)
            fail();
        if (!stmt_)
            throw error(what_, SQLITE_ERROR, QStringLiteral("empty statement"));
    }
    ~Statement() override { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void setWhat(const QString& what) override { what_ = what; }

    void bind(const QVariantList& values) override {
        for (int i = 0; i < int(values.size()); ++i) {
            const QVariant& v = values[i];
            const int n = i + 1;
            int rc = SQLITE_OK;
            switch (engine::boundAs(v)) {
            case engine::Bound::Null:
                rc = sqlite3_bind_null(stmt_, n);
                break;
            case engine::Bound::Integer:
                rc = sqlite3_bind_int64(stmt_, n, v.toLongLong());
                break;
            case engine::Bound::Unsigned:
                rc = sqlite3_bind_int64(stmt_, n, sqlite3_int64(v.toULongLong()));
                break;
            case engine::Bound::Real:
                rc = sqlite3_bind_double(stmt_, n, v.toDouble());
                break;
            case engine::Bound::Bytes: {
                const QByteArray bytes = v.toByteArray();
                rc = sqlite3_bind_blob(stmt_, n, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            case engine::Bound::Text: {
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

    void reset() override {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

    bool step() override {
        switch (sqlite3_step(stmt_)) {
        case SQLITE_ROW:
            return true;
        case SQLITE_DONE:
            return false;
        default:
            fail();
        }
    }

    int columnCount() const override { return sqlite3_column_count(stmt_); }
    qint64 int64(int column) const override { return sqlite3_column_int64(stmt_, column); }

    QVariant value(int column) const override {
        switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_INTEGER:
            return QVariant::fromValue<qint64>(sqlite3_column_int64(stmt_, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt_, column);
        case SQLITE_NULL:
            return engine::nullValue();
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

    qint64 affected() const override { return sqlite3_changes64(db_); }
    qint64 lastInsertId() const override { return sqlite3_last_insert_rowid(db_); }

private:
    [[noreturn]] void fail() const {
        throw error(what_, sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)));
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    QString what_;
};

// The width n of a column declared CHAR(n) (or VARCHAR(n)); 0 for any other type.
int charWidth(const QString& type) {
    for (qsizetype at = type.indexOf(QLatin1String("char"), 0, Qt::CaseInsensitive); at >= 0;
         at = type.indexOf(QLatin1String("char"), at + 1, Qt::CaseInsensitive)) {
        qsizetype i = at + 4;
        const auto skipSpaces = [&] {
            while (i < type.size() && type.at(i).isSpace())
                ++i;
        };
        skipSpaces();
        if (i >= type.size() || type.at(i) != QLatin1Char('('))
            continue;
        ++i;
        skipSpaces();
        const qsizetype digits = i;
        while (i < type.size() && type.at(i).isDigit())
            ++i;
        const QStringView number = QStringView(type).mid(digits, i - digits);
        skipSpaces();
        if (!number.isEmpty() && i < type.size() && type.at(i) == QLatin1Char(')'))
            return number.toInt();
    }
    return 0;
}

} // namespace

QString cause(int code) {
    return QString::fromUtf8(causeOf(code).cause);
}

engine::EngineError error(const QString& what, int code, const QString& engineText) {
    const Cause found = causeOf(code);
    QString detail = engineText.trimmed();
    if (code >= 0)
        detail += QStringLiteral(" (код %1)").arg(code);
    return engine::EngineError(
        QStringLiteral("Ошибка базы данных: %1.\nПричина: %2.\nЧто делать: %3.")
            .arg(what, QString::fromUtf8(found.cause), QString::fromUtf8(found.advice)),
        detail, code);
}

Connection::~Connection() {
    if (owned_)
        sqlite3_close_v2(db_);
}

std::unique_ptr<Connection> Connection::open(const QString& path, bool create, const QString& what) {
    sqlite3* handle = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        const engine::EngineError failure =
            error(what, handle ? sqlite3_extended_errcode(handle) : rc,
                  handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_close_v2(handle);
        throw failure;
    }
    auto connection = std::make_unique<Connection>(handle);
    connection->owned_ = true;
    return connection;
}

std::unique_ptr<engine::Statement> Connection::prepare(const QString& statement, const QString& what) {
    return std::make_unique<Statement>(db_, statement, what);
}

void Connection::exec(const char* statement, const QString& what) {
    if (sqlite3_exec(db_, statement, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw error(what, sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)));
}

void Connection::begin(const QString& what) {
    exec("BEGIN IMMEDIATE", what);
}

void Connection::commit(const QStringList& /*notes*/, const QString& what) {
    exec("COMMIT", what);
}

void Connection::rollback() noexcept {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

QString Connection::columnsStatement() const {
    // The table-valued form of table_info joined to the schema.
    return QStringLiteral("SELECT lower(m.name), lower(c.name), c.type, 0 FROM sqlite_master AS m "
                          "JOIN pragma_table_info(m.name) AS c WHERE m.type = 'table' "
                          "ORDER BY m.name, c.cid");
}

int Connection::width(const QString& type, int /*length*/) const {
    return charWidth(type);
}

QString Connection::noDate(const QString& column, QVariantList* bound) const {
    bound->append(QStringLiteral("!"));
    return QStringLiteral("(%1 IS NULL OR %1 < ?)").arg(column);
}

} // namespace tarvena::sqlite
