#include "output/selection_command.h"

#include "data/browse_cursor.h"
#include "output/filter_dialog.h"
#include "output/selection_state.h"
#include "ui/command_context.h"
#include "ui/user_port.h"

namespace tarvena {

SelectionState::SelectionState() = default;
SelectionState::~SelectionState() = default;

namespace {

// The kept dialog has no parent between runs (so the main window's teardown
// never deletes it behind the session's back); it is parented only while shown,
// which centres it on the main window.
class ParentedWhileShown {
public:
    ParentedWhileShown(QDialog& dialog, QWidget* parent) : dialog_(dialog) {
        if (parent)
            dialog_.setParent(parent, dialog_.windowFlags());
    }
    ~ParentedWhileShown() { dialog_.setParent(nullptr, dialog_.windowFlags()); }
    ParentedWhileShown(const ParentedWhileShown&) = delete;
    ParentedWhileShown& operator=(const ParentedWhileShown&) = delete;

private:
    QDialog& dialog_;
};

} // namespace

void selectJournalOrders(CommandContext& ctx, SelectionState& state) {
    if (!state.SelectionActive || !state.filterDialog) {
        state.filterDialog = std::make_unique<TfrmFilter>(ctx.store, ctx.cursors, ctx.port);
        state.filterDialog->prepare(ctx.workDate);
    } else {
        state.filterDialog->attach(ctx.store, ctx.cursors, ctx.port);
    }
    TfrmFilter& dialog = *state.filterDialog;

    int result;
    {
        ParentedWhileShown parented(dialog, ctx.parent);
        result = ctx.port.runDialog(dialog);
    }

    BrowseCursor& journal = ctx.cursors.journal();
    switch (result) {
    case TfrmFilter::Select:
        journal.setFilter(dialog.condition());
        state.SelectionActive = true;
        break;
    case TfrmFilter::ClearSelection:
        journal.clearFilter();
        state.SelectionActive = false;
        break;
    default:
        // Nothing changes; a dialog built for no selection is not kept.
        if (!state.SelectionActive)
            state.filterDialog.reset();
        return;
    }
    if (!state.SelectionActive)
        state.filterDialog.reset();
    // The journal window may have become empty (or full again): its actions follow.
    if (ctx.updateRecordActions)
        ctx.updateRecordActions();
}

} // namespace tarvena
