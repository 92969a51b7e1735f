/*
 * Keeps a QTableWidget's columns filling its viewport in stored proportions. Free functions do the
 * arithmetic: SpreadWidths turns proportions into pixels, CaptureProportions turns pixels back
 * into proportions, and NeighbourWidths settles a drag. The grid keeps proportions_ for up to
 * MaxGridColumns columns. On each resize it captures the current widths (after the first layout)
 * and then spreads the new width with FitColumns. A header drag goes through ColumnDragged and
 * SetColWidth, so the right neighbour absorbs the change before the new shares are captured, while
 * updatingWidths_ keeps the grid's own width changes out of both paths.
 */
#include "loaderui/TableGrid.h"

#include <QHeaderView>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
constexpr int InitialRowCount = 1;
constexpr int InitialColCount = 4;
constexpr int DefaultColWidth = 64;
// Cell objects sit under Qt::UserRole, in the same item as the display text.
constexpr int ObjectRole = Qt::UserRole;

// Marks the widths as the grid's own doing, not the user's, until the scope ends however it ends.
class TUpdatingWidths {
public:
    // The previous value is saved so that an inner scope inside an outer one restores true, not
    // false, and does not end the outer marking early.
    explicit TUpdatingWidths(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~TUpdatingWidths() { flag_ = saved_; }
    TUpdatingWidths(const TUpdatingWidths&) = delete;
    TUpdatingWidths& operator=(const TUpdatingWidths&) = delete;

private:
    bool& flag_;
    bool saved_;
};
}   // namespace

// ---- the arithmetic ----

int AvailableWidth(int clientWidth, int gridLineWidth, int colCount)
{
    // Example: client 300, line width 1, 4 columns gives 296; client 20 gives the floor of 40.
    return std::max(clientWidth - gridLineWidth * colCount, MinAvailableWidth);
}

// Every column but the last is rounded on its own, and the last takes the remainder, so the sum
// equals `available` unless clamping leaves nothing for it. Example: 0.25, 0.25, 0.5 over 101
// gives 25, 25, 51. With all-zero proportions, every column but the last gets 0 and the last gets
// everything.
std::vector<int> SpreadWidths(std::span<const long double> proportions, int available)
{
    std::vector<int> widths(proportions.size(), 0);
    // The empty case must return here, because widths.back() below needs an element.
    if (widths.empty()) return widths;
    int total = 0;
    for (size_t i = 0; i + 1 < proportions.size(); ++i) {
        // The default rounding mode takes halves to the even neighbour. Proportions someone set out of
        // range must not give a negative or absurd width.
        long double w = std::nearbyint(proportions[i] * available);
        // A proportion of 1.2 over 100 pixels clamps to 100, and the last column then gets max(0,
        // 1) = 1, so the total becomes 101.
        widths[i] = static_cast<int>(std::clamp<long double>(w, 0, available));
        total += widths[i];
    }
    widths.back() = std::max(available - total, 1);
    return widths;
}

void NormalizeProportions(std::span<long double> proportions)
{
    // `!(sum > 0)` also catches a NaN sum, and dividing by 1 then leaves the values as they are.
    // Example: 2, 2, 4 becomes 0.25, 0.25, 0.5.
    long double sum = std::accumulate(proportions.begin(), proportions.end(), 0.0L);
    if (!(sum > 0)) sum = 1;
    for (long double& p : proportions) p /= sum;
}

bool CaptureProportions(std::span<const int> widths, std::span<long double> proportions)
{
    // The widths are summed in long long so many wide columns can't overflow. Example: 50 and 150
    // give 0.25 and 0.75; entries past the widths' count stay untouched.
    long long total = std::accumulate(widths.begin(), widths.end(), 0LL);
    if (total <= 0) return false;
    size_t n = std::min(widths.size(), proportions.size());
    for (size_t i = 0; i < n; ++i) proportions[i] = static_cast<long double>(widths[i]) / total;
    return true;
}

// Example: values {0.5, 0, 0.5} over {0.3, 0.4, 0.3} give {0.5, 0.4, 0.5}, and the caller
// normalises that afterwards.
void MergeProportions(std::span<const long double> values, std::span<long double> proportions)
{
    size_t n = std::min(values.size(), proportions.size());
    for (size_t j = 0; j < n; ++j)
        if (values[j] > MinProportion) proportions[j] = values[j];
}

TNeighbourWidths NeighbourWidths(int width, int next, int value)
{
    value = std::max(value, 0);
    // Growth is capped so the neighbour keeps MinNeighbourWidth. Example: width 100, next 50,
    // value 200 becomes 148, leaving 2. Shrinking to 60 instead gives the neighbour 90.
    if (value - width > next - MinNeighbourWidth) value = width + next - MinNeighbourWidth;
    int change = value - width;
    return {value, next - change};
}

