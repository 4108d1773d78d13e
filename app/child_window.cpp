#include "app/child_window.h"

#include "app/browse_layouts.h"
#include "data/browse_cursor.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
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

// How the grid draws its cells: the default mark ("*") large and in green,
// as the mark column of the book's layout asks; the other cells as the style does.
class GridLook : public QStyledItemDelegate {
public:
    GridLook(const BrowseCursor& cursor, QObject* parent) : QStyledItemDelegate(parent), cursor_(cursor) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto& columns = cursor_.gridColumns();
        if (index.column() < 0 || index.column() >= columns.size() || !columns.at(index.column()).mark)
            return;
        option->font.setPointSize(18);
        option->fontMetrics = QFontMetrics(option->font);
        option->palette.setBrush(QPalette::Text, QBrush(QColor(0, 128, 0)));
    }

private:
    const BrowseCursor& cursor_;
};

} // namespace

// The grid's model over a large book: rows base ... base + size - 1 of the cursor.
class GridRows : public QAbstractTableModel {
public:
    GridRows(BrowseCursor& cursor, int size, QObject* parent)
        : QAbstractTableModel(parent), cursor_(cursor), size_(size) {
        connect(&cursor, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connect(&cursor, &QAbstractItemModel::modelReset, this, [this] {
            base_ = std::clamp(base_, 0, std::max(0, cursor_.count() - size_));
            endResetModel();
        });
        // Rows coming or going in the cursor shift the window's contents; its
        // length changes only while the book is shorter than the window.
        const auto before = [this] { countBefore_ = rowCount(); };
        const auto after = [this] {
            base_ = std::clamp(base_, 0, std::max(0, cursor_.count() - size_));
            if (rowCount() != countBefore_) {
                beginResetModel();
                endResetModel();
            } else {
                allChanged();
            }
        };
        connect(&cursor, &QAbstractItemModel::rowsAboutToBeInserted, this, before);
        connect(&cursor, &QAbstractItemModel::rowsInserted, this, after);
        connect(&cursor, &QAbstractItemModel::rowsAboutToBeRemoved, this, before);
        connect(&cursor, &QAbstractItemModel::rowsRemoved, this, after);
        connect(&cursor, &QAbstractItemModel::headerDataChanged, this,
                &QAbstractItemModel::headerDataChanged);
        connect(&cursor, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& from, const QModelIndex& to) {
                    const int first = std::max(from.row() - base_, 0);
                    const int last = std::min(to.row() - base_, rowCount() - 1);
                    if (first <= last)
                        Q_EMIT dataChanged(index(first, from.column()), index(last, to.column()));
                });
    }

