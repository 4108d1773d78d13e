#include "refbooks/reference_commands.h"

#include "data/browse_cursor.h"
#include "data/store.h"
#include "refbooks/memo_edit.h"
#include "refbooks/reference_dialogs.h"
#include "ui/command_context.h"
#include "ui/masked_edit.h"
#include "ui/user_port.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <optional>

namespace tarvena {

namespace {

// A reference book: its token, its table and key column, whether it keeps a
// default mark, and whether its browse window shows it through a join query.
struct Book {
    QLatin1StringView token;
    QLatin1StringView table;
    QLatin1StringView key;
    bool hasMark;
    bool viaQuery;
};

constexpr Book books[] = {
    {QLatin1StringView("TAXPAYER"), QLatin1StringView("taxpayer"), QLatin1StringView("id_taxpayer"), true,
     false},
    {QLatin1StringView("NALOG"), QLatin1StringView("nalog"), QLatin1StringView("id_nalog"), false, true},
    {QLatin1StringView("BANK"), QLatin1StringView("bank"), QLatin1StringView("id_bank"), false, false},
    {QLatin1StringView("BANK_POLUCH"), QLatin1StringView("bank_poluch"), QLatin1StringView("id_bank"), false,
     false},
    {QLatin1StringView("POLUCH"), QLatin1StringView("poluch"), QLatin1StringView("id_poluch"), true, true},
    {QLatin1StringView("RASSCHET"), QLatin1StringView("rasschet"), QLatin1StringView("id_rasschet"), true,
     true},
    {QLatin1StringView("VID_OPER"), QLatin1StringView("vid_oper"), QLatin1StringView("id_vid"), true, false},
    {QLatin1StringView("OCHER_PL"), QLatin1StringView("ocher_pl"), QLatin1StringView("id_ocher"), true,
     false},
    {QLatin1StringView("VIDPLAT"), QLatin1StringView("vidplat"), QLatin1StringView("id_vidplat"), true,
     false},
};

const Book* bookFor(const QString& token) {
    for (const Book& book : books)
        if (token == book.token)
            return &book;
    return nullptr;
}

// What a confirmed dialog gives back: the fields to write, the state of the
// mark box, and the rows among which the mark is unique (all rows of the
// book when scopeColumn is empty; for accounts, the taxpayer's).
struct Entry {
    Values values;
    bool marked = false;
    QString scopeColumn;
    QVariant scopeValue;
};

const QString separator = QStringLiteral(" | ");

bool isMarked(const Record& record) {
    return record.trimmed(QStringLiteral("mark")) == QLatin1String("*");
}

// The taxpayer pick list: "name | inn" as stored, with the keys and types.
struct TaxpayerList {
    QStringList items;
    QList<int> ids;
    QList<int> types;
    int lastMarked = -1;
};

TaxpayerList taxpayerList(const Store& store) {
    TaxpayerList list;
    for (const Record& r : store.walk(QStringLiteral("taxpayer"))) {
        if (isMarked(r))
            list.lastMarked = static_cast<int>(list.items.size());
        list.items << r.text(QStringLiteral("name")) + separator + r.text(QStringLiteral("inn"));
        list.ids << r.integer(QStringLiteral("id_taxpayer"));
        list.types << r.integer(QStringLiteral("type_taxpayer"));
    }
    return list;
}

// A bank pick list: "inn | kpp | name" as stored, with the keys.
void fillBanks(const Store& store, const QString& table, PickList& list) {
    QStringList items;
    QList<int> ids;
    for (const Record& r : store.walk(table)) {
        items << r.text(QStringLiteral("inn_bank")) + separator + r.text(QStringLiteral("kpp_bank")) +
                     separator + r.text(QStringLiteral("name_bank"));
        ids << r.integer(QStringLiteral("id_bank"));
    }
    list.fill(items, ids);
}

// Add presets `addIndex`; Edit the item of the record's key, else the first.
int presetIndex(const QList<int>& ids, const Record* shown, const QString& column, int addIndex) {
    if (ids.isEmpty())
        return -1;
    if (shown) {
        const int found = static_cast<int>(ids.indexOf(shown->integer(column)));
        return found >= 0 ? found : 0;
    }
    return addIndex >= 0 ? addIndex : 0;
}

int keptId(const Record* shown, const QString& column) {
    return shown ? shown->integer(column) : 0;
}

QString trimmedText(const QLineEdit* edit) {
    return edit->text().trimmed();
}
QString trimmedText(const MemoEdit* memo) {
    return memo->toPlainText().trimmed();
}
QString trimmedText(const MaskedEdit* edit) {
    return edit->maskedText().trimmed();
}

bool run(CommandContext& ctx, QDialog& dialog) {
    return ctx.port.runDialog(dialog) == QDialog::Accepted;
}

std::optional<Entry> runTaxpayer(CommandContext& ctx, const Record* shown) {
    TfrmTaxPayer d(ctx.port, ctx.parent);
    if (shown) {
        d.edtNaimk->setText(shown->trimmed(QStringLiteral("name")));
        d.edtNaimk_p->setPlainText(shown->trimmed(QStringLiteral("name_p")));
        d.edtInn->setMaskedText(shown->trimmed(QStringLiteral("inn")));
        d.setTypeIndex(shown->integer(QStringLiteral("type_taxpayer")));
        d.chbMark->setChecked(isMarked(*shown));
    }
    if (!run(ctx, d))
        return std::nullopt;
    Entry e;
    e.values = {{QStringLiteral("name"), trimmedText(d.edtNaimk)},
                {QStringLiteral("name_p"), trimmedText(d.edtNaimk_p)},
                {QStringLiteral("inn"), trimmedText(d.edtInn)},
                {QStringLiteral("type_taxpayer"), d.typeIndex()}};
    e.marked = d.chbMark->isChecked();
    return e;
}

std::optional<Entry> runNalog(CommandContext& ctx, const Record* shown) {
    TfrmNalog d(ctx.port, ctx.parent);
    const TaxpayerList taxpayers = taxpayerList(ctx.store);
    d.setTaxpayers(taxpayers.items, taxpayers.ids, taxpayers.types);
    if (shown) {
        d.edtKBK->setMaskedText(shown->trimmed(QStringLiteral("kbk")));
        d.edtNaimk->setText(shown->trimmed(QStringLiteral("name_nalog")));
        d.edtOKATO->setMaskedText(shown->trimmed(QStringLiteral("okato")));
        d.edtKpp->setMaskedText(shown->trimmed(QStringLiteral("kpp")));
    }
    d.presetTaxpayer(presetIndex(taxpayers.ids, shown, QStringLiteral("id_taxpayer"), taxpayers.lastMarked));
    if (!run(ctx, d))
        return std::nullopt;
    Entry e;
    e.values = {{QStringLiteral("kbk"), trimmedText(d.edtKBK)},
                {QStringLiteral("name_nalog"), trimmedText(d.edtNaimk)},
                {QStringLiteral("okato"), trimmedText(d.edtOKATO)},
                {QStringLiteral("kpp"), trimmedText(d.edtKpp)},
                {QStringLiteral("id_taxpayer"), d.taxpayerId(keptId(shown, QStringLiteral("id_taxpayer")))}};
    return e;
}

std::optional<Entry> runBank(CommandContext& ctx, const Record* shown, BankDialog& d,
                             const QString& bikColumn) {
    if (shown) {
        d.edtNaimk->setText(shown->trimmed(QStringLiteral("name_bank")));
        d.edtNaimk_p->setPlainText(shown->trimmed(QStringLiteral("name_bank_p")));
        d.edtInn->setMaskedText(shown->trimmed(QStringLiteral("inn_bank")));
        d.edtKpp->setMaskedText(shown->trimmed(QStringLiteral("kpp_bank")));
        d.edtBik->setMaskedText(shown->trimmed(bikColumn));
        d.edtSchet->setMaskedText(shown->trimmed(QStringLiteral("korschet")));
    }
    if (!run(ctx, d))
        return std::nullopt;
    Entry e;
    e.values = {{QStringLiteral("name_bank"), trimmedText(d.edtNaimk)},
                {QStringLiteral("name_bank_p"), trimmedText(d.edtNaimk_p)},
                {QStringLiteral("inn_bank"), trimmedText(d.edtInn)},
                {QStringLiteral("kpp_bank"), trimmedText(d.edtKpp)},
                {bikColumn, trimmedText(d.edtBik)},
                {QStringLiteral("korschet"), trimmedText(d.edtSchet)}};
    return e;
}

std::optional<Entry> runPoluch(CommandContext& ctx, const Record* shown) {
    TfrmPoluch d(ctx.port, ctx.parent);
    fillBanks(ctx.store, QStringLiteral("bank_poluch"), d.banks());
    if (shown) {
        d.edtNaimk->setText(shown->trimmed(QStringLiteral("name_poluch")));
        d.edtNaimk_p->setPlainText(shown->trimmed(QStringLiteral("name_p")));
        d.edtInn->setMaskedText(shown->trimmed(QStringLiteral("inn_poluch")));
        d.edtKpp->setMaskedText(shown->trimmed(QStringLiteral("kpp_poluch")));
        d.edtSchet->setMaskedText(shown->trimmed(QStringLiteral("schet_poluch")));
        d.chbMark->setChecked(isMarked(*shown));
    }
    d.cmbBank->setCurrentIndex(presetIndex(d.banks().ids, shown, QStringLiteral("id_bank"), 0));
    if (!run(ctx, d))
        return std::nullopt;
    Entry e;
    e.values = {{QStringLiteral("name_poluch"), trimmedText(d.edtNaimk)},
                {QStringLiteral("name_p"), trimmedText(d.edtNaimk_p)},
                {QStringLiteral("inn_poluch"), trimmedText(d.edtInn)},
                {QStringLiteral("kpp_poluch"), trimmedText(d.edtKpp)},
                {QStringLiteral("schet_poluch"), trimmedText(d.edtSchet)},
                {QStringLiteral("id_bank"), d.banks().chosenId(keptId(shown, QStringLiteral("id_bank")))}};
    e.marked = d.chbMark->isChecked();
    return e;
}

std::optional<Entry> runRasschet(CommandContext& ctx, const Record* shown) {
    TfrmRasschet d(ctx.port, ctx.parent);
    const TaxpayerList taxpayers = taxpayerList(ctx.store);
    d.taxpayers().fill(taxpayers.items, taxpayers.ids);
    fillBanks(ctx.store, QStringLiteral("bank"), d.banks());
    if (shown) {
        d.edtSchet->setMaskedText(shown->trimmed(QStringLiteral("n_schet")));
        d.chbMark->setChecked(isMarked(*shown));
    }
    d.cmbBank->setCurrentIndex(presetIndex(d.banks().ids, shown, QStringLiteral("id_bank"), 0));
    d.cmbTaxpayer->setCurrentIndex(
        presetIndex(taxpayers.ids, shown, QStringLiteral("id_taxpayer"), taxpayers.lastMarked));
    if (!run(ctx, d))
        return std::nullopt;
    Entry e;
    const int taxpayer = d.taxpayers().chosenId(keptId(shown, QStringLiteral("id_taxpayer")));
    e.values = {{QStringLiteral("n_schet"), trimmedText(d.edtSchet)},
                {QStringLiteral("id_bank"), d.banks().chosenId(keptId(shown, QStringLiteral("id_bank")))},
                {QStringLiteral("id_taxpayer"), taxpayer}};
    e.marked = d.chbMark->isChecked();
    e.scopeColumn = QStringLiteral("id_taxpayer");
    e.scopeValue = taxpayer;
    return e;
}

std::optional<Entry> runCodeName(CommandContext& ctx, const Record* shown, CodeNameDialog& d,
                                 const QString& codeColumn, const QString& nameColumn) {
    if (shown) {
        d.edtNaimk->setText(shown->trimmed(nameColumn));
        d.edtCod->setMaskedText(shown->trimmed(codeColumn));
        d.chbMark->setChecked(isMarked(*shown));
    }
    if (!run(ctx, d))
        return std::nullopt;
    Entry e;
    e.values = {{nameColumn, trimmedText(d.edtNaimk)}, {codeColumn, trimmedText(d.edtCod)}};
    e.marked = d.chbMark->isChecked();
    return e;
}

std::optional<Entry> runVidPlat(CommandContext& ctx, const Record* shown) {
    TfrmVidPlat d(ctx.port, ctx.parent);
    if (shown) {
        d.edtNaimk->setText(shown->trimmed(QStringLiteral("name_vidplat")));
        d.chbMark->setChecked(isMarked(*shown));
    }
    if (!run(ctx, d))
        return std::nullopt;
    Entry e;
    e.values = {{QStringLiteral("name_vidplat"), trimmedText(d.edtNaimk)}};
    e.marked = d.chbMark->isChecked();
    return e;
}

// Creates the book's dialog, fills it (from `shown` for Edit, empty for Add),
// shows it and, on OK, reads it back. nullopt on Cancel.
std::optional<Entry> runBookDialog(CommandContext& ctx, const Book& book, const Record* shown) {
    const QString token = book.token;
    if (token == QLatin1String("TAXPAYER"))
        return runTaxpayer(ctx, shown);
    if (token == QLatin1String("NALOG"))
        return runNalog(ctx, shown);
    if (token == QLatin1String("BANK")) {
        TfrmBank d(ctx.port, ctx.parent);
        return runBank(ctx, shown, d, QStringLiteral("bik_banl"));
    }
    if (token == QLatin1String("BANK_POLUCH")) {
        TfrmBankPoluch d(ctx.port, ctx.parent);
        return runBank(ctx, shown, d, QStringLiteral("bik_bank"));
    }
    if (token == QLatin1String("POLUCH"))
        return runPoluch(ctx, shown);
    if (token == QLatin1String("RASSCHET"))
        return runRasschet(ctx, shown);
    if (token == QLatin1String("VID_OPER")) {
        TfrmVid_Oper d(ctx.port, ctx.parent);
        return runCodeName(ctx, shown, d, QStringLiteral("cod_vid_oper"), QStringLiteral("vid_oper"));
    }
    if (token == QLatin1String("OCHER_PL")) {
        TfrmOcher_Pl d(ctx.port, ctx.parent);
        return runCodeName(ctx, shown, d, QStringLiteral("cod_ocher_pl"), QStringLiteral("name_ocher"));
    }
    return runVidPlat(ctx, shown);
}

// Add needs the books its pick lists are drawn from.
bool addAllowed(CommandContext& ctx, const QString& token) {
    QString text;
    if (token == QLatin1String("POLUCH")) {
        if (ctx.store.count(QStringLiteral("bank_poluch")) == 0)
            text = QStringLiteral("ДОБАВИТЬ ЗАПИСЬ НЕВОЗМОЖНО!\nПУСТОЙ СПРАВОЧНИК БАНКОВ ПОЛУЧАТЕЛЕЙ.");
    } else if (token == QLatin1String("NALOG")) {
        if (ctx.store.count(QStringLiteral("taxpayer")) == 0)
            text = QStringLiteral(
                "ДОБАВИТЬ ЗАПИСЬ НЕВОЗМОЖНО, ТАК КАК:\n- НЕТ ИНФОРМАЦИИ ПО НАЛОГОПЛАТЕЛЬЩИКАМ.\n");
    } else if (token == QLatin1String("RASSCHET")) {
        QString lines;
        if (ctx.store.count(QStringLiteral("bank")) == 0)
            lines += QStringLiteral("- НЕ ЗАПОЛНЕН СПРАВОЧНИК БАНКОВ\n");
        if (ctx.store.count(QStringLiteral("taxpayer")) == 0)
            lines += QStringLiteral("- - НЕТ ИНФОРМАЦИИ ПО НАЛОГОПЛАТЕЛЬЩИКАМ.\n");
        if (!lines.isEmpty())
            text = QStringLiteral("ДОБАВИТЬ ЗАПИСЬ НЕВОЗМОЖНО, ТАК КАК:\n") + lines;
    }
    if (text.isEmpty())
        return true;
    ctx.port.message(text, MsgIcon::Warning, MsgButton::Yes, MsgButton::Yes);
    return false;
}

// The record's mark is written with its fields; when the box is ticked the
// mark is taken from every other row of the book (accounts: of the same
// taxpayer) and set on this one.
void moveMarkTo(Store& store, const Book& book, int key, const Entry& entry) {
    store.updateWhere(book.table, entry.scopeColumn, entry.scopeValue, {{QStringLiteral("mark"), QString()}});
    store.updateWhere(book.table, book.key, key, {{QStringLiteral("mark"), QStringLiteral("*")}});
}

// The browse window of the book shows the record just written.
void showRecord(CommandContext& ctx, const Book& book, int key) {
    if (BrowseCursor* cursor = ctx.cursors.byToken(book.token))
        cursor->locate(book.key, key);
}

// The book's table row behind the browse window's current row: for the
// books shown through a query, the row with the query row's key.
std::optional<Record> currentTableRow(CommandContext& ctx, const Book& book, const Record& shown) {
    if (book.viaQuery)
        return ctx.store.find(book.table, book.key, shown.integer(book.key));
    return ctx.store.findRow(book.table, shown.rowid());
}

// What Edit and Delete act on: the book of the token, its browse cursor, the
// row shown there and the table row behind it. Nothing when there is no such
// book or cursor, the book is empty, or the table row is gone.
struct CurrentRecord {
    const Book* book;
    BrowseCursor* cursor;
    Record shown;
    Record row;
};

std::optional<CurrentRecord> currentRecord(CommandContext& ctx, const QString& token) {
    const Book* book = bookFor(token);
    BrowseCursor* cursor = book ? ctx.cursors.byToken(token) : nullptr;
    if (!cursor)
        return std::nullopt;
    const std::optional<Record> shown = cursor->current();
    if (!shown)
        return std::nullopt;
    const std::optional<Record> row = currentTableRow(ctx, *book, *shown);
    if (!row)
        return std::nullopt;
    return CurrentRecord{book, cursor, *shown, *row};
}

const QString inJournal = QStringLiteral("- В ЖУРНАЛЕ ПЛАТЕЖНЫХ ДОКУМЕНТОВ");

QString cannotDelete(int spaces, const QString& where) {
    return QString(spaces, QLatin1Char(' ')) + QStringLiteral("УДАЛИТЬ ЗАПИСЬ НЕВОЗМОЖНО!\n") +
           QStringLiteral("ЗАПИСЬ ИСПОЛЬЗУЕТСЯ В ") + where + QLatin1Char('.');
}

QString listMessage(const QStringList& places) {
    QString text = QStringLiteral("УДАЛИТЬ ЗАПИСЬ НЕВОЗМОЖНО!\nЗАПИСЬ ИСПОЛЬЗУЕТСЯ В :\n");
    for (const QString& place : places)
        text += place + QLatin1Char('\n');
    return text;
}

// The message that refuses the deletion of the record with the key, or
// empty text when nothing refers to it.
QString deletionRefusal(const Store& store, const QString& token, int key) {
    const auto used = [&](const char* table, const char* column) {
        return store.exists(QLatin1String(table), QLatin1String(column), key);
    };
    if (token == QLatin1String("BANK"))
        return used("rasschet", "id_bank")
                   ? cannotDelete(33, QStringLiteral("СПРАВОЧНИКЕ СЧЕТОВ НАЛОГОПЛАТЕЛЬЩИКА"))
                   : QString();
    if (token == QLatin1String("BANK_POLUCH"))
        return used("poluch", "id_bank") ? cannotDelete(20, QStringLiteral("СПРАВОЧНИКЕ ПОЛУЧАТЕЛЕЙ"))
                                         : QString();
    if (token == QLatin1String("POLUCH"))
        return used("journal_platej", "id_poluch")
                   ? cannotDelete(16, QStringLiteral("ЖУРНАЛЕ ПЛАТЕЖНЫХ ДОКУМЕНТОВ"))
                   : QString();
    QStringList places;
    if (token == QLatin1String("TAXPAYER")) {
        if (used("nalog", "id_taxpayer"))
            places << QStringLiteral("- СПРАВОЧНИКЕ НАЛОГОВ");
        if (used("rasschet", "id_taxpayer"))
            places << QStringLiteral("- СПРАВОЧНИКЕ БАНКОВСКИХ СЧЕТОВ");
        if (used("journal_platej", "id_taxpayer"))
            places << inJournal;
    } else {
        const char* column = token == QLatin1String("NALOG")      ? "id_nalog"
                             : token == QLatin1String("RASSCHET") ? "id_rasschet"
                             : token == QLatin1String("VID_OPER") ? "id_vid"
                             : token == QLatin1String("OCHER_PL") ? "id_ocher"
                                                                  : "id_vidplat";
        if (used("journal_platej", column))
            places << inJournal;
    }
    return places.isEmpty() ? QString() : listMessage(places);
}

} // namespace

void addReferenceRecord(CommandContext& ctx) {
    const QString token = ctx.token.trimmed();
    const Book* book = bookFor(token);
    if (!book || !ctx.store.hasCounter(token))
        return;
    if (!addAllowed(ctx, token))
        return;
    std::optional<Entry> entry = runBookDialog(ctx, *book, nullptr);
    if (!entry)
        return;
    if (book->hasMark)
        entry->values.append({QStringLiteral("mark"), QString()});
    // The key, the row and the mark are written together or not at all.
    int key = 0;
    ctx.store.transaction([&] {
        key = ctx.store.insertWithNewKey(token, book->table, book->key, entry->values);
        if (book->hasMark && entry->marked)
            moveMarkTo(ctx.store, *book, key, *entry);
    });
    showRecord(ctx, *book, key);
    if (ctx.updateRecordActions)
        ctx.updateRecordActions();
}

void editReferenceRecord(CommandContext& ctx) {
    const std::optional<CurrentRecord> current = currentRecord(ctx, ctx.token.trimmed());
    if (!current)
        return; // an empty book has no record to edit
    const Book* book = current->book;
    BrowseCursor* cursor = current->cursor;
    const Record* row = &current->row;
    std::optional<Entry> entry = runBookDialog(ctx, *book, &current->shown);
    if (!entry)
        return;
    const int key = row->integer(book->key);
    if (book->hasMark)
        entry->values.append({QStringLiteral("mark"), entry->marked ? QStringLiteral("*") : QString()});
    ctx.store.transaction([&] {
        ctx.store.update(book->table, row->rowid(), entry->values);
        if (book->hasMark && entry->marked)
            moveMarkTo(ctx.store, *book, key, *entry);
    });
    if (book->viaQuery)
        cursor->locate(book->key, key);
    else
        cursor->locateRowid(row->rowid());
}

bool confirmDeletion(UserPort& port) {
    for (const QString& question :
         {QStringLiteral("УДАЛИТЬ ЗАПИСЬ?"), QStringLiteral("ВЫ УВЕРЕНЫ. ПРОДОЛЖИТЬ?")})
        if (port.message(question, MsgIcon::Warning, MsgButton::Yes | MsgButton::No) != MsgButton::Yes)
            return false;
    return true;
}

void deleteReferenceRecord(CommandContext& ctx) {
    const QString token = ctx.token.trimmed();
    const std::optional<CurrentRecord> current = currentRecord(ctx, token);
    if (!current)
        return;
    const Book* book = current->book;
    BrowseCursor* cursor = current->cursor;
    const Record* row = &current->row;
    const QString refusal = deletionRefusal(ctx.store, token, row->integer(book->key));
    if (!refusal.isEmpty()) {
        ctx.port.message(refusal, MsgIcon::Warning, MsgButton::Yes, MsgButton::Yes);
        return;
    }
    ctx.store.remove(book->table, row->rowid());
    if (cursor->isEmpty() && ctx.setEmptyTableActions)
        ctx.setEmptyTableActions();
}

} // namespace tarvena
