#include "refbooks/reference_commands.h"

#include "core/error.h"
#include "data/books.h"
#include "data/browse_cursor.h"
#include "data/record_errors.h"
#include "data/schema_names.h"
#include "data/settings.h"
#include "data/store.h"
#include "refbooks/bik_directory_command.h"
#include "refbooks/memo_edit.h"
#include "refbooks/reference_dialogs.h"
#include "ui/command_context.h"
#include "ui/field_sizes.h"
#include "ui/masked_edit.h"
#include "ui/save_retry.h"
#include "ui/user_port.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>

#include <optional>

namespace tarvena {

namespace {

// The reference book of a token; nullptr for the journal and for a token no book has.
const Book* referenceBook(const QString& token) {
    const Book* book = bookByToken(token);
    return book && book->id != BookId::Journal ? book : nullptr;
}

// What a confirmed dialog gives back: the fields to write, the state of the
// mark box, and the rows among which the mark is unique (all rows of the
// book when scopeColumn is empty; for accounts, the taxpayer's).
struct Entry {
    Values values;
    bool marked = false;
    QString scopeColumn;
    QVariant scopeValue;
    QHash<QString, QString> picked; // a reference column -> the text of its pick list's choice
};

const QString separator = QStringLiteral(" | ");

bool isMarked(const Record& record, const db::Column& mark) {
    return record.trimmed(mark) == QLatin1String("*");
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
    for (const Record& r : store.walk(db::taxpayer::table)) {
        if (isMarked(r, db::taxpayer::mark))
            list.lastMarked = static_cast<int>(list.items.size());
        list.items << r.text(db::taxpayer::name) + separator + r.text(db::taxpayer::inn);
        list.ids << r.integer(db::taxpayer::id_taxpayer);
        list.types << r.integer(db::taxpayer::type_taxpayer);
    }
    return list;
}

// The two bank tables: the same columns, but for the name of the БИК.
struct BankTable {
    db::Table table;
    db::Column id, name, nameP, inn, kpp, bik, korschet;
};

const BankTable taxpayerBanks{db::bank::table,       db::bank::id_bank,  db::bank::name_bank,
                              db::bank::name_bank_p, db::bank::inn_bank, db::bank::kpp_bank,
                              db::bank::bik_banl,    db::bank::korschet};
const BankTable recipientBanks{db::bank_poluch::table,     db::bank_poluch::id_bank,
                               db::bank_poluch::name_bank, db::bank_poluch::name_bank_p,
                               db::bank_poluch::inn_bank,  db::bank_poluch::kpp_bank,
                               db::bank_poluch::bik_bank,  db::bank_poluch::korschet};

// A bank pick list: "inn | kpp | name" as stored, with the keys, and the
// БИК of each bank, by which the dialog checks the account typed.
void fillBanks(const Store& store, const BankTable& banks, PickList& list, QStringList& biks) {
    QStringList items;
    QList<int> ids;
    biks.clear();
    for (const Record& r : store.walk(banks.table)) {
        items << r.text(banks.inn) + separator + r.text(banks.kpp) + separator + r.text(banks.name);
        ids << r.integer(banks.id);
        biks << r.trimmed(banks.bik);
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

// The free-text fields of each book's dialog and the columns they are written
// to (the digit fields are held to their widths by their masks).
ColumnFields textFields(BookId book) {
    const QString name = QStringLiteral("edtNaimk");
    const QString full = QStringLiteral("edtNaimk_p");
    switch (book) {
    case BookId::Taxpayer:
        return {{name, db::taxpayer::name}, {full, db::taxpayer::name_p}};
    case BookId::Nalog:
        return {{name, db::nalog::name_nalog}};
    case BookId::Bank:
        return {{name, db::bank::name_bank}, {full, db::bank::name_bank_p}};
    case BookId::BankPoluch:
        return {{name, db::bank_poluch::name_bank}, {full, db::bank_poluch::name_bank_p}};
    case BookId::Poluch:
        return {{name, db::poluch::name_poluch}, {full, db::poluch::name_p}};
    case BookId::VidOper:
        return {{name, db::vid_oper::vid_oper}};
    case BookId::OcherPl:
        return {{name, db::ocher_pl::name_ocher}};
    case BookId::VidPlat:
        return {{name, db::vidplat::name_vidplat}};
    case BookId::Rasschet: // an account number and two pick lists
    case BookId::Journal:
        break;
    }
    return {};
}

// Every book's dialog is shown here: its text fields take no more than their
// columns hold, and nothing the printed forms cannot show.
bool run(CommandContext& ctx, ReferenceDialog& dialog) {
    if (const Book* book = referenceBook(ctx.token)) {
        const ColumnFields fields = textFields(book->id);
        limitToColumns(&dialog, fields,
                       [&](const QString& column) { return ctx.store.width(book->table, column); });
        QList<QWidget*> printed;
        for (const auto& [name, column] : fields)
            if (auto* field = dialog.findChild<QWidget*>(name))
                printed.append(field);
        dialog.checkPrintableIn(ctx.printable, printed);
    }
    return ctx.port.runDialog(dialog) == QDialog::Accepted;
}

std::optional<Entry> runTaxpayer(CommandContext& ctx, const Record* shown) {
    TfrmTaxPayer d(ctx.port, ctx.parent);
    if (shown) {
        d.edtNaimk->setText(shown->trimmed(db::taxpayer::name));
        d.edtNaimk_p->setPlainText(shown->trimmed(db::taxpayer::name_p));
        d.edtInn->setMaskedText(shown->trimmed(db::taxpayer::inn));
        d.setTypeIndex(shown->integer(db::taxpayer::type_taxpayer));
        d.chbMark->setChecked(isMarked(*shown, db::taxpayer::mark));
    }
    if (!run(ctx, d))
        return std::nullopt;
    Entry e;
    e.values = {{db::taxpayer::name, trimmedText(d.edtNaimk)},
                {db::taxpayer::name_p, trimmedText(d.edtNaimk_p)},
                {db::taxpayer::inn, trimmedText(d.edtInn)},
                {db::taxpayer::type_taxpayer, d.typeIndex()}};
    e.marked = d.chbMark->isChecked();
    return e;
}

std::optional<Entry> runNalog(CommandContext& ctx, const Record* shown) {
    TfrmNalog d(ctx.port, ctx.parent);
    d.setFillingRules(fillingRules(ctx.store));
    const TaxpayerList taxpayers = taxpayerList(ctx.store);
    d.setTaxpayers(taxpayers.items, taxpayers.ids, taxpayers.types);
    if (shown) {
        d.edtKBK->setMaskedText(shown->trimmed(db::nalog::kbk));
        d.edtNaimk->setText(shown->trimmed(db::nalog::name_nalog));
        d.edtOKATO->setMaskedText(shown->trimmed(db::nalog::okato));
        d.edtKpp->setMaskedText(shown->trimmed(db::nalog::kpp));
    }
    d.presetTaxpayer(presetIndex(taxpayers.ids, shown, db::nalog::id_taxpayer, taxpayers.lastMarked));
    if (!run(ctx, d))
        return std::nullopt;
    Entry e;
    e.values = {{db::nalog::kbk, trimmedText(d.edtKBK)},
                {db::nalog::name_nalog, trimmedText(d.edtNaimk)},
                {db::nalog::okato, trimmedText(d.edtOKATO)},
                {db::nalog::kpp, trimmedText(d.edtKpp)},
                {db::nalog::id_taxpayer, d.taxpayerId(keptId(shown, db::nalog::id_taxpayer))}};
    e.picked.insert(db::nalog::id_taxpayer, d.cmbTaxpayer->currentText());
    return e;
}

std::optional<Entry> runBank(CommandContext& ctx, const Record* shown, BankDialog& d, const BankTable& bank) {
    if (shown) {
        d.edtNaimk->setText(shown->trimmed(bank.name));
        d.edtNaimk_p->setPlainText(shown->trimmed(bank.nameP));
        d.edtInn->setMaskedText(shown->trimmed(bank.inn));
        d.edtKpp->setMaskedText(shown->trimmed(bank.kpp));
        d.edtBik->setMaskedText(shown->trimmed(bank.bik));
        d.edtSchet->setMaskedText(shown->trimmed(bank.korschet));
    }
    d.setBikDirectory(bikLookup(ctx.store));
    if (!run(ctx, d))
        return std::nullopt;
    Entry e;
    e.values = {{bank.name, trimmedText(d.edtNaimk)}, {bank.nameP, trimmedText(d.edtNaimk_p)},
                {bank.inn, trimmedText(d.edtInn)},    {bank.kpp, trimmedText(d.edtKpp)},
                {bank.bik, trimmedText(d.edtBik)},    {bank.korschet, trimmedText(d.edtSchet)}};
    return e;
}

std::optional<Entry> runPoluch(CommandContext& ctx, const Record* shown) {
    TfrmPoluch d(ctx.port, ctx.parent);
    fillBanks(ctx.store, recipientBanks, d.banks(), d.bankBiks);
    if (shown) {
        d.edtNaimk->setText(shown->trimmed(db::poluch::name_poluch));
        d.edtNaimk_p->setPlainText(shown->trimmed(db::poluch::name_p));
        d.edtInn->setMaskedText(shown->trimmed(db::poluch::inn_poluch));
        d.edtKpp->setMaskedText(shown->trimmed(db::poluch::kpp_poluch));
        d.edtSchet->setMaskedText(shown->trimmed(db::poluch::schet_poluch));
        d.chbMark->setChecked(isMarked(*shown, db::poluch::mark));
    }
    d.cmbBank->setCurrentIndex(presetIndex(d.banks().ids, shown, db::poluch::id_bank, 0));
    if (!run(ctx, d))
        return std::nullopt;
    Entry e;
    e.values = {{db::poluch::name_poluch, trimmedText(d.edtNaimk)},
                {db::poluch::name_p, trimmedText(d.edtNaimk_p)},
                {db::poluch::inn_poluch, trimmedText(d.edtInn)},
                {db::poluch::kpp_poluch, trimmedText(d.edtKpp)},
                {db::poluch::schet_poluch, trimmedText(d.edtSchet)},
                {db::poluch::id_bank, d.banks().chosenId(keptId(shown, db::poluch::id_bank))}};
    e.picked.insert(db::poluch::id_bank, d.cmbBank->currentText());
    e.marked = d.chbMark->isChecked();
    return e;
}

std::optional<Entry> runRasschet(CommandContext& ctx, const Record* shown) {
    TfrmRasschet d(ctx.port, ctx.parent);
    const TaxpayerList taxpayers = taxpayerList(ctx.store);
    d.taxpayers().fill(taxpayers.items, taxpayers.ids);
    fillBanks(ctx.store, taxpayerBanks, d.banks(), d.bankBiks);
    if (shown) {
        d.edtSchet->setMaskedText(shown->trimmed(db::rasschet::n_schet));
        d.chbMark->setChecked(isMarked(*shown, db::rasschet::mark));
    }
    d.cmbBank->setCurrentIndex(presetIndex(d.banks().ids, shown, db::rasschet::id_bank, 0));
    d.cmbTaxpayer->setCurrentIndex(
        presetIndex(taxpayers.ids, shown, db::rasschet::id_taxpayer, taxpayers.lastMarked));
    if (!run(ctx, d))
        return std::nullopt;
    Entry e;
    const int taxpayer = d.taxpayers().chosenId(keptId(shown, db::rasschet::id_taxpayer));
    e.values = {{db::rasschet::n_schet, trimmedText(d.edtSchet)},
                {db::rasschet::id_bank, d.banks().chosenId(keptId(shown, db::rasschet::id_bank))},
                {db::rasschet::id_taxpayer, taxpayer}};
    e.picked.insert(db::rasschet::id_bank, d.cmbBank->currentText());
    e.picked.insert(db::rasschet::id_taxpayer, d.cmbTaxpayer->currentText());
    e.marked = d.chbMark->isChecked();
    e.scopeColumn = db::rasschet::id_taxpayer;
    e.scopeValue = taxpayer;
    return e;
}

// The two books of a code and a name, with their default mark.
struct CodeNameTable {
    db::Column code, name, mark;
};

const CodeNameTable operationKinds{db::vid_oper::cod_vid_oper, db::vid_oper::vid_oper, db::vid_oper::mark};
const CodeNameTable priorities{db::ocher_pl::cod_ocher_pl, db::ocher_pl::name_ocher, db::ocher_pl::mark};

std::optional<Entry> runCodeName(CommandContext& ctx, const Record* shown, CodeNameDialog& d,
                                 const CodeNameTable& columns) {
    const db::Column& codeColumn = columns.code;
    const db::Column& nameColumn = columns.name;
    if (shown) {
        d.edtNaimk->setText(shown->trimmed(nameColumn));
        d.edtCod->setMaskedText(shown->trimmed(codeColumn));
        d.chbMark->setChecked(isMarked(*shown, columns.mark));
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
        d.edtNaimk->setText(shown->trimmed(db::vidplat::name_vidplat));
        d.chbMark->setChecked(isMarked(*shown, db::vidplat::mark));
    }
    if (!run(ctx, d))
        return std::nullopt;
    Entry e;
    e.values = {{db::vidplat::name_vidplat, trimmedText(d.edtNaimk)}};
    e.marked = d.chbMark->isChecked();
    return e;
}

// Creates the book's dialog, fills it (from `shown` for Edit, empty for Add),
// shows it and, on OK, reads it back. nullopt on Cancel.
std::optional<Entry> runBookDialog(CommandContext& ctx, const Book& book, const Record* shown) {
    switch (book.id) {
    case BookId::Taxpayer:
        return runTaxpayer(ctx, shown);
    case BookId::Nalog:
        return runNalog(ctx, shown);
    case BookId::Bank: {
        TfrmBank d(ctx.port, ctx.parent);
        return runBank(ctx, shown, d, taxpayerBanks);
    }
    case BookId::BankPoluch: {
        TfrmBankPoluch d(ctx.port, ctx.parent);
        return runBank(ctx, shown, d, recipientBanks);
    }
    case BookId::Poluch:
        return runPoluch(ctx, shown);
    case BookId::Rasschet:
        return runRasschet(ctx, shown);
    case BookId::VidOper: {
        TfrmVid_Oper d(ctx.port, ctx.parent);
        return runCodeName(ctx, shown, d, operationKinds);
    }
    case BookId::OcherPl: {
        TfrmOcher_Pl d(ctx.port, ctx.parent);
        return runCodeName(ctx, shown, d, priorities);
    }
    case BookId::VidPlat:
        return runVidPlat(ctx, shown);
    case BookId::Journal:
        break;
    }
    throw Error(QStringLiteral("У книги %1 нет диалога справочника.").arg(book.token));
}

// Shows the book's dialog: the first time filled from `shown` (nothing for
// Add), after a failed save filled with what was typed in it (`entry`).
// Leaves the confirmed input in entry; false on Cancel.
bool runBookDialogAgain(CommandContext& ctx, const Book& book, const Record* shown,
                        std::optional<Entry>& entry) {
    Record typed;
    if (entry) {
        for (const auto& [column, value] : entry->values)
            typed.set(column, value, 0);
        if (book.mark)
            typed.set(*book.mark, entry->marked ? QStringLiteral("*") : QString(), 0);
        shown = &typed;
    }
    entry = runBookDialog(ctx, book, shown);
    return entry.has_value();
}

// Add needs the books its pick lists are drawn from.
bool addAllowed(CommandContext& ctx, const Book& book) {
    const QString text = addRefusal(ctx.store, book);
    if (text.isEmpty())
        return true;
    ctx.port.message(text, MsgIcon::Warning, MsgButton::Yes, MsgButton::Yes);
    return false;
}

// The record's mark is written with its fields; when the box is ticked the
// mark is taken from every other row of the book (accounts: of the same
// taxpayer) and set on this one.
void moveMarkTo(Store& store, const Book& book, int key, const Entry& entry) {
    const db::Column& mark = book.mark.value();
    store.updateWhere(book.table, entry.scopeColumn, entry.scopeValue, {{mark, QString()}});
    store.updateWhere(book.table, book.key, key, {{mark, QStringLiteral("*")}});
}

// The start of every write of a book's record: its table locked against a
// deletion of the records it refers to, and those records checked to be
// still there (another user may have deleted one while the dialog was open).
void requireReferences(Store& store, const Book& book, const Entry& entry, const Values& values) {
    store.lockTables({book.table}, Store::TableLock::Referring);
    requireReferredRecords(store, book.table, values,
                           [&](const QString& column) { return entry.picked.value(column); });
}

// The browse window of the book shows the record just written.
void showRecord(CommandContext& ctx, const Book& book, int key) {
    if (BrowseCursor* cursor = ctx.cursors.byToken(book.token))
        cursor->locate(book.key, key);
}

// The book's table row behind the browse window's current row: for the
// books shown through a query, the row with the query row's key.
std::optional<Record> currentTableRow(CommandContext& ctx, const Book& book, const Record& shown) {
    if (book.shownThroughQuery())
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
    const Book* book = referenceBook(token);
    BrowseCursor* cursor = book ? ctx.cursors.byToken(book->token) : nullptr;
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

// The message that refuses the deletion of the book's record with the key,
// or empty text when nothing refers to it. Every column that refers to the
// book is searched; each one that holds the key adds its place.
QString deletionRefusal(const Store& store, const Book& book, int key) {
    QList<db::Column> columns;
    for (const BookReferrer& referrer : book.referrers)
        columns.append(referrer.column);
    const QList<bool> used = store.existsIn(columns, key);
    QStringList places;
    for (qsizetype i = 0; i < used.size(); ++i)
        if (used[i])
            places << book.referrers[i].place;
    if (places.isEmpty())
        return QString();
    return book.refusalIndent >= 0 ? cannotDelete(book.refusalIndent, places.first()) : listMessage(places);
}

} // namespace

void addReferenceRecord(CommandContext& ctx) {
    const Book* book = referenceBook(ctx.token);
    if (!book || !ctx.store.hasCounter(book->counter))
        return;
    if (!addAllowed(ctx, *book))
        return;
    std::optional<Entry> entry;
    int key = 0;
    const bool saved = saveUntilDone(
        ctx.port, [&] { return runBookDialogAgain(ctx, *book, nullptr, entry); },
        [&] {
            Values values = entry->values;
            if (book->mark)
                values.append({*book->mark, QString()});
            // The key, the row and the mark are written together or not at all.
            ctx.store.transaction([&] {
                requireReferences(ctx.store, *book, *entry, values);
                key = ctx.store.insertWithNewKey(book->counter, book->table, book->key, values);
                if (book->mark && entry->marked)
                    moveMarkTo(ctx.store, *book, key, *entry);
            });
        });
    if (!saved)
        return;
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
    // The table row as read for the dialog: its values fill it, and the save
    // names its version, so that another user's save meanwhile is not
    // overwritten unseen.
    Record read = current->row;
    const qint64 rowid = read.rowid();
    const int key = read.integer(book->key);
    std::optional<Entry> entry;
    QStringList written;      // the columns the last save wrote
    bool othersWrote = false; // another user wrote the row meanwhile
    const auto conflictOf = [&](const Error& e) {
        SaveConflict conflict;
        if (const auto* gone = dynamic_cast<const RecordGoneError*>(&e);
            gone && gone->table() == QString(book->table) && gone->rowid() == rowid) {
            conflict.kind = SaveConflict::Kind::Deleted;
            othersWrote = true;
        } else if (const auto* changed = dynamic_cast<const RecordChangedError*>(&e);
                   changed && changed->table() == QString(book->table) &&
                   changed->stored().rowid() == rowid) {
            conflict.kind = SaveConflict::Kind::Changed;
            othersWrote = true;
            const Record stored = changed->stored();
            for (const FieldText& field : changedFields(ctx.store, book->table, written, read, stored))
                conflict.changes << field.title + QStringLiteral(": «") + field.text + QStringLiteral("»");
            conflict.takeStored = [&read, stored] { read = stored; };
            conflict.reloadDialog = [&entry] { entry.reset(); };
        }
        return conflict;
    };
    const bool saved = saveUntilDone(
        ctx.port, [&] { return runBookDialogAgain(ctx, *book, &read, entry); },
        [&] {
            Values values = entry->values;
            if (book->mark)
                values.append({*book->mark, entry->marked ? QStringLiteral("*") : QString()});
            written.clear();
            for (const auto& pair : values)
                written << pair.first;
            ctx.store.transaction([&] {
                requireReferences(ctx.store, *book, *entry, values);
                ctx.store.update(book->table, rowid, values, read.rowVersion());
                if (book->mark && entry->marked)
                    moveMarkTo(ctx.store, *book, key, *entry);
            });
        },
        conflictOf);
    // The browse window shows the other user's write too, its current row kept
    // where the record is still there.
    if (othersWrote)
        cursor->requery();
    if (!saved)
        return;
    if (book->shownThroughQuery())
        cursor->locate(book->key, key);
    else
        cursor->locateRowid(rowid);
}

bool confirmDeletion(UserPort& port) {
    for (const QString& question :
         {QStringLiteral("УДАЛИТЬ ЗАПИСЬ?"), QStringLiteral("ВЫ УВЕРЕНЫ. ПРОДОЛЖИТЬ?")})
        if (port.message(question, MsgIcon::Warning, MsgButton::Yes | MsgButton::No) != MsgButton::Yes)
            return false;
    return true;
}

void deleteReferenceRecord(CommandContext& ctx) {
    const std::optional<CurrentRecord> current = currentRecord(ctx, ctx.token.trimmed());
    if (!current)
        return;
    const Book* book = current->book;
    BrowseCursor* cursor = current->cursor;
    const Record* row = &current->row;
    // The searches and the deletion in one transaction, with the tables that
    // may refer to the record locked: no order or record can come to refer
    // to it between the searches and its going. The refusal is told after.
    QString refusal;
    ctx.store.transaction([&] {
        ctx.store.lockTables(deletionLockTables(*book), Store::TableLock::Referred);
        refusal = deletionRefusal(ctx.store, *book, row->integer(book->key));
        if (refusal.isEmpty())
            ctx.store.remove(book->table, row->rowid());
    });
    if (!refusal.isEmpty()) {
        ctx.port.message(refusal, MsgIcon::Warning, MsgButton::Yes, MsgButton::Yes);
        return;
    }
    if (cursor->isEmpty() && ctx.setEmptyTableActions)
        ctx.setEmptyTableActions();
}

} // namespace tarvena
