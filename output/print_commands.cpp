#include "output/print_commands.h"

#include "data/browse_cursor.h"
#include "data/schema_names.h"
#include "data/store.h"
#include "output/document_engine.h"
#include "output/output_state.h"
#include "output/payment_document.h"
#include "output/preview_window.h"
#include "output/print_target.h"
#include "ui/command_context.h"
#include "ui/user_port.h"

#include <optional>

namespace tarvena {

namespace {

constexpr db::Table kJournal = db::journal_platej::table;
constexpr db::Column kDataPrint = db::journal_platej::data_print;

// The printer of the session, or the real one for this command.
class PrinterChoice {
public:
    explicit PrinterChoice(const OutputState& state) : printer_(state.printer ? state.printer : &real_) {}
    DocumentPrinter& operator*() const { return *printer_; }
    DocumentPrinter* operator->() const { return printer_; }

private:
    QtDocumentPrinter real_;
    DocumentPrinter* printer_;
};

// Records the day of printing on the order's row.
void stampPrintDate(CommandContext& ctx, const Record& order) {
    ctx.store.update(kJournal, order.rowid(), {{kDataPrint, ctx.workDate}});
}

} // namespace

void printPaymentOrder(CommandContext& ctx, OutputState& state) {
    const std::optional<Record> order = ctx.cursors.journal().current();
    if (!order)
        return;
    PrintDialogOptions options;
    options.offerPrintToFile = true;
    options.copies = 1;
    const std::optional<PrintRequest> request = ctx.port.printDialog(options);
    if (!request)
        return;

    state.PreviewMode = false;
    const Document document = makePaymentDocument(*order, ctx.store, state);
    PrinterChoice printer(state);
    if (request->toFile) {
        const std::optional<QString> path = pdfTarget(ctx.port, *request);
        if (!path)
            return;
        printer->savePdf(document, *path);
    } else {
        printer->print(document, request->printerName, request->copies);
    }
    stampPrintDate(ctx, *order);
}

void printUnprintedOrders(CommandContext& ctx, OutputState& state) {
    PrintDialogOptions options;
    options.offerPrintToFile = false;
    options.copies = 1;
    const std::optional<PrintRequest> request = ctx.port.printDialog(options);
    if (!request)
        return;

    state.PreviewMode = false;
    PrinterChoice printer(state);
    // Only the orders without a print date are read, within the journal
    // window's selection, in stored order. The rows are written by their rowid,
    // so the journal cursor never moves: it stays on the order the user stood on.
    const QVector<qint64> unprinted = ctx.store.unprintedJournalRows(ctx.cursors.journal().filter());
    std::optional<Document> form; // the template, read once for all the orders
    for (const qint64 rowid : unprinted) {
        const std::optional<Record> order = ctx.store.findRow(kJournal, rowid);
        if (!order || !order->trimmed(kDataPrint).isEmpty())
            continue;
        if (!form)
            form = Document::fromTemplate(paymentTemplatePath(state), {});
        const Document document = form->withValues(FillPaymentDocument(*order, ctx.store));
        printer->print(document, request->printerName, request->copies);
        // Stamped at once, in its own commit: an order printed is never printed again.
        stampPrintDate(ctx, *order);
    }
}

void previewPaymentOrder(CommandContext& ctx, OutputState& state) {
    const std::optional<Record> order = ctx.cursors.journal().current();
    if (!order)
        return;
    state.PreviewMode = true;
    const Document document = makePaymentDocument(*order, ctx.store, state);
    auto* window = new PreviewWindow(document, ctx.port, state.printer, ctx.parent);
    window->show();
}

} // namespace tarvena