// ---- the grid ----

TTableGrid::TTableGrid(QWidget* owner) : QTableWidget(owner)
{
    // A sectionResized emitted by the setup below, once the connection is made, reaches
    // ColumnDragged while marked and is ignored.
    TUpdatingWidths updating(updatingWidths_);
    setColumnCount(InitialColCount);
    setRowCount(InitialRowCount);

    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(GridRowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView* columns = horizontalHeader();
    // A minimum of 0 lets SetWidthDirect apply the 0-pixel widths that SpreadWidths can produce.
    columns->setMinimumSectionSize(0);
    columns->setDefaultSectionSize(DefaultColWidth);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    // The last column's width comes from SpreadWidths, not from header stretching.
    columns->setStretchLastSection(false);
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(columns, &QHeaderView::sectionResized, this, &TTableGrid::ColumnDragged);

    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

TTableGrid::~TTableGrid() { Clear(); }

void TTableGrid::SetColCount(int count)
{
    TUpdatingWidths updating(updatingWidths_);
    // The upper bound keeps every column index inside proportions_. Widths are not respread here,
    // and new columns use whatever proportion their slot already holds.
    setColumnCount(std::clamp(count, 1, MaxGridColumns));
}

void TTableGrid::SetRowCount(int count) { setRowCount(std::max(count, InitialRowCount)); }

void TTableGrid::SelectRow(int row)
{
    // Out-of-range rows are ignored, and column 0 of the row becomes current.
    if (row >= 0 && row < RowCount()) setCurrentCell(row, 0);
}

void TTableGrid::SetRowSelect(bool on)
{
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

int TTableGrid::ColWidth(int index) const { return columnWidth(index); }

// This is the viewport's width, which excludes the vertical scroll bar when it is shown.
int TTableGrid::ClientWidth() const { return viewport()->width(); }

void TTableGrid::SetWidthDirect(int index, int width) { setColumnWidth(index, std::max(width, 0)); }

// While marked, the width is set as is with no neighbour involved. Otherwise the neighbour rule
// applies and the resulting shares are stored.
void TTableGrid::SetColWidth(int index, int value)
{
    if (index < 0 || index >= ColCount()) return;
    if (updatingWidths_) {
        SetWidthDirect(index, value);
        return;
    }
    // The last column has no right neighbour to absorb the change.
    if (index >= ColCount() - 1) return;
    {
        TUpdatingWidths updating(updatingWidths_);
        TNeighbourWidths widths = NeighbourWidths(ColWidth(index), ColWidth(index + 1), value);
        SetWidthDirect(index, widths.Width);
        SetWidthDirect(index + 1, widths.Next);
    }
    // This stays outside the marked block because CaptureProportions returns early while the flag
    // is set.
    CaptureProportions();
}

// The header has already given the column its new width; undo that and let the neighbour rule
// decide.
void TTableGrid::ColumnDragged(int index, int oldWidth, int newWidth)
{
    if (updatingWidths_) return;
    {
        TUpdatingWidths updating(updatingWidths_);
        // Restoring the old width under the marker keeps this set from re-entering. SetColWidth
        // then moves the difference to the neighbour: dragging 100 to 130 beside 80 leaves 50. A
        // drag on the last column stays undone.
        SetWidthDirect(index, oldWidth);
    }
    SetColWidth(index, newWidth);
}

QTableWidgetItem* TTableGrid::ItemAt(int col, int row) const
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return nullptr;
    return item(row, col);
}

// An existing item is returned as is. New items are not editable, and setItem hands their
// ownership to the table.
QTableWidgetItem* TTableGrid::MakeItem(int col, int row)
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return nullptr;
    if (QTableWidgetItem* existing = ItemAt(col, row)) return existing;
    auto* made = new QTableWidgetItem;
    made->setFlags(made->flags() & ~Qt::ItemIsEditable);
    setItem(row, col, made);
    return made;
}

QString TTableGrid::HeaderText(int col) const
{
    const QTableWidgetItem* header = col >= 0 && col < ColCount() ? horizontalHeaderItem(col) : nullptr;
    return header ? header->text() : QString();
}

void TTableGrid::SetHeaderTexts(const QStringList& texts)
{
    int n = std::min(static_cast<int>(texts.size()), ColCount());
    for (int col = 0; col < n; ++col) {
        // When the column has no header item yet, one is created.
        if (QTableWidgetItem* header = horizontalHeaderItem(col)) header->setText(texts[col]);
        else setHorizontalHeaderItem(col, new QTableWidgetItem(texts[col]));
    }
}

QString TTableGrid::Cell(int col, int row) const
{
    const QTableWidgetItem* cell = ItemAt(col, row);
    return cell ? cell->text() : QString();
}

void TTableGrid::SetCell(int col, int row, const QString& text)
{
    if (QTableWidgetItem* cell = ItemAt(col, row)) {
        cell->setText(text);
    } else if (!text.isEmpty()) {
        if (QTableWidgetItem* made = MakeItem(col, row)) made->setText(text);
    }
}

QVariant TTableGrid::Object(int col, int row) const
{
    const QTableWidgetItem* cell = ItemAt(col, row);
    return cell ? cell->data(ObjectRole) : QVariant();
}

void TTableGrid::SetObject(int col, int row, const QVariant& object)
{
    if (QTableWidgetItem* cell = ItemAt(col, row)) {
        cell->setData(ObjectRole, object);
    } else if (object.isValid()) {
        if (QTableWidgetItem* made = MakeItem(col, row)) made->setData(ObjectRole, object);
    }
}

void TTableGrid::SetRowTexts(int row, const QStringList& texts)
{
    int n = std::min(static_cast<int>(texts.size()), ColCount());
    for (int col = 0; col < n; ++col) SetCell(col, row, texts[col]);
}

void TTableGrid::SetColProportions(std::span<const long double> values)
{
    size_t count = std::min(values.size(), static_cast<size_t>(ColCount()));
    MergeProportions(values.first(count), proportions_);
    NormalizeProportions();
    // Before the first resize the widths are left alone; that resize spreads them by these shares.
    // Example: {1, 1, 2} normalises to 0.25, 0.25, 0.5.
    if (laidOut_) FitColumns();
}

std::span<const long double> TTableGrid::Proportions() const
{
    // This is a view into proportions_, so it follows later changes to it.
    return std::span(proportions_).first(static_cast<size_t>(ColCount()));
}

void TTableGrid::NormalizeProportions()
{
    ::NormalizeProportions(std::span(proportions_).first(static_cast<size_t>(ColCount())));
}

void TTableGrid::FitColumns()
{
    // The marker makes ColumnDragged ignore the sectionResized emitted by each SetWidthDirect
    // below. Example: shares 0.25 and 0.75 over 400 pixels give 100 and 300.
    TUpdatingWidths updating(updatingWidths_);
    int available = AvailableWidth(ClientWidth(), GridLineWidth(), ColCount());
    std::vector<int> widths = SpreadWidths(Proportions(), available);
    for (int i = 0; i < ColCount(); ++i) SetWidthDirect(i, widths[static_cast<size_t>(i)]);
}

void TTableGrid::CaptureProportions()
{
    // Widths the grid is setting itself are not learnt; an all-zero total leaves the stored shares
    // unchanged.
    if (updatingWidths_) return;
    std::vector<int> widths(static_cast<size_t>(ColCount()));
    for (int i = 0; i < ColCount(); ++i) widths[static_cast<size_t>(i)] = ColWidth(i);
    ::CaptureProportions(widths, proportions_);
}

void TTableGrid::Clear()
{
    // Items in row 0 survive, but with empty text and invalid objects; the header texts are
    // untouched.
    SetRowCount(InitialRowCount);
    for (int col = 0; col < ColCount(); ++col) {
        SetCell(col, 0, QString());
        SetObject(col, 0, QVariant());
    }
}

void TTableGrid::DeleteRow(int row)
{
    if (row < 0 || row >= RowCount()) return;
    // The only remaining row is emptied rather than removed.
    if (RowCount() <= InitialRowCount) {
        Clear();
        return;
    }
    // Example: with rows 0 to 3, deleting row 1 copies 2 to 1 and 3 to 2, then drops row 3.
    for (int r = row; r <= RowCount() - 2; ++r) MoveRow(r + 1, r);
    SetRowCount(RowCount() - 1);
}

void TTableGrid::MoveRow(int from, int to)
{
    if (from < 0 || from >= RowCount() || to < 0 || to >= RowCount()) return;
    for (int col = 0; col < ColCount(); ++col) {
        SetCell(col, to, Cell(col, from));
        SetObject(col, to, Object(col, from));
    }
}

void TTableGrid::resizeEvent(QResizeEvent* e)
{
    // Keep the widths the user has set so far, then spread the new width by them.
    if (laidOut_) CaptureProportions();
    QTableWidget::resizeEvent(e);
    FitColumns();
    laidOut_ = true;
}
