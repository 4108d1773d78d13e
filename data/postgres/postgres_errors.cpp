#include "data/postgres/postgres_engine.h"

namespace tarvena::pg {

namespace {

struct Cause {
    const char* cause;
    const char* advice;
};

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

engine::EngineError serverError(const QString& what, const QString& sqlState, const QString& engineText,
                                bool lost, bool writing) {
    const Cause cause = serverCauseOf(sqlState, lost, writing);
    QString detail = engineText.trimmed();
    if (!sqlState.isEmpty() && !detail.contains(sqlState))
        detail += QStringLiteral(" (SQLSTATE %1)").arg(sqlState);
    return engine::EngineError(
        QStringLiteral("Ошибка базы данных: %1.\nПричина: %2.\nЧто делать: %3.")
            .arg(what, QString::fromUtf8(cause.cause), QString::fromUtf8(cause.advice)),
        detail, -1, sqlState, lost);
}

} // namespace tarvena::pg
