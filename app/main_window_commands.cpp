// The main window's dispatch: each action runs its command, guarded, with the context of
// the run, by the active window's token.
#include "app/main_window.h"

#include "app/main_window_parts.h"
#include "app/session.h"
#include "app/settings_commands.h"
#include "data/store.h"
#include "output/bank_export.h"
#include "output/bank_statement_import.h"
#include "output/payment_document.h"
#include "output/print_commands.h"
#include "output/selection_command.h"
#include "payments/payment_commands.h"
#include "refbooks/bik_directory_command.h"
#include "refbooks/reference_commands.h"
#include "ui/command_context.h"
#include "ui/guard.h"
#include "ui/user_port.h"

#include <QStatusBar>

namespace tarvena {

using namespace main_window_parts;

void TfrmMain::guarded(const std::function<void()>& action) {
    runGuarded(session_.port, action);
}
CommandContext TfrmMain::commandContext() {
    return CommandContext{*session_.store,
                          *session_.cursors,
                          session_.port,
                          session_.clock,
                          session_.WorkDate,
                          CurrentTableToken().trimmed(),
                          this,
                          [this] { UpdateRecordActions(); },
                          [this] { SetEmptyTableActions(); },
                          formCharacters()};
}
const PrintableCharacters* TfrmMain::formCharacters() {
    if (!formFontSought_) {
        formFontSought_ = true;
        try {
            formCharacters_ = tarvena::formCharacters();
        } catch (const Error&) {
            // Without the font nothing prints, and the print commands say why.
        }
    }
    return formCharacters_ ? &*formCharacters_ : nullptr;
}
void TfrmMain::acAddRecordExecute() {
    guarded([this] {
        const QString token = CurrentTableToken().trimmed();
        if (token.isEmpty() || !session_.connected() || refusedForReadOnly())
            return;
        if (!session_.store->hasCounter(token))
            return;
        CommandContext ctx = commandContext();
        if (isJournal(token))
            addPaymentOrder(ctx, session_.payments);
        else
            addReferenceRecord(ctx);
    });
}
void TfrmMain::acEditRecordExecute() {
    guarded([this] {
        const QString token = CurrentTableToken().trimmed();
        if (token.isEmpty() || !session_.connected() || refusedForReadOnly())
            return;
        CommandContext ctx = commandContext();
        if (isJournal(token))
            editPaymentOrder(ctx, session_.payments);
        else
            editReferenceRecord(ctx);
    });
}
void TfrmMain::acCopyRecordExecute() {
    guarded([this] {
        if (!isJournal(CurrentTableToken()) || !session_.connected() || refusedForReadOnly())
            return;
        CommandContext ctx = commandContext();
        copyPaymentOrder(ctx, session_.payments);
    });
}
void TfrmMain::acDelRecordExecute() {
    guarded([this] {
        if (session_.connected() && refusedForReadOnly())
            return;
        if (!confirmDeletion(session_.port))
            return;
        const QString token = CurrentTableToken().trimmed();
        if (token.isEmpty() || !session_.connected())
            return;
        CommandContext ctx = commandContext();
        if (isJournal(token))
            deletePaymentOrder(ctx);
        else
            deleteReferenceRecord(ctx);
    });
}
void TfrmMain::AcFilterExecute() {
    guarded([this] {
        if (!session_.connected())
            return;
        CommandContext ctx = commandContext();
        selectJournalOrders(ctx, session_.selection);
        showSelection();
    });
}
void TfrmMain::acPrintExecute() {
    guarded([this] {
        if (!session_.connected())
            return;
        CommandContext ctx = commandContext();
        printPaymentOrder(ctx, session_.output);
    });
}
void TfrmMain::acPrintMasExecute() {
    guarded([this] {
        if (!session_.connected() || refusedForReadOnly())
            return;
        CommandContext ctx = commandContext();
        printUnprintedOrders(ctx, session_.output);
    });
}
void TfrmMain::acPreviewExecute() {
    guarded([this] {
        if (!session_.connected())
            return;
        CommandContext ctx = commandContext();
        // The preview's print runs later, as a command of its own.
        previewPaymentOrder(ctx, session_.output, [this](const PrintCommand& command) {
            guarded([this, &command] {
                if (!session_.connected())
                    return;
                CommandContext later = commandContext();
                command(later, session_.output);
            });
        });
    });
}
void TfrmMain::acExportExecute() {
    guarded([this] {
        if (!session_.connected())
            return;
        CommandContext ctx = commandContext();
        exportToBank(ctx);
    });
}
void TfrmMain::acStatementExecute() {
    guarded([this] {
        if (!session_.connected() || refusedForReadOnly())
            return;
        CommandContext ctx = commandContext();
        loadBankStatement(ctx);
    });
}
void TfrmMain::acRefreshExecute() {
    guarded([this] {
        if (!session_.connected())
            return;
        // Every open window reads its rows again: rows other users added or
        // deleted come and go, the current row staying on its record.
        session_.store->refresh();
        showSelection();
        statusBar()->showMessage(QStringLiteral("Записи обновлены"), 5000);
    });
}
void TfrmMain::acExitExecute() {
    close();
}
void TfrmMain::barUstSystemDatClick() {
    guarded([this] { setSystemDate(session_.port, this, session_.WorkDate); });
}
void TfrmMain::barUstBackupClick() {
    guarded([this] {
        if (session_.store)
            backupDatabaseCopy(*session_.store, session_.port, session_.WorkDate);
    });
}
void TfrmMain::barUstBikClick() {
    guarded([this] {
        if (session_.connected() && !refusedForReadOnly())
            importBikDirectory(*session_.store, session_.port);
    });
}
void TfrmMain::barUstRulesClick() {
    guarded([this] {
        if (session_.connected() && !refusedForReadOnly() &&
            setFillingRulesCommand(*session_.store, session_.port, this))
            showFillingRules();
    });
}
void TfrmMain::barUstNomClick() {
    guarded([this] {
        if (session_.connected() && !refusedForReadOnly())
            setInitialNumber(*session_.store, session_.port, session_.clock, this);
    });
}
void TfrmMain::N17Click() {
    guarded([this] { showHelp(helpContextForToken(CurrentTableToken().trimmed())); });
}
void TfrmMain::N25Click() {
    guarded([this] { showAbout(session_.port, this); });
}

} // namespace tarvena
