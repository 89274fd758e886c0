#include "pages/CSatelliteTablePage.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QTableWidget>

#include "controls/SkyDisplay.h"

namespace {

constexpr int kSortKeyRole = Qt::UserRole;

// A cell that sorts by its number rather than its text; empty cells first.
class CSortedItem : public QTableWidgetItem {
public:
    CSortedItem(const TableCell& cell) : QTableWidgetItem(QString::fromStdString(cell.text)) {
        setData(kSortKeyRole, cell.sortKey);
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        setTextAlignment(Qt::AlignCenter);
    }

    bool operator<(const QTableWidgetItem& other) const override {
        return data(kSortKeyRole).toInt() < other.data(kSortKeyRole).toInt();
    }
};

}  // namespace

CSatelliteTablePage::CSatelliteTablePage() = default;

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
    m_pTable->setSortingEnabled(true);
    Clear();
    return true;
}

void CSatelliteTablePage::UpdateSky(const GnssSky& sky) {
    if (m_pTable == nullptr) {
        return;
    }
    const SatelliteTable table = MakeSatelliteTable(sky);
    // Filled unsorted, then sorted again by the column the user chose.
    m_pTable->setSortingEnabled(false);
    m_pTable->setColumnCount(static_cast<int>(table.headers.size()));
    QStringList headers;
    for (const std::string& h : table.headers) {
        headers << QString::fromStdString(h);
    }
    m_pTable->setHorizontalHeaderLabels(headers);
    m_pTable->setRowCount(static_cast<int>(table.rows.size()));
    for (int r = 0; r < static_cast<int>(table.rows.size()); ++r) {
        const std::vector<TableCell>& row = table.rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < static_cast<int>(row.size()); ++c) {
            m_pTable->setItem(r, c, new CSortedItem(row[static_cast<std::size_t>(c)]));
        }
    }
    m_pTable->setSortingEnabled(true);
}

void CSatelliteTablePage::Clear() {
    UpdateSky(GnssSky{});
}

void CSatelliteTablePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_pTable != nullptr) {
        m_pTable->setGeometry(0, 0, event->size().width(), event->size().height());
    }
}
