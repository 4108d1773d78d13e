#include "app/child_window.h"

#include "app/browse_layouts.h"
#include "data/browse_cursor.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace tarvena {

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
    DBGrid1->horizontalHeader()->setSectionsMovable(false);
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
