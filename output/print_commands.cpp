#include "output/print_commands.h"

#include "core/error.h"
#include "core/printable_characters.h"
#include "data/browse_cursor.h"
#include "data/schema_names.h"
#include "data/store.h"
#include "output/document_engine.h"
#include "output/document_printer.h"
#include "output/output_state.h"
#include "output/payment_document.h"
#include "output/preview_window.h"
#include "output/print_target.h"
#include "ui/command_context.h"
#include "ui/user_port.h"

#include <memory>
#include <optional>

namespace tarvena {

namespace {

constexpr db::Table kJournal = db::journal_platej::table;
constexpr db::Column kDataPrint = db::journal_platej::data_print;
// A message names at most this many orders, then how many more.
constexpr int kListedOrders = 20;

// The printer of the session, or the real one for this command.
class PrinterChoice {
public:
    explicit PrinterChoice(const OutputState& state) : printer_(state.printer ? state.printer : &real_) {}
    DocumentPrinter& operator*() const { return *printer_; }
    DocumentPrinter* operator->() const { return printer_; }

private:
    CupsDocumentPrinter real_;
    DocumentPrinter* printer_;
};

// "№ 125 от 15.03.2026": how messages name an order.
QString orderLabel(const Record& order) {
    const QString date = order.trimmed(db::journal_platej::data_plat);
    const QString number = QStringLiteral("№ ") + order.trimmed(db::journal_platej::id_journal);
    return date.isEmpty() ? number : number + QStringLiteral(" от ") + date;
}

QString jobTitle(const Record& order) {
    return QStringLiteral("Платежное поручение ") + orderLabel(order);
}

// The file name proposed for the order's PDF: its number and date.
QString pdfFileName(const Record& order) {
    QString name = QStringLiteral("Платежное поручение ") + order.trimmed(db::journal_platej::id_journal);
    const QString date = order.trimmed(db::journal_platej::data_plat);
    if (!date.isEmpty())
        name += QStringLiteral(" от ") + date;
    return name + QStringLiteral(".pdf");
}

QString shownPrinter(const QString& name) {
    return name.isEmpty() ? QStringLiteral("по умолчанию") : name;
}

// Said when a stopped printer took the job: the server keeps it and prints it
// when the printer is started again, so the order counts as printed; printing
// it once more would give a second copy as soon as the queue moves.
QString heldNote(const QString& printer, bool several, bool stamped = true) {
    const QString held = QStringLiteral("Принтер «%1» остановлен: сервер печати принял задание и напечатает "
                                        "его, когда принтер снова запустят.")
                             .arg(printer);
    if (!stamped)
        return held;
    return held + QLatin1Char(' ') +
           (several
                ? QStringLiteral("Даты печати поставлены, чтобы поручения не были напечатаны второй раз.")
                : QStringLiteral("Дата печати поставлена, чтобы поручение не было напечатано второй раз."));
}

// Records the day of printing on the order's row. Without the version the
// order was read with, unlike an edit: the stamp writes the print date alone
// and overwrites nothing another user changed meanwhile, and the paper has
// gone out whatever they changed; refusing the stamp would leave a printed
// order looking unprinted, for the next mass print to print again.
void stampPrintDate(CommandContext& ctx, const Record& order) {
    ctx.store.update(kJournal, order.rowid(), {{kDataPrint, ctx.workDate}});
}

// The lines naming each value of the document that cannot go on paper as it
// is stored, "- поле 24 «Назначение платежа»: ..."; empty when none. The
// store holds nothing of the kind the program writes: such a value comes
// from another program, or a damaged record.
QStringList faultLines(const Document& document) {
    QStringList lines;
    for (const Document::Fault& fault : document.faults()) {
        const QString field =
            QStringLiteral("- поле ") + paymentFieldCaption(fault.field) + QStringLiteral(": ");
        lines << field + (fault.character
                              ? QStringLiteral(
                                    "знак %1, которого нет в шрифте бланка; на бумаге он не появился бы")
                                    .arg(shownCharacter(fault.character))
                              : QStringLiteral("текст длиннее, чем помещается в поле даже шрифтом %1 пт; он "
                                               "закрыл бы соседние поля, подписи и «М.П.»")
                                    .arg(Document::kMinPointSize));
    }
    return lines;
}

const QString kFaultHint = QStringLiteral(
    "Такие значения записала в базу данных другая программа, или запись повреждена. Исправьте поручение "
    "или запись справочника, из которой взято поле.");

// Refuses the order's document when any of its values cannot be printed as stored.
void refuseFaults(const Record& order, const Document& document, const QString& notDone) {
    const QStringList lines = faultLines(document);
    if (lines.isEmpty())
        return;
    throw Error(
        QStringLiteral("Платежное поручение %1 %2: в нем есть значения, которые нельзя напечатать:\n%3\n\n%4")
            .arg(orderLabel(order), notDone, lines.join(QLatin1Char('\n')), kFaultHint));
}

void printOrder(CommandContext& ctx, OutputState& state, const Record& order) {
    PrintDialogOptions options;
    options.offerPrintToFile = true;
    options.copies = 1;
    options.documentName = pdfFileName(order);
    const std::optional<PrintRequest> request = ctx.port.printDialog(options);
    if (!request)
        return;

    state.PreviewMode = false;
    PrinterChoice printer(state);
    JobReceipt receipt;
    try {
        const Document document = makePaymentDocument(order, ctx.store, state);
        refuseFaults(order, document,
                     request->toFile ? QStringLiteral("не записано в файл")
                                     : QStringLiteral("не напечатано"));
        if (request->toFile) {
            const std::optional<QString> path = pdfTarget(ctx.port, *request, pdfFileName(order));
            if (!path)
                return;
            printer->savePdf(document, *path);
        } else {
            receipt =
                printDocument(*printer, document, request->printerName, request->copies, jobTitle(order));
        }
    } catch (const Error& e) {
        // An order printed before keeps its earlier date.
        const bool printedBefore = !order.trimmed(kDataPrint).isEmpty();
        throw Error(
            e.text() +
            QStringLiteral("\nПлатежное поручение %1 %2, дата печати %3.")
                .arg(orderLabel(order),
                     request->toFile ? QStringLiteral("не записано в файл") : QStringLiteral("не напечатано"),
                     printedBefore ? QStringLiteral("не изменена") : QStringLiteral("не поставлена")));
    }
    if (ctx.store.readOnly()) {
        // Printed, but no print date can be recorded: said the first time only.
        if (!state.toldPrintDateNotStamped) {
            state.toldPrintDateNotStamped = true;
            ctx.port.message(QStringLiteral("Дата печати не поставлена: %1.\nВ эту базу данных нельзя "
                                            "записывать, поэтому платежные поручения печатаются без даты "
                                            "печати. Это сообщение больше не появится.")
                                 .arg(ctx.store.readOnlyReason()),
                             MsgIcon::Information, MsgButton::Ok, MsgButton::Ok);
        }
        if (receipt.held)
            ctx.port.message(heldNote(receipt.printerName, false, false), MsgIcon::Information, MsgButton::Ok,
                             MsgButton::Ok);
        return;
    }
    try {
        stampPrintDate(ctx, order);
    } catch (const Error& e) {
        throw Error(e.text() + QStringLiteral("\n\nПлатежное поручение %1 %2, но дата печати не записана.")
                                   .arg(orderLabel(order), request->toFile ? QStringLiteral("записано в файл")
                                                                           : QStringLiteral("напечатано")));
    }
    if (receipt.held)
        ctx.port.message(heldNote(receipt.printerName, false), MsgIcon::Information, MsgButton::Ok,
                         MsgButton::Ok);
}

// The lines naming the orders of the rows that are still unprinted.
QString unprintedList(const Store& store, const QVector<qint64>& rows) {
    QStringList lines;
    qsizetype more = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (lines.size() == kListedOrders) {
            more = rows.size() - i;
            break;
        }
        const std::optional<Record> order = store.findRow(kJournal, rows[i]);
        if (order && order->trimmed(kDataPrint).isEmpty())
            lines << orderLabel(*order);
    }
    if (more)
        lines << QStringLiteral("и еще %1").arg(more);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void printPaymentOrder(CommandContext& ctx, OutputState& state) {
    const std::optional<Record> order = ctx.cursors.journal().current();
    if (!order)
        return;
    printOrder(ctx, state, *order);
}

void printJournalOrder(CommandContext& ctx, OutputState& state, qint64 rowid) {
    const std::optional<Record> order = ctx.store.findRow(kJournal, rowid);
    if (!order)
        throw Error(
            QStringLiteral("Этого платежного поручения больше нет в журнале: оно удалено. Печатать нечего."));
    printOrder(ctx, state, *order);
}

namespace {

// One mass print as it went: the orders claimed for it, those laid out as
// pages, the damaged ones with their faults, and how the job ended.
struct MassPrint {
    QString printerName;       // as the user knows it; the server's name once it accepted the job
    QVector<qint64> unprinted; // the rows claimed
    QVector<qint64> laidOut;
    QStringList damaged; // the orders that cannot be printed as stored, with their faults
    bool stopped = false;
    bool accepted = false;
    JobReceipt receipt;
    std::optional<QString> failure;
};

// A mass print stamps print dates: refused, and said why, on a database that cannot be written.
bool massPrintRefusedForReadOnly(CommandContext& ctx) {
    if (!ctx.store.readOnly())
        return false;
    ctx.port.message(QStringLiteral("Массовая печать невозможна: %1. Она ставит даты печати, а в эту базу "
                                    "данных нельзя записывать.")
                         .arg(ctx.store.readOnlyReason()),
                     MsgIcon::Warning, MsgButton::Ok, MsgButton::Ok);
    return true;
}

// The orders without a print date in the selection (the whole journal without
// one), counted for the question only; none is said so.
qsizetype countUnprinted(CommandContext& ctx, const JournalFilter& filter) {
    const qsizetype counted = ctx.store.unprintedJournalRows(filter).size();
    if (counted == 0)
        ctx.port.message(!filter.isEmpty()
                             ? QStringLiteral("Печатать нечего: у всех платежных поручений выборки уже есть "
                                              "дата печати.")
                             : QStringLiteral("Печатать нечего: у всех платежных поручений журнала уже есть "
                                              "дата печати."),
                         MsgIcon::Information, MsgButton::Ok, MsgButton::Ok);
    return counted;
}

// The printer and copies chosen, then the print confirmed; nullopt when the user declines either.
std::optional<PrintRequest> confirmMassPrint(CommandContext& ctx, bool selection, qsizetype counted) {
    PrintDialogOptions options;
    options.offerPrintToFile = false;
    options.copies = 1;
    std::optional<PrintRequest> request = ctx.port.printDialog(options);
    if (!request)
        return std::nullopt;
    const QString question =
        QStringLiteral("Будут напечатаны платежные поручения без даты печати%1: %2.\nПринтер: «%3».\n"
                       "Копий каждого поручения: %4.\n\nНачать печать?")
            .arg(selection ? QStringLiteral(" из выборки") : QString())
            .arg(counted)
            .arg(shownPrinter(request->printerName))
            .arg(qMax(1, request->copies));
    if (ctx.port.message(question, MsgIcon::Question, MsgButton::Yes | MsgButton::No, MsgButton::Yes) !=
        MsgButton::Yes)
        return std::nullopt;
    return request;
}

// Lays the claimed orders out as the pages of one job (the template read and
// the fonts embedded once) and hands it to the printer, under a progress
// window the user may stop. An order printed meanwhile is skipped; one
// damaged order keeps the whole job back, every one of them named. A failure
// is kept in the run, not thrown: the claim then ends with nothing changed.
void printClaimed(CommandContext& ctx, OutputState& state, PrinterChoice& printer,
                  const PrintRequest& request, MassPrint& run) {
    const QVector<qint64>& claimed = run.unprinted;
    const qsizetype total = claimed.size();
    run.laidOut.reserve(total);
    ProgressOptions progressOptions;
    progressOptions.title = QStringLiteral("Печать массовая");
    progressOptions.text = QStringLiteral("Печать платежных поручений на принтер «%1»").arg(run.printerName);
    progressOptions.stopCaption = QStringLiteral("Остановить");
    progressOptions.total = int(total);
    const std::unique_ptr<Progress> progress = ctx.port.progressDialog(progressOptions);
    try {
        const std::unique_ptr<PrintJob> job = printer->startJob(
            request.printerName, request.copies, QStringLiteral("Платежные поручения: %1").arg(total));
        const Document form = Document::fromTemplate(paymentTemplatePath(state), {});
        PaymentDocumentFiller filler(ctx.store);
        for (qsizetype i = 0; i < total; ++i) {
            const std::optional<Record> order = ctx.store.findRow(kJournal, claimed[i]);
            if (!order || !order->trimmed(kDataPrint).isEmpty())
                continue;
            if (!progress->advance(int(i), QStringLiteral("Принтер «%1»\nПлатежное поручение %2 (%3 из %4)")
                                               .arg(run.printerName, orderLabel(*order))
                                               .arg(i + 1)
                                               .arg(total))) {
                run.stopped = true;
                break;
            }
            const Document page = form.withValues(filler.fill(*order));
            const QStringList faults = faultLines(page);
            if (!faults.isEmpty()) {
                run.damaged << QStringLiteral("Платежное поручение %1:\n").arg(orderLabel(*order)) +
                                   faults.join(QLatin1Char('\n'));
                continue;
            }
            if (run.damaged.isEmpty())
                job->addPage(page);
            run.laidOut.append(order->rowid());
        }
        if (!run.stopped && run.damaged.isEmpty() && !run.laidOut.isEmpty()) {
            progress->advance(
                int(total), QStringLiteral("Принтер «%1»\nПередача задания на принтер").arg(run.printerName));
            run.receipt = job->submit();
            run.accepted = true;
            if (!run.receipt.printerName.isEmpty())
                run.printerName = run.receipt.printerName;
        }
    } catch (const Error& e) {
        run.failure = e.text();
    }
}

// What the bookkeeper is told when the print is over: why nothing was
// printed (thrown), or what was, with the orders that went meanwhile.
void reportMassPrint(CommandContext& ctx, MassPrint& run, qsizetype counted) {
    if (!run.damaged.isEmpty()) {
        const qsizetype more = run.damaged.size() - kListedOrders;
        if (more > 0) {
            run.damaged.resize(kListedOrders);
            run.damaged << QStringLiteral("и еще поручений с такими значениями: %1").arg(more);
        }
        throw Error(QStringLiteral("Массовая печать не начата: в платежных поручениях есть значения, которые "
                                   "нельзя напечатать.\n\n%1\n\n%2\n\nНи одно платежное поручение не "
                                   "напечатано, даты печати не поставлены.")
                        .arg(run.damaged.join(QStringLiteral("\n\n")), kFaultHint));
    }
    if (run.failure)
        throw Error(*run.failure +
                    QStringLiteral("\n\nНи одно платежное поручение не напечатано, даты печати не "
                                   "поставлены:\n") +
                    unprintedList(ctx.store, run.unprinted));
    if (run.unprinted.isEmpty()) {
        ctx.port.message(QStringLiteral("Печатать нечего: платежные поручения без даты печати тем временем "
                                        "напечатали другие пользователи."),
                         MsgIcon::Information, MsgButton::Ok, MsgButton::Ok);
        return;
    }
    if (run.stopped) {
        ctx.port.message(
            QStringLiteral("Печать остановлена до передачи задания на принтер «%1».\nНи одно платежное "
                           "поручение не напечатано, даты печати не поставлены.")
                .arg(run.printerName),
            MsgIcon::Information, MsgButton::Ok, MsgButton::Ok);
        return;
    }
    QString result =
        QStringLiteral("Печать закончена.\nНапечатано платежных поручений: %1 из %2 на принтере «%3».")
            .arg(run.laidOut.size())
            .arg(run.unprinted.size())
            .arg(run.printerName);
    if (run.unprinted.size() < counted)
        result += QStringLiteral("\n\nИз %1 поручений без даты печати к печати осталось %2: остальные тем "
                                 "временем напечатали или удалили другие пользователи.")
                      .arg(counted)
                      .arg(run.unprinted.size());
    if (run.receipt.held)
        result += QStringLiteral("\n\n") + heldNote(run.printerName, run.laidOut.size() > 1);
    ctx.port.message(result, MsgIcon::Information, MsgButton::Ok, MsgButton::Ok);
}

} // namespace

void printUnprintedOrders(CommandContext& ctx, OutputState& state) {
    // Only the orders without a print date are read, within the journal
    // window's selection, in stored order. The rows are written by their rowid,
    // so the journal cursor never moves: it stays on the order the user stood on.
    if (massPrintRefusedForReadOnly(ctx))
        return;
    const JournalFilter selectionFilter = ctx.cursors.journal().filter();
    const qsizetype counted = countUnprinted(ctx, selectionFilter);
    if (counted == 0)
        return;
    const std::optional<PrintRequest> request = confirmMassPrint(ctx, !selectionFilter.isEmpty(), counted);
    if (!request)
        return;

    state.PreviewMode = false;
    PrinterChoice printer(state);
    MassPrint run;
    run.printerName = shownPrinter(request->printerName);
    // The orders are claimed for this print in one transaction: another
    // user's mass print meanwhile takes none of them, and those it printed
    // since the count are not among them. The orders are stamped only when
    // the server has accepted the job, inside the claim; a stop or a failure
    // before that leaves every one of them unprinted and unclaimed.
    try {
        ctx.store.claimUnprinted(selectionFilter, [&](const QVector<qint64>& claimed) {
            run.unprinted = claimed;
            if (claimed.isEmpty())
                return;
            printClaimed(ctx, state, printer, *request, run);
            if (!run.accepted)
                return;                            // nothing written: the claim ends with nothing changed
            for (const qint64 rowid : run.laidOut) // without versions, as stampPrintDate
                ctx.store.update(kJournal, rowid, {{kDataPrint, ctx.workDate}});
        });
    } catch (const Error& e) {
        if (!run.accepted)
            throw;
        throw Error(e.text() +
                    QStringLiteral("\n\nЗадание принято принтером «%1»: платежные поручения (%2) будут "
                                   "напечатаны, но даты печати не записаны.")
                        .arg(run.printerName)
                        .arg(run.laidOut.size()));
    }
    reportMassPrint(ctx, run, counted);
}

void previewPaymentOrder(CommandContext& ctx, OutputState& state, PrintCommandRunner run) {
    const std::optional<Record> order = ctx.cursors.journal().current();
    if (!order)
        return;
    state.PreviewMode = true;
    const Document document = makePaymentDocument(*order, ctx.store, state);
    refuseFaults(*order, document, QStringLiteral("не показано"));
    const qint64 rowid = order->rowid();
    std::function<void()> print;
    if (run)
        print = [run, rowid] {
            run([rowid](CommandContext& c, OutputState& s) { printJournalOrder(c, s, rowid); });
        };
    auto* window = new PreviewWindow(document, ctx.port, state.printer, std::move(print), pdfFileName(*order),
                                     ctx.parent);
    window->show();
}

} // namespace tarvena
