/*
 * Shows the satellites of a sky as a sortable table and rewrites its rows in place, so that
 * selection and scroll position need not start over with each update. UpdateSky either passes a
 * sky straight to Fill or keeps the latest one until the timer or a show event delivers it. Fill
 * turns the sky into rows, matches them to those shown by a satellite key stored in the first
 * cell, then rewrites, removes or adds. FitColumns shares out the width afterwards. Create has to
 * come first: until then UpdateSky and Clear do nothing, while Fill and FitColumns use the table
 * unchecked.
 */
#include "pages/CSatelliteTablePage.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QResizeEvent>
#include <QStyle>
#include <QTableWidget>

#include "controls/SkyDisplay.h"

namespace {

// Of each cell: the number it is ordered by, kept apart from the text because as text "10" would
// come before "9".
constexpr int kSortKeyRole = Qt::UserRole;
// Of a row's first cell: the satellite the row shows.
constexpr int kSatelliteRole = Qt::UserRole + 1;

// A cell that sorts by its number rather than its text; empty cells first.
class CSortedItem : public QTableWidgetItem {
public:
    CSortedItem() {
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        setTextAlignment(Qt::AlignCenter);
    }

    bool operator<(const QTableWidgetItem& other) const override {
        return data(kSortKeyRole).toInt() < other.data(kSortKeyRole).toInt();
    }
};

// The key first: with sorting on, a changed key moves the row where it
// belongs. An item given its own value again changes nothing and repaints
// nothing.
void SetCell(QTableWidgetItem* item, const TableCell& cell) {
    item->setData(kSortKeyRole, cell.sortKey);
    item->setText(QString::fromStdString(cell.text));
}

QTableWidgetItem* NewCell(const TableCell& cell) {
    auto* item = new CSortedItem;
    SetCell(item, cell);
    return item;
}

// A satellite by its system and number, the row's first two cells.
qint64 SatelliteKey(const std::vector<TableCell>& row) {
    // The system goes in the upper 32 bits, the number in the lower: keys 2 and 5 give 2 * 2^32 +
    // 5 = 8589934597. The unsigned cast keeps a negative number from extending its sign over the
    // system's half.
    return static_cast<qint64>(row[0].sortKey) << 32 | static_cast<std::uint32_t>(row[1].sortKey);
}

}  // namespace

CSatelliteTablePage::CSatelliteTablePage() {
    // Fires once per wait; UpdateSky starts it again only when another sky has to be held back.
    m_refresh.setSingleShot(true);
    connect(&m_refresh, &QTimer::timeout, this, &CSatelliteTablePage::FillPending);
}

CSatelliteTablePage::~CSatelliteTablePage() = default;

bool CSatelliteTablePage::Create(QWidget* pParent) {
    if (m_pTable != nullptr) {
        return false;
    }
    setParent(pParent);
    hide();
    m_pTable = new QTableWidget(this);
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTable->verticalHeader()->hide();
    m_pTable->verticalHeader()->setDefaultSectionSize(m_pTable->fontMetrics().height() + 4);
    m_pTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The viewport is watched rather than the page because a vertical scroll bar coming or going
    // changes the room for columns without the page being resized.
    m_pTable->viewport()->installEventFilter(this);
    // The sort arrow takes room in its column's header, so sorting by another column changes the
    // widths needed.
    connect(m_pTable->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this] { FitColumns(); });
    m_pTable->setSortingEnabled(true);
    // Filling from an empty sky sets up the headers before any data arrives, and leaves the first
    // real sky free to show without a wait.
    Clear();
    return true;
}

void CSatelliteTablePage::UpdateSky(const GnssSky& sky) {
    if (m_pTable == nullptr) {
        return;
    }
    // Due when no interval is set, when nothing has been filled since Clear, or when the interval
    // has passed since the last fill.
    const bool due =
        m_nRefreshMs <= 0 || !m_sinceFill.isValid() || m_sinceFill.elapsed() >= m_nRefreshMs;
    if (!isHidden() && due) {
        Fill(sky);
        return;
    }
    // Only the newest sky is kept. A running timer is left alone, since restarting it on each sky
    // would let a steady stream put the fill off forever. With an interval of 1000 ms and a fill
    // 300 ms ago, the timer gets 700 ms; a hidden page waits the full interval.
    m_pendingSky = sky;
    m_bPending = true;
    if (!m_refresh.isActive()) {
        const qint64 wait = isHidden() || !m_sinceFill.isValid()
                                ? m_nRefreshMs
                                : m_nRefreshMs - m_sinceFill.elapsed();
        m_refresh.start(static_cast<int>(std::max<qint64>(wait, 0)));
    }
}

