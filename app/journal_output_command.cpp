#include "app/journal_output_command.h"

#include "app/backup_command.h"
#include "app/command_file.h"
#include "app/command_line.h"
#include "app/data_source_entry.h"
#include "core/error.h"
#include "data/browse_cursor.h"
#include "data/schema_names.h"
#include "data/store.h"
#include "output/bank_export.h"
#include "output/document_printer.h"
#include "output/output_state.h"
#include "output/payment_document.h"
#include "platform/log.h"
#include "platform/system.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextStream>

#include <memory>
#include <optional>

namespace tarvena {

namespace {

constexpr db::Table kJournal = db::journal_platej::table;

// What the command was asked for, read from its options; error: why not (exit 2).
struct JournalChoice {
    JournalFilter range; // empty: every order
    bool unprinted = false;
    QString shown; // how the messages name the orders chosen: "", " без даты печати", " с датой с … по …"
    QString error;
};

std::optional<QDate> readDate(const CommandLineRequest& request, const char* option, QString* error) {
    const QString name = QString::fromLatin1(option);
    if (!request.values.contains(name))
        return QDate();
    const QString text = request.values.value(name).trimmed();
    // "01.03.2026", also "1.3.2026".
    const QDate date = QDate::fromString(text, QStringLiteral("d.M.yyyy"));
    if (!date.isValid()) {
        *error = QStringLiteral("значение %1 «%2» не является датой ДД.ММ.ГГГГ").arg(name, text);
        return std::nullopt;
    }
    return date;
}

QString dateText(const QDate& date) {
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

JournalChoice readChoice(const CommandLineRequest& request) {
    JournalChoice choice;
    choice.unprinted = request.values.contains(QStringLiteral("--unprinted"));
    const std::optional<QDate> from = readDate(request, "--from", &choice.error);
    if (!from)
        return choice;
    const std::optional<QDate> to = readDate(request, "--to", &choice.error);
    if (!to)
        return choice;
    if (from->isValid() && to->isValid() && *from > *to) {
        choice.error = QStringLiteral("начало периода %1 (--from) позже его конца %2 (--to)")
                           .arg(dateText(*from), dateText(*to));
        return choice;
    }
    using Column = FilterComparison::Column;
    using Op = FilterComparison::Op;
    if (from->isValid() && to->isValid()) {
        choice.range.add(FilterClause::dateRange(*from, *to));
        choice.shown = QStringLiteral(" с датой с %1 по %2").arg(dateText(*from), dateText(*to));
    } else if (from->isValid()) {
        choice.range.add({{{Column::DataPlat, Op::GreaterOrEqual, *from}},
                          QStringLiteral("Data_plat >= %1").arg(dateText(*from)),
                          false});
        choice.shown = QStringLiteral(" с датой не раньше %1").arg(dateText(*from));
    } else if (to->isValid()) {
        choice.range.add({{{Column::DataPlat, Op::LessOrEqual, *to}},
                          QStringLiteral("Data_plat <= %1").arg(dateText(*to)),
                          false});
        choice.shown = QStringLiteral(" с датой не позже %1").arg(dateText(*to));
    }
    if (choice.unprinted)
        choice.shown = QStringLiteral(" без даты печати");
    return choice;
}

// The journal's orders chosen, in stored order, read one at a time: all or
// those of the range as the journal window's cursor gives them, or those
// without a print date from the print date's index, as the mass print does.
class JournalOrders {
public:
    JournalOrders(Store& store, const JournalChoice& choice) : store_(store), cursors_(store) {
        if (choice.unprinted) {
            rows_ = store.unprintedJournalRows(choice.range);
            return;
        }
        BrowseCursor& journal = cursors_.journal();
        if (!choice.range.isEmpty())
            journal.setFilter(choice.range);
        journal.open();
        cursor_ = &journal;
    }
    int count() const { return cursor_ ? cursor_->count() : int(rows_.size()); }
    // nullopt for an order deleted since the orders were counted.
    std::optional<Record> at(int i) const {
        if (cursor_)
            return cursor_->recordAt(i);
        return store_.findRow(kJournal, rows_[i]);
    }

private:
    Store& store_;
    BrowseCursors cursors_;
    BrowseCursor* cursor_ = nullptr;
    QVector<qint64> rows_;
};

// The program's database, opened for reading only: the file read-only, also
// while the program works on it (its lock keeps out another copy of the
// program, not a reader); on a server the entry's database, with the password
// asked when libpq's sources lack it. nullptr when it cannot be opened (said).
std::unique_ptr<Store> openForReading(JournalCommandPlace& place) {
    QString error;
    try {
        if (entryEngine(place.registry) == Store::Engine::PostgreSQL) {
            ServerAddress address = entryServer(place.registry);
            checkEntryServer(address, place.registry);
            if (!obtainPassword(address, address.database, place.ask, place.err))
                return nullptr;
            std::unique_ptr<Store> store = Store::openServer(address, &error);
            if (!store)
                place.err << error << Qt::endl;
            return store;
        }
        const QString path = programDatabasePath(place.registry, place.folder);
        Store::OpenReport report;
        std::unique_ptr<Store> store = Store::open(path, &error, &report, {}, Store::Access::ReadOnly);
        if (!store)
            place.err << error << Qt::endl;
        // Only reading, the command upgrades no database: the program does, at its start.
        if (report.schemaRefused)
            place.err << QStringLiteral(
                             "Команды без окна базу данных не обновляют: если она старше этой "
                             "программы, запустите программу (она обновит базу данных при запуске) "
                             "и повторите команду.")
                      << Qt::endl;
        return store;
    } catch (const Error& e) {
        place.err << e.text() << Qt::endl;
        return nullptr;
    }
}

// What both commands do first: the options read, the database opened. false
// (with *code) when the command goes no further.
struct Prepared {
    JournalChoice choice;
    QString target;
    std::unique_ptr<Store> store;
};
bool prepare(JournalCommandPlace& place, const CommandLineRequest& request, Prepared* p, int* code) {
    p->choice = readChoice(request);
    const QString error = request.error.isEmpty() ? p->choice.error : request.error;
    if (!error.isEmpty()) {
        place.err << error << Qt::endl << commandUsage(request.command) << Qt::endl;
        *code = kCommandWrongOptions;
        return false;
    }
    p->target = QFileInfo(QDir(place.currentFolder), request.operand).absoluteFilePath();
    p->store = openForReading(place);
    if (!p->store) {
        *code = kCommandFailed;
        return false;
    }
    return true;
}

bool overwriteAllowed(const CommandLineRequest& request) {
    return request.values.contains(QStringLiteral("--overwrite"));
}

int nothingToWrite(JournalCommandPlace& place, const Prepared& p) {
    place.err << QStringLiteral("В журнале нет платежных поручений%1: файл %2 не записан.")
                     .arg(p.choice.shown, QDir::toNativeSeparators(p.target))
              << Qt::endl;
    return kCommandNothingToWrite;
}

} // namespace

int printPdfCommand(JournalCommandPlace& place, const CommandLineRequest& request) {
    Prepared p;
    int code = 0;
    if (!prepare(place, request, &p, &code))
        return code;
    try {
        const JournalOrders orders(*p.store, p.choice);
        if (orders.count() == 0)
            return nothingToWrite(place, p);
        CommandFile file(p.target, overwriteAllowed(request));
        file.check(p.store->path());

        // As the print from the menu lays its orders out: the printing
        // template (not the preview's), its fields filled from each order.
        OutputState state;
        state.templateFolder = place.folder;
        const Document form = Document::fromTemplate(paymentTemplatePath(state), {});
        PaymentDocumentFiller filler(*p.store);
        int written = 0;
        {
            PdfPages pages(file.open(), QStringLiteral("Платежные поручения"));
            for (int i = 0; i < orders.count(); ++i) {
                const std::optional<Record> order = orders.at(i);
                if (!order)
                    continue;
                pages.add(form.withValues(filler.fill(*order)),
                          QStringLiteral("Не удалось нарисовать страницу платежного поручения № %1 от %2.")
                              .arg(order->trimmed(db::journal_platej::id_journal),
                                   order->trimmed(db::journal_platej::data_plat)));
                ++written;
            }
            if (written == 0)
                return nothingToWrite(place, p);
            if (!pages.finish())
                file.fail(QStringLiteral("ошибка записи на диск (возможно, на нём нет места)"));
        }
        file.commit();
        qCInfo(lcPrint).noquote() << "платежные поручения записаны в PDF"
                                  << QDir::toNativeSeparators(p.target) << "страниц" << written << "из"
                                  << p.store->place();
        place.out << QStringLiteral(
                         "Платежные поручения%1 (%2) записаны в файл %3, каждое на своей странице. "
                         "Даты печати не поставлены.")
                         .arg(p.choice.shown)
                         .arg(written)
                         .arg(QDir::toNativeSeparators(p.target))
                  << Qt::endl;
        return 0;
    } catch (const Error& e) {
        qCWarning(lcError).noquote() << "PDF платежных поручений не записан:" << e.text();
        place.err << e.text() << Qt::endl;
        return kCommandFailed;
    }
}

int exportBankCommand(JournalCommandPlace& place, const CommandLineRequest& request) {
    Prepared p;
    int code = 0;
    if (!prepare(place, request, &p, &code))
        return code;
    try {
        // Streamed as the menu's export: each section written to a temporary
        // file as it is made, the file itself only when every order passed.
        const JournalOrders journal(*p.store, p.choice);
        if (journal.count() == 0)
            return nothingToWrite(place, p);
        CommandFile file(p.target, overwriteAllowed(request));
        file.check(p.store->path());
        const std::unique_ptr<QTemporaryFile> sections = exchangeSectionsFile(p.target);
        BankExchangeWriter writer(*p.store, *sections);
        for (int i = 0; i < journal.count(); ++i)
            if (const std::optional<Record> order = journal.at(i))
                writer.add(*order);
        const QString notWritten =
            QStringLiteral("\nФайл %1 не записан.").arg(QDir::toNativeSeparators(p.target));
        if (!writer.banksWithoutCity().isEmpty())
            throw Error(
                QStringLiteral("Выгрузка в банк невозможна: не найден город банка, а банк не примет файл "
                               "с пустым городом. Укажите город в адресе банка в его справочнике.\n") +
                writer.banksWithoutCity().join(QLatin1Char('\n')) + notWritten);
        if (!writer.refusals().isEmpty())
            throw Error(
                QStringLiteral("Выгрузка в банк невозможна: в данных платежных поручений есть символы, "
                               "которых нет в кодировке Windows-1251 файла обмена.\n") +
                writer.refusals().join(QLatin1Char('\n')) + notWritten);
        if (writer.written() == 0)
            return nothingToWrite(place, p);
        if (!writer.finish(file.open(), place.clock.today(),
                           place.timeOfDay ? place.timeOfDay() : QTime::currentTime()))
            file.fail(QStringLiteral("ошибка записи на диск (возможно, на нём нет места)"));
        file.commit();
        qCInfo(lcPrint).noquote() << "выгрузка в банк записана в" << QDir::toNativeSeparators(p.target)
                                  << "платежных поручений" << writer.written() << "из" << p.store->place();
        place.out << QStringLiteral("Выгружено в банк платежных поручений%1: %2. Файл: %3")
                         .arg(p.choice.shown)
                         .arg(writer.written())
                         .arg(QDir::toNativeSeparators(p.target))
                  << Qt::endl;
        return 0;
    } catch (const Error& e) {
        qCWarning(lcError).noquote() << "выгрузка в банк не записана:" << e.text();
        place.err << e.text() << Qt::endl;
        return kCommandFailed;
    }
}

} // namespace tarvena