    int base() const { return base_; }
    int size() const { return size_; }
    void setBase(int base) {
        base = std::clamp(base, 0, std::max(0, cursor_.count() - size_));
        if (base == base_)
            return;
        base_ = base;
        allChanged();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : std::min(size_, cursor_.count());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : cursor_.columnCount();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        return cursor_.data(cursor_.index(base_ + index.row(), index.column()), role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        return cursor_.headerData(section, orientation, role);
    }

private:
    void allChanged() {
        if (rowCount() > 0 && columnCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }

    BrowseCursor& cursor_;
    const int size_;
    int base_ = 0;
    int countBefore_ = 0;
};

TfrmChild::TfrmChild(BrowseCursor& cursor, QWidget* parent, int directRows, int windowRows)
    : QWidget(parent), DBGrid1(new QTableView(this)), StatusBar1(new QStatusBar(this)), cursor_(cursor),
      directRows_(directRows), windowRows_(std::max(windowRows, 1)),
      rowBar_(new QScrollBar(Qt::Vertical, this)) {
    setObjectName(QStringLiteral("frmChild"));
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(0, 0, 0, 0);
    gridRow->setSpacing(0);
    gridRow->addWidget(DBGrid1, 1);
    gridRow->addWidget(rowBar_);
    layout->addLayout(gridRow, 1);
    layout->addWidget(StatusBar1);
    rowBar_->hide();
    connect(rowBar_, &QScrollBar::valueChanged, this, [this](int value) {
        if (moving_ == 0)
            showFrom(value);
    });
    connect(DBGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, &TfrmChild::gridScrolled);
    DBGrid1->installEventFilter(this);
    DBGrid1->viewport()->installEventFilter(this);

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
    DBGrid1->setItemDelegate(new GridLook(cursor_, DBGrid1));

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
        if (structuralChange_ == 0) {
            updateRowBar();
            cursorRowChanged(cursor_.currentRow());
        }
    };
    connect(&cursor_, &QAbstractItemModel::modelAboutToBeReset, this, [this, begin] {
        // The rows read again (F5) keep the column the user stood in.
        const QModelIndex current = DBGrid1->currentIndex();
        keptColumn_ = current.isValid() ? current.column() : -1;
        begin();
    });
    connect(&cursor_, &QAbstractItemModel::modelReset, this, [this, end] {
        // A book read again may have grown past what the grid holds row by row, or shrunk back.
        if (DBGrid1->model() && (window_ != nullptr) != (cursor_.count() > directRows_)) {
            if (structuralChange_ > 0)
                --structuralChange_;
            chooseModel();
            return;
        }
        end();
    });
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

int TfrmChild::gridRowOf(int cursorRow) const {
    return window_ ? cursorRow - window_->base() : cursorRow;
}

int TfrmChild::cursorRowOf(int gridRow) const {
    return window_ ? gridRow + window_->base() : gridRow;
}

void TfrmChild::chooseModel() {
    QAbstractItemModel* old = DBGrid1->model();
    if (cursor_.count() > directRows_) {
        auto* rows = new GridRows(cursor_, windowRows_, this);
        window_ = rows;
        DBGrid1->setModel(rows);
        DBGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        rowBar_->show();
    } else {
        window_ = nullptr;
        DBGrid1->setModel(&cursor_);
        DBGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        rowBar_->hide();
    }
    if (old && old != &cursor_)
        old->deleteLater();
    // The layout's widths scaled to the grid's font, each heading in full.
    const auto& columns = cursor_.gridColumns();
    for (int i = 0; i < columns.size(); ++i)
        DBGrid1->setColumnWidth(i, gridColumnWidth(columns.at(i), DBGrid1->font(),
                                                   DBGrid1->horizontalHeader()->sectionSizeHint(i)));
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { gridRowChanged(current.row()); });
    updateRowBar();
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
                width =
                    std::max(width, DBGrid1->sizeHintForIndex(DBGrid1->model()->index(row, i)).width() + 1);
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

int TfrmChild::visibleRows() const {
    const int height = DBGrid1->verticalHeader()->defaultSectionSize();
    return std::max(1, DBGrid1->viewport()->height() / std::max(height, 1));
}

void TfrmChild::updateRowBar() {
    if (!window_)
        return;
    ++moving_;
    const int visible = visibleRows();
    rowBar_->setRange(0, std::max(0, cursor_.count() - visible));
    rowBar_->setPageStep(visible);
    rowBar_->setSingleStep(1);
    rowBar_->setValue(window_->base() + DBGrid1->verticalScrollBar()->value());
    --moving_;
}

// Shows the book from row top at the grid's top, moving the window of rows when
// top is outside it; the current row stays the cursor's.
void TfrmChild::showFrom(int top) {
    if (!window_)
        return;
    const int visible = visibleRows();
    top = std::clamp(top, 0, std::max(0, cursor_.count() - visible));
    ++moving_;
    if (top < window_->base() || top + visible > window_->base() + window_->size()) {
        window_->setBase(top - (window_->size() - visible) / 2);
        // The grid's current cell follows the cursor's row into the new window,
        // without the grid scrolling to it.
        const int row = cursor_.currentRow();
        const QModelIndex current = DBGrid1->currentIndex();
        const int column = current.isValid() ? current.column() : 0;
        const bool autoScroll = DBGrid1->hasAutoScroll();
        DBGrid1->setAutoScroll(false);
        const int gridRow = gridRowOf(row);
        if (row >= 0 && gridRow >= 0 && gridRow < window_->rowCount())
            DBGrid1->selectionModel()->setCurrentIndex(window_->index(gridRow, column),
                                                       QItemSelectionModel::ClearAndSelect);
        else
            DBGrid1->selectionModel()->clearCurrentIndex();
        DBGrid1->setAutoScroll(autoScroll);
    }
    DBGrid1->verticalScrollBar()->setValue(top - window_->base());
    rowBar_->setValue(top);
    --moving_;
}

// The grid scrolled inside its window (keys, wheel): the scroll bar over the
// book follows, and near the window's ends the window moves on.
void TfrmChild::gridScrolled(int value) {
    if (!window_ || moving_ > 0)
        return;
    const int top = window_->base() + value;
    const int visible = visibleRows();
    const bool nearStart = value < visible && window_->base() > 0;
    const bool nearEnd =
        value + 2 * visible > window_->rowCount() && window_->base() + window_->rowCount() < cursor_.count();
    if (nearStart || nearEnd) {
        ++moving_;
        // The grid's current row, which the cursor may not have heard of yet (a key just moved it).
        const QModelIndex current = DBGrid1->currentIndex();
        const int row = current.isValid() ? cursorRowOf(current.row()) : cursor_.currentRow();
        window_->setBase(top - (window_->size() - visible) / 2);
        const bool autoScroll = DBGrid1->hasAutoScroll();
        DBGrid1->setAutoScroll(false);
        if (row >= 0 && gridRowOf(row) >= 0 && gridRowOf(row) < window_->rowCount())
            DBGrid1->selectionModel()->setCurrentIndex(
                window_->index(gridRowOf(row), current.isValid() ? current.column() : 0),
                QItemSelectionModel::ClearAndSelect);
        DBGrid1->setAutoScroll(autoScroll);
        DBGrid1->verticalScrollBar()->setValue(top - window_->base());
        // The grid's own signal for that row is spent on the window's move.
        if (row >= 0 && row != cursor_.currentRow())
            cursor_.setCurrentRow(row);
        --moving_;
    }
    ++moving_;
    rowBar_->setValue(top);
    --moving_;
}

bool TfrmChild::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        const QWidget* window = parentWidget();
        if (!window->isMinimized() && !window->isMaximized())
            normalGeometry_ = window->geometry();
    }
    if (window_ && watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        // The grid knows only its window: the book's first and last rows are the cursor's.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool control = key->modifiers() & Qt::ControlModifier;
        // The scroll bar dragged away from the current row: the keys move from the rows in sight.
        const int k = key->key();
        const bool moves = k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_PageUp ||
                           k == Qt::Key_PageDown || k == Qt::Key_Left || k == Qt::Key_Right ||
                           k == Qt::Key_Home || k == Qt::Key_End;
        if (moves && !control && !DBGrid1->currentIndex().isValid() && cursor_.count() > 0) {
            cursor_.setCurrentRow(cursorRowOf(std::max(DBGrid1->rowAt(0), 0)));
            return true;
        }
        if (control && (key->key() == Qt::Key_End || key->key() == Qt::Key_Home) && cursor_.count() > 0) {
            const bool end = key->key() == Qt::Key_End;
            cursor_.setCurrentRow(end ? cursor_.count() - 1 : 0);
            const int column = end ? std::max(0, cursor_.columnCount() - 1) : 0;
            const int row = gridRowOf(cursor_.currentRow());
            if (row >= 0 && row < window_->rowCount())
                DBGrid1->setCurrentIndex(window_->index(row, column));
            return true;
        }
    }
    if (window_ && watched == DBGrid1->viewport() && event->type() == QEvent::Resize)
        updateRowBar();
    return QWidget::eventFilter(watched, event);
}

