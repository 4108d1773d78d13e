#include "data/browse_cursor_impl.h"

#include <QElapsedTimer>

#include <algorithm>

namespace tarvena {

void BrowseCursor::Impl::addColumns(const QString& alias, const QString& tableName,
                                    const QStringList& names) {
    for (const QString& name : names) {
        const QueryColumn c{alias, tableName, name.toLower(), store.width(tableName, name)};
        if (selectIndex.contains(c.column))
            continue;
        selectIndex.insert(c.column, int(select.size()));
        select.append(c);
        layout.add(c.column, c.width);
    }
}

void BrowseCursor::Impl::build() {
    const QString a = sql::quoted(table) + QStringLiteral(" A");
    const auto expect = [&](const db::Table& base) {
        if (table != base.view())
            throw Error(QStringLiteral("Запрос строится по таблице %1, а не %2.").arg(base.view(), table));
    };
    addColumns(QStringLiteral("A"), table, store.columns(table));
    involved << table;
    switch (source) {
    case Source::Table:
        from = a;
        break;
    case Source::NalogPoluch:
        expect(db::nalog::table);
        from = a + join(db::taxpayer::id_taxpayer, QStringLiteral("C"));
        addColumns(QStringLiteral("C"), db::taxpayer::table, {db::taxpayer::inn, db::taxpayer::name});
        involved << db::taxpayer::table;
        break;
    case Source::PoluchBank:
        expect(db::poluch::table);
        from = a + join(db::bank_poluch::id_bank, QStringLiteral("B"));
        addColumns(QStringLiteral("B"), db::bank_poluch::table,
                   {db::bank_poluch::name_bank, db::bank_poluch::inn_bank, db::bank_poluch::kpp_bank});
        involved << db::bank_poluch::table;
        break;
    case Source::RasschetBank:
        expect(db::rasschet::table);
        distinct = true;
        from = a + join(db::bank::id_bank, QStringLiteral("B")) +
               join(db::taxpayer::id_taxpayer, QStringLiteral("C"));
        addColumns(QStringLiteral("B"), db::bank::table,
                   {db::bank::name_bank, db::bank::inn_bank, db::bank::kpp_bank});
        addColumns(QStringLiteral("C"), db::taxpayer::table, {db::taxpayer::inn, db::taxpayer::name});
        involved << db::bank::table << db::taxpayer::table;
        break;
    }
    QStringList names{QStringLiteral("A.rowid")};
    for (const QueryColumn& c : select)
        names << c.sql();
    selectSql = names.join(QStringLiteral(", "));
}

const QueryColumn& BrowseCursor::Impl::queryColumn(const QString& name) const {
    const auto it = selectIndex.constFind(name.trimmed().toLower());
    if (it == selectIndex.constEnd())
        throw Error(QStringLiteral("В данных таблицы %1 нет поля %2.").arg(table, name));
    return select[it.value()];
}

QString BrowseCursor::Impl::filterSql(const JournalFilter& f, QVariantList* bound) const {
    return sql::selectionCondition(
        f,
        [this](const FilterComparison& c) {
            const QueryColumn& col = queryColumn(sql::selectionColumn(c.column));
            return sql::SelectionTerm{col.sql(), sql::toStorage(col.table, col.column, col.width, c.value)};
        },
        bound);
}

QString BrowseCursor::Impl::whereClause(QStringList conditions, QVariantList* bound,
                                        const QVariantList& leading) const {
    *bound = leading;
    *bound << filterBound;
    if (!filterText.isEmpty())
        conditions << QLatin1Char('(') + filterText + QLatin1Char(')');
    return conditions.isEmpty() ? QString()
                                : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

BrowseCursor::Impl::Use BrowseCursor::Impl::statement(const QString& text, const QVariantList& bound) const {
    std::shared_ptr<sql::Statement>& s = statements[text];
    if (!s)
        s = std::make_shared<sql::Statement>(engineOf(store), text, what());
    Use use(s);
    use->bind(bound);
    return use;
}

bool BrowseCursor::Impl::runPass(qint64 sliceMs) {
    if (!pass) {
        QVariantList bound;
        const QString text =
            QStringLiteral("SELECT %1A.rowid FROM %2%3")
                .arg(distinct ? QStringLiteral("DISTINCT ") : QString(), from, whereClause({}, &bound, {}));
        std::shared_ptr<sql::Statement>& prepared = statements[text];
        if (!prepared)
            prepared = std::make_shared<sql::Statement>(engineOf(store), text, what());
        pass = prepared;
        pass->reset();
        pass->bind(bound);
        passKeys.clear();
        passBatch.clear();
    }
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        for (int i = 0; i < 512; ++i) {
            bool row = false;
            try {
                row = pass->step();
            } catch (const Error&) {
                endPass(); // a failed pass starts again from the beginning next time
                passKeys.clear();
                passBatch.clear();
                throw;
            }
            if (!row) {
                endPass();
                passBatch.flush(passKeys);
                keys = std::move(passKeys);
                passKeys = KeySet();
                keysReady = true;
                early.clear();
                return true;
            }
            passBatch.add(passKeys, pass->int64(0));
        }
        if (sliceMs >= 0 && clock.elapsed() >= sliceMs)
            return false;
    }
}

void BrowseCursor::Impl::passSlice() {
    try {
        if (!runPass(kSliceMs)) {
            passTimer.start();
            return;
        }
    } catch (const Error&) {
        stopPass();
        return; // the next read that needs the keys reports the fault
    }
    if (qint64(total) != keys.count()) {
        // Rows written behind the program's back meanwhile: show what is there now.
        q->beginResetModel();
        total = int(keys.count());
        forgetAll();
        current = total == 0 ? -1 : std::clamp(current, 0, total - 1);
        q->endResetModel();
        Q_EMIT q->currentRowChanged(current);
    } else if (waited && total > 0 && !columns.isEmpty()) {
        Q_EMIT q->dataChanged(q->index(0, 0), q->index(total - 1, int(columns.size()) - 1));
    }
    waited = false;
}

void BrowseCursor::Impl::ensureKeys() {
    if (!keysReady) {
        passTimer.stop();
        runPass(-1);
    }
}

void BrowseCursor::Impl::load() {
    stopPass();
    keys.clear();
    keysReady = false;
    early.clear();
    forgetAll();
    rangeSql[0].clear();
    rangeSql[1].clear();
    waited = false;
    if (!plainTable()) {
        runPass(-1);
        total = int(keys.count());
        return;
    }
    // The count through the smallest index, the ends through the table's
    // own tree: one statement, three quick reads.
    const QString t = sql::quoted(table);
    qint64 low = 0;
    qint64 high = 0;
    {
        Use s = statement(QStringLiteral("SELECT (SELECT count(*) FROM %1), (SELECT min(rowid) FROM %1), "
                                         "(SELECT max(rowid) FROM %1)")
                              .arg(t),
                          {});
        if (s->step()) {
            total = int(s->int64(0));
            low = s->int64(1);
            high = s->int64(2);
        }
    }
    if (total == 0) {
        keysReady = true;
        return;
    }
    if (high - low + 1 == qint64(total)) {
        keys.addRange(low, high);
        keysReady = true;
        return;
    }
    passTimer.start();
}

} // namespace tarvena