void CSatelliteTablePage::FillPending() {
    if (m_bPending) {
        Fill(m_pendingSky);
    }
}

void CSatelliteTablePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A sky held back while the page was hidden shows at once, not when the timer runs out.
    FillPending();
}

void CSatelliteTablePage::SetHeaders(const std::vector<std::string>& headers) {
    m_headers = headers;
    m_pTable->setColumnCount(static_cast<int>(headers.size()));
    QStringList labels;
    for (const std::string& h : headers) {
        labels << QString::fromStdString(h);
    }
    m_pTable->setHorizontalHeaderLabels(labels);
}

void CSatelliteTablePage::Fill(const GnssSky& sky) {
    // Whatever was waiting is older than this sky or is this sky itself, so the timer and the
    // pending mark go; the next interval counts from here.
    m_refresh.stop();
    m_bPending = false;
    m_sinceFill.start();
    const SatelliteTable table = MakeSatelliteTable(sky);
    const int columns = static_cast<int>(table.headers.size());
    // A new row, or a new band's column, is filled with sorting off and then
    // sorted once by the column the user chose: with sorting on, an item set
    // in the sorted column would move its row while the row is filled.
    bool unsorted = false;
    auto sortingOff = [&] {
        if (!unsorted) {
            m_pTable->setSortingEnabled(false);
            unsorted = true;
        }
    };
    // The satellites selected: a new column joins their rows.
    std::vector<qint64> selected;
    const bool newColumns = table.headers != m_headers;
    if (newColumns) {
        for (const QModelIndex& index : m_pTable->selectionModel()->selectedIndexes()) {
            // Whole rows are selected, so looking at column 0 alone takes each satellite once.
            if (index.column() == 0) {
                selected.push_back(
                    m_pTable->item(index.row(), 0)->data(kSatelliteRole).toLongLong());
            }
        }
        sortingOff();
        SetHeaders(table.headers);
    }
    // The rows shown, by satellite, their cells as items: a row that moves
    // as its key changes keeps its items.
    std::multimap<qint64, std::vector<QTableWidgetItem*>> shown;
    // Collected after the headers are set, so a column just added gives null items here, which the
    // loop over the kept rows fills in.
    for (int r = 0; r < m_pTable->rowCount(); ++r) {
        std::vector<QTableWidgetItem*> cells(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            cells[static_cast<std::size_t>(c)] = m_pTable->item(r, c);
        }
        if (cells[0] != nullptr) {
            shown.emplace(cells[0]->data(kSatelliteRole).toLongLong(), std::move(cells));
        }
    }
    std::vector<const std::vector<TableCell>*> added;
    std::vector<std::pair<std::vector<QTableWidgetItem*>, const std::vector<TableCell>*>> kept;
    for (const std::vector<TableCell>& row : table.rows) {
        const auto found = shown.find(SatelliteKey(row));
        if (found == shown.end()) {
            added.push_back(&row);
            continue;
        }
        // Each match is taken out of the map, so a satellite listed twice pairs with two different
        // rows, and what remains in the map at the end has left the sky.
        kept.emplace_back(std::move(found->second), &row);
        shown.erase(found);
    }
    // The satellites gone leave, each found where it stands now.
    for (const auto& [key, cells] : shown) {
        // The row is asked of the item each time because every removal shifts the rows below it.
        m_pTable->removeRow(m_pTable->row(cells[0]));
    }
    for (auto& [cells, row] : kept) {
        for (int c = 0; c < columns; ++c) {
            const TableCell& cell = (*row)[static_cast<std::size_t>(c)];
            QTableWidgetItem* item = cells[static_cast<std::size_t>(c)];
            if (item != nullptr) {
                SetCell(item, cell);
            } else {  // a column new in this fill
                sortingOff();
                m_pTable->setItem(m_pTable->row(cells[0]), c, NewCell(cell));
            }
        }
    }
    if (!added.empty()) {
        sortingOff();
        for (const std::vector<TableCell>* row : added) {
            // Sorting is off by now, so the appended row keeps its index until all its cells are
            // set.
            const int r = m_pTable->rowCount();
            m_pTable->insertRow(r);
            for (int c = 0; c < columns; ++c) {
                m_pTable->setItem(r, c, NewCell((*row)[static_cast<std::size_t>(c)]));
            }
            // Without this key the next fill could not recognise the row.
            m_pTable->item(r, 0)->setData(kSatelliteRole, SatelliteKey(*row));
        }
    }
    if (unsorted) {
        m_pTable->setSortingEnabled(true);
    }
    if (newColumns || !added.empty()) {
        FitColumns();
    }
    // Selected again by key, since sorting may have moved the rows; nothing was saved unless the
    // columns changed.
    if (!selected.empty()) {
        for (int r = 0; r < m_pTable->rowCount(); ++r) {
            const qint64 key = m_pTable->item(r, 0)->data(kSatelliteRole).toLongLong();
            if (std::find(selected.begin(), selected.end(), key) != selected.end()) {
                m_pTable->selectionModel()->select(
                    m_pTable->model()->index(r, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
    }
}

void CSatelliteTablePage::Clear() {
    if (m_pTable != nullptr) {
        Fill(GnssSky{});
        // Has to follow Fill, which starts the clock. Fill also drops any pending sky, so an old
        // one cannot reappear after the clearing.
        m_sinceFill.invalidate();  // the next sky shows at once
    }
}

bool CSatelliteTablePage::eventFilter(QObject* watched, QEvent* event) {
    if (m_pTable != nullptr && watched == m_pTable->viewport() && event->type() == QEvent::Resize) {
        FitColumns();
    }
    return QWidget::eventFilter(watched, event);
}

void CSatelliteTablePage::FitColumns() {
    QHeaderView* header = m_pTable->horizontalHeader();
    const int columns = m_pTable->columnCount();
    const int width = m_pTable->viewport()->width();
    if (columns == 0 || width <= 0) {
        return;
    }
    // Room beside a cell's text and a header's, as the style draws them; the
    // sorted column's header also holds its arrow.
    constexpr int kCellPadding = 8;
    const int headerMargin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int arrow = header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
    const QFontMetrics metrics(m_pTable->font());
    const QFontMetrics headerMetrics(header->font());
    std::vector<int> need(static_cast<std::size_t>(columns));
    int total = 0;
    for (int c = 0; c < columns; ++c) {
        const QTableWidgetItem* title = m_pTable->horizontalHeaderItem(c);
        int widest = (title ? headerMetrics.horizontalAdvance(title->text()) : 0) + 2 * headerMargin +
                     (header->isSortIndicatorShown() && header->sortIndicatorSection() == c
                          ? arrow + headerMargin
                          : 0);
        for (int r = 0; r < m_pTable->rowCount(); ++r) {
            if (const QTableWidgetItem* item = m_pTable->item(r, c)) {
                widest = std::max(widest, metrics.horizontalAdvance(item->text()) + kCellPadding);
            }
        }
        need[static_cast<std::size_t>(c)] = widest;
        total += widest;
    }
    // Equal columns will do if each one's need fits an equal share of the width.
    if (std::all_of(need.begin(), need.end(), [&](int n) { return n <= width / columns; })) {
        header->setSectionResizeMode(QHeaderView::Stretch);
        return;
    }
    // Stretched sections ignore resizeSection, so the mode changes first. For needs of 150, 60, 60
    // and 60 in a width of 405, the spare 75 gives 18 to each column and the remaining 3 to the
    // last: 168, 78, 78 and 81. With no spare, the columns keep their needs and may run past the
    // view.
    header->setSectionResizeMode(QHeaderView::Interactive);
    const int spare = std::max(0, width - total);
    for (int c = 0; c < columns; ++c) {
        header->resizeSection(c, need[static_cast<std::size_t>(c)] + spare / columns +
                                     (c == columns - 1 ? spare % columns : 0));
    }
}

void CSatelliteTablePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_pTable != nullptr) {
        // Resizing the table resizes its viewport, and the event filter then refits the columns.
        m_pTable->setGeometry(0, 0, event->size().width(), event->size().height());
    }
}