void TfrmChild::bindGrid() {
    chooseModel();
}

void TfrmChild::gridRowChanged(int row) {
    // The grid's current index as it is now: the window may have moved since
    // the change was signalled.
    if (window_ && DBGrid1->currentIndex().isValid())
        row = DBGrid1->currentIndex().row();
    if (structuralChange_ == 0 && moving_ == 0 && row >= 0 && cursorRowOf(row) != cursor_.currentRow())
        cursor_.setCurrentRow(cursorRowOf(row));
}

void TfrmChild::cursorRowChanged(int row) {
    if (!DBGrid1->model() || structuralChange_ > 0)
        return;
    if (row < 0) {
        keptColumn_ = -1;
        DBGrid1->selectionModel()->clearCurrentIndex();
        return;
    }
    if (window_) {
        // A row outside the window: the window moves to show it.
        const int gridRow = gridRowOf(row);
        const int visible = visibleRows();
        if (gridRow < 0 || gridRow >= window_->rowCount()) {
            const int top = DBGrid1->verticalScrollBar()->value() + window_->base();
            showFrom(row < top ? row : row - visible + 1);
        }
    }
    const QModelIndex current = DBGrid1->currentIndex();
    if (current.isValid() && current.row() == gridRowOf(row))
        return;
    // A fresh grid starts on the first data column, so the mark cell keeps its colour;
    // rows read again keep the column they were left in.
    int column = current.isValid() ? current.column() : keptColumn_;
    if (column >= cursor_.columnCount())
        column = -1;
    if (column < 0) {
        column = 0;
        const auto& columns = cursor_.gridColumns();
        while (column + 1 < columns.size() && columns.at(column).mark)
            ++column;
    }
    DBGrid1->setCurrentIndex(DBGrid1->model()->index(gridRowOf(row), column));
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
