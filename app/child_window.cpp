#include "app/child_window.h"

#include "app/browse_layouts.h"
#include "data/browse_cursor.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvena {

namespace {

// The data columns holding a 20-digit code: the КБК and the accounts.
bool holdsTwentyDigits(const QString& field) {
    static const QStringList fields = {QStringLiteral("KBK"), QStringLiteral("N_SCHET"),
                                       QStringLiteral("SCHET_POLUCH"), QStringLiteral("KORSCHET")};
    return fields.contains(field, Qt::CaseInsensitive);
}

} // namespace

TfrmChild::TfrmChild(BrowseCursor& cursor, QWidget* parent)
    : QWidget(parent), DBGrid1(new QTableView(this)), StatusBar1(new QStatusBar(this)), cursor_(cursor) {
    setObjectName(QStringLiteral("frmChild"));
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(StatusBar1);

    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Like the system's grid: the current cell is marked, not the whole row,
    // so the green default mark stays visible on the current record.
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGrid1->setSortingEnabled(false);
    DBGrid1->setWordWrap(false);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Fixed row heights keep a grid over a very long journal cheap to lay out.
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    DBGrid1->verticalHeader()->setFixedWidth(12);
    // The user may put the columns in an order of their own; it is kept.
    DBGrid1->horizontalHeader()->setSectionsMovable(true);
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    // The mark column is 20 pixels wide, narrower than the style's minimum.
    DBGrid1->horizontalHeader()->setMinimumSectionSize(16);

    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT DBGrid1DblClick();
    });
    connect(DBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        Q_EMIT contextMenuRequested(DBGrid1->viewport()->mapToGlobal(pos));
    });
    connect(&cursor_, &BrowseCursor::currentRowChanged, this, &TfrmChild::cursorRowChanged);

    // While the cursor changes its rows the view moves its own current index
    // about; the cursor decides where the current row lands, so the grid
    // follows it afterwards. Connected before the grid is bound, so these run
    // ahead of the view's own handlers.
    const auto begin = [this] { ++structuralChange_; };
    const auto end = [this] {
        if (structuralChange_ > 0)
            --structuralChange_;
        if (structuralChange_ == 0)
            cursorRowChanged(cursor_.currentRow());
    };
    connect(&cursor_, &QAbstractItemModel::modelAboutToBeReset, this, begin);
    connect(&cursor_, &QAbstractItemModel::modelReset, this, end);
    connect(&cursor_, &QAbstractItemModel::rowsAboutToBeInserted, this, begin);
    connect(&cursor_, &QAbstractItemModel::rowsInserted, this, end);
    connect(&cursor_, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
    connect(&cursor_, &QAbstractItemModel::rowsRemoved, this, end);
    connect(&cursor_, &QAbstractItemModel::layoutAboutToBeChanged, this, begin);
    connect(&cursor_, &QAbstractItemModel::layoutChanged, this, end);
}

TfrmChild::~TfrmChild() = default;

QMdiSubWindow* TfrmChild::subWindow() const {
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

void TfrmChild::bindGrid() {
    DBGrid1->setModel(&cursor_);
    // The layout's widths scaled to the grid's font, each heading in full.
    const auto& columns = cursor_.gridColumns();
    for (int i = 0; i < columns.size(); ++i)
        DBGrid1->setColumnWidth(i, gridColumnWidth(columns.at(i), DBGrid1->font(),
                                                   DBGrid1->horizontalHeader()->sectionSizeHint(i)));
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { gridRowChanged(current.row()); });
    cursorRowChanged(cursor_.currentRow());
}

QList<WindowMemory::Column> TfrmChild::columnState() const {
    QList<WindowMemory::Column> state;
    const QHeaderView* header = DBGrid1->horizontalHeader();
    const auto& columns = cursor_.gridColumns();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && logical < columns.size())
            state.append({columns.at(logical).field, header->sectionSize(logical)});
    }
    return state;
}

void TfrmChild::applyColumnState(const QList<WindowMemory::Column>& state) {
    QHeaderView* header = DBGrid1->horizontalHeader();
    const auto& columns = cursor_.gridColumns();
    int position = 0;
    for (const WindowMemory::Column& kept : state) {
        int logical = -1;
        for (int i = 0; i < columns.size(); ++i)
            if (columns.at(i).field == kept.field)
                logical = i;
        if (logical < 0 || logical >= header->count() || header->visualIndex(logical) < position)
            continue; // a column no longer shown, or named twice
        header->moveSection(header->visualIndex(logical), position++);
        header->resizeSection(logical, std::max(kept.width, header->minimumSectionSize()));
    }
}

void TfrmChild::fitColumns(int rows, int maxWidth) {
    QHeaderView* header = DBGrid1->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) // the layout's order
        header->moveSection(header->visualIndex(visual), visual);
    const auto& columns = cursor_.gridColumns();
    const int shownRows = std::min(rows, cursor_.rowCount(QModelIndex()));
    // The item's text margins, as the grid's delegate draws them, and its line.
    const int margins =
        2 * (DBGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, DBGrid1) + 1) + 1;
    const int code = DBGrid1->fontMetrics().horizontalAdvance(QString(20, QLatin1Char('0'))) + margins;
    for (int i = 0; i < columns.size() && i < header->count(); ++i) {
        // The width bindGrid gives it, then wider where its values need it.
        const int base = gridColumnWidth(columns.at(i), DBGrid1->font(), header->sectionSizeHint(i));
        int width = base;
        if (!columns.at(i).mark) {
            for (int row = 0; row < shownRows; ++row)
                width = std::max(width, DBGrid1->sizeHintForIndex(cursor_.index(row, i)).width() + 1);
            if (holdsTwentyDigits(columns.at(i).field))
                width = std::max(width, code);
        }
        header->resizeSection(i, std::max(std::min(width, maxWidth), base));
    }
}

int TfrmChild::widthForAllColumns() const {
    // The columns, the row marks, the grid's frame and room for its scroll bar.
    return DBGrid1->horizontalHeader()->length() + DBGrid1->verticalHeader()->width() +
           2 * DBGrid1->frameWidth() +
           DBGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, DBGrid1);
}

bool TfrmChild::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        const QWidget* window = parentWidget();
        if (!window->isMinimized() && !window->isMaximized())
            normalGeometry_ = window->geometry();
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmChild::gridRowChanged(int row) {
    if (structuralChange_ == 0 && row >= 0 && row != cursor_.currentRow())
        cursor_.setCurrentRow(row);
}

void TfrmChild::cursorRowChanged(int row) {
    if (!DBGrid1->model() || structuralChange_ > 0)
        return;
    const QModelIndex current = DBGrid1->currentIndex();
    if (row < 0) {
        DBGrid1->selectionModel()->clearCurrentIndex();
        return;
    }
    if (current.isValid() && current.row() == row)
        return;
    // A fresh grid starts on the first data column, so the mark cell keeps its colour.
    int column = current.isValid() ? current.column() : 0;
    if (!current.isValid()) {
        const auto& columns = cursor_.gridColumns();
        while (column + 1 < columns.size() && columns.at(column).mark)
            ++column;
    }
    DBGrid1->setCurrentIndex(cursor_.index(row, column));
}

void TfrmChild::closeEvent(QCloseEvent* event) {
    if (!closing) {
        closing = true;
        Q_EMIT FormClose(this);
    }
    event->accept();
}

void TfrmChild::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        Q_EMIT helpRequested(helpContext);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tarvena
