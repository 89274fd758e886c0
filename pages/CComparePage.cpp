#include "pages/CComparePage.h"

#include <cmath>

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPen>
#include <QPushButton>
#include <QSignalBlocker>
#include <QFont>
#include <QSplitter>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include "nmea/GnssNumbering.h"
#include "platform/CPosixSerialLayer.h"

namespace {

QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString Db(double v) {
    return std::isnan(v) ? QString() : QString::number(v, 'f', 1);
}

QString Signed(double v) {
    if (std::isnan(v)) {
        return QString();
    }
    return (v > 0 ? QStringLiteral("+") : QString()) + QString::number(v, 'f', 1);
}

// An item that sorts by its number where it has one.
class NumberItem : public QTableWidgetItem {
public:
    NumberItem(const QString& text, double value) : QTableWidgetItem(text), m_value(value) {}
    bool operator<(const QTableWidgetItem& other) const override {
        const auto* o = dynamic_cast<const NumberItem*>(&other);
        if (!o) {
            return QTableWidgetItem::operator<(other);
        }
        const bool a = std::isnan(m_value);
        const bool b = std::isnan(o->m_value);
        return a != b ? b : (!a && m_value < o->m_value);
    }

private:
    double m_value;
};

}  // namespace

CComparePage::CComparePage(QWidget* pParent) : QWidget(pParent) {
    setObjectName(QStringLiteral("comparePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);

    auto* row = new QHBoxLayout;
    m_portCombo = new QComboBox(this);
    m_familyCombo = new QComboBox(this);
    m_familyCombo->addItem(QStringLiteral("Auto"));
    for (ReceiverFamily family : kAllFamilies) {
        m_familyCombo->addItem(QString::fromLatin1(FamilyName(family).data(),
                                                   static_cast<int>(FamilyName(family).size())),
                               static_cast<int>(family));
    }
    m_speedCombo = new QComboBox(this);
    m_speedCombo->addItem(QStringLiteral("Auto"), 0);
    for (int baud : CPosixSerialLayer::Bauds()) {
        m_speedCombo->addItem(QString::number(baud), baud);
    }
    m_speedCombo->setCurrentIndex(m_speedCombo->findData(9600));
    m_addButton = new QPushButton(QStringLiteral("Add"), this);
    m_referenceCombo = new QComboBox(this);
    m_referenceCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_restartButton = new QPushButton(QStringLiteral("Restart"), this);
    for (QPushButton* b : {m_addButton, m_restartButton}) {
        b->setAutoDefault(false);
    }
    m_portCombo->setToolTip(QStringLiteral("The port of the receiver to add"));
    m_familyCombo->setToolTip(
        QStringLiteral("Its family, whose resets it is sent; Auto: asked and detected"));
    m_speedCombo->setToolTip(QStringLiteral("Its speed; Auto: searched"));
    m_addButton->setToolTip(QStringLiteral("Open the receiver and compare it with the reference"));
    m_referenceCombo->setToolTip(
        QStringLiteral("The receiver the others are measured against"));
    m_restartButton->setToolTip(QStringLiteral("Forget what was compared so far"));
    row->addWidget(PlainLabel(QStringLiteral("Add"), this));
    row->addWidget(m_portCombo);
    row->addWidget(m_familyCombo);
    row->addWidget(m_speedCombo);
    row->addWidget(m_addButton);
    row->addSpacing(8);
    row->addWidget(PlainLabel(QStringLiteral("Reference"), this));
    row->addWidget(m_referenceCombo);
    row->addWidget(m_restartButton);
    row->addStretch(1);
    layout->addLayout(row);

    m_receivers = PlainLabel(QString(), this);
    m_receivers->setWordWrap(true);
    layout->addWidget(m_receivers);

    // The table beside the chart, the figures under both.
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    m_table = new QTableWidget(splitter);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->setSortingEnabled(true);

    m_chart = new QChart;
    m_chart->legend()->hide();
    m_chart->setMargins(QMargins(0, 0, 0, 0));
    QFont small = m_chart->titleFont();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_chart->setTitleFont(small);
    m_timeAxis = new QValueAxis;
    m_timeAxis->setRange(-600, 0);
    m_timeAxis->setTickCount(3);
    m_timeAxis->setLabelFormat(QStringLiteral("%d s"));
    m_timeAxis->setLabelsFont(small);
    m_valueAxis = new QValueAxis;
    m_valueAxis->setLabelFormat(QStringLiteral("%d"));
    m_valueAxis->setLabelsFont(small);
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_valueAxis, Qt::AlignLeft);
    m_chartView = new QChartView(m_chart, splitter);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumWidth(160);
    splitter->addWidget(m_table);
    splitter->addWidget(m_chartView);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({460, 320});
    layout->addWidget(splitter, 1);

    m_stats = PlainLabel(QString(), this);
    m_fixes = PlainLabel(QString(), this);
    for (QLabel* l : {m_stats, m_fixes}) {
        l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(l);
    }

    connect(m_addButton, &QPushButton::clicked, this, &CComparePage::OnAdd);
    connect(m_restartButton, &QPushButton::clicked, this, &CComparePage::RestartRequested);
    connect(m_referenceCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_bFilling && index >= 0) {
            emit ReferenceChosen(index);
        }
    });
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &CComparePage::OnSelection);
    hide();
}

void CComparePage::OnAdd() {
    const QVariant family = m_familyCombo->currentData();
    emit AddRequested(m_portCombo->currentText(),
                      family.isValid() ? std::optional(static_cast<ReceiverFamily>(family.toInt()))
                                       : std::nullopt,
                      m_speedCombo->currentData().toInt());
}

void CComparePage::OnSelection() {
    if (m_bFilling) {
        return;
    }
    const QList<QTableWidgetItem*> items = m_table->selectedItems();
    QString picked;
    if (!items.isEmpty()) {
        const int r = items.first()->row();
        picked = m_table->item(r, 0)->text() + QLatin1Char(' ') + m_table->item(r, 1)->text() +
                 QLatin1Char(' ') + m_table->item(r, 2)->text();
    }
    if (picked != m_picked) {
        m_picked = picked;
        emit PickChanged();
    }
}

void CComparePage::SetPorts(const QStringList& ports) {
    const QString current = m_portCombo->currentText();
    m_portCombo->clear();
    m_portCombo->addItems(ports);
    const int index = m_portCombo->findText(current);
    m_portCombo->setCurrentIndex(index >= 0 ? index : 0);
}

void CComparePage::SetReceivers(const std::vector<ReceiverView>& receivers, int reference) {
    m_receiverViews = receivers;
    m_bFilling = true;
    m_referenceCombo->clear();
    QStringList lines;
    for (std::size_t i = 0; i < receivers.size(); ++i) {
        m_referenceCombo->addItem(receivers[i].name);
        QPixmap swatch(10, 10);
        swatch.fill(receivers[i].colour);
        m_referenceCombo->setItemIcon(static_cast<int>(i), QIcon(swatch));
        lines << receivers[i].name +
                     (static_cast<int>(i) == reference ? QStringLiteral(" (reference)")
                                                       : QString()) +
                     QStringLiteral(": ") + receivers[i].state;
    }
    m_referenceCombo->setCurrentIndex(reference);
    m_bFilling = false;
    m_receivers->setText(lines.join(QStringLiteral("   ")));
}

void CComparePage::SetTable(const std::vector<CompareTableRow>& rows,
                            const std::vector<int>& devices) {
    m_bFilling = true;
    const int sortColumn = m_table->horizontalHeader()->sortIndicatorSection();
    const Qt::SortOrder order = m_table->horizontalHeader()->sortIndicatorOrder();
    m_table->setSortingEnabled(false);
    const int reference = m_referenceCombo->currentIndex();
    auto name = [this](int i) {
        return i >= 0 && i < static_cast<int>(m_receiverViews.size()) ? m_receiverViews[i].name
                                                                       : QString();
    };
    QStringList headers = {QStringLiteral("System"), QStringLiteral("No."),
                           QStringLiteral("Band"), QStringLiteral("Elev"), name(reference)};
    for (int d : devices) {
        headers << name(d) << QStringLiteral("\u0394 ") + name(d) << QStringLiteral("Mark");
    }
    m_table->setColumnCount(static_cast<int>(headers.size()));
    m_table->setHorizontalHeaderLabels(headers);
    auto colourHeader = [this](int column, int receiver) {
        if (receiver >= 0 && receiver < static_cast<int>(m_receiverViews.size())) {
            m_table->horizontalHeaderItem(column)->setForeground(m_receiverViews[receiver].colour);
        }
    };
    colourHeader(4, reference);
    for (std::size_t k = 0; k < devices.size(); ++k) {
        colourHeader(5 + 3 * static_cast<int>(k), devices[k]);
        colourHeader(6 + 3 * static_cast<int>(k), devices[k]);
    }
    m_table->setRowCount(static_cast<int>(rows.size()));
    int selected = -1;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const CompareTableRow& row = rows[static_cast<std::size_t>(r)];
        const std::string_view system = GnssSystemName(row.system);
        const QString systemText =
            QString::fromLatin1(system.data(), static_cast<int>(system.size()));
        const QString band = QString::fromStdString(row.band);
        m_table->setItem(r, 0, new QTableWidgetItem(systemText));
        m_table->setItem(r, 1, new NumberItem(QString::number(row.prn), row.prn));
        m_table->setItem(r, 2, new QTableWidgetItem(band));
        m_table->setItem(r, 3,
                         new NumberItem(row.elevation < 0 ? QString() : QString::number(row.elevation),
                                        row.elevation < 0 ? NAN : row.elevation));
        m_table->setItem(r, 4, new NumberItem(Db(row.reference), row.reference));
        for (std::size_t k = 0; k < devices.size() && k < row.device.size(); ++k) {
            const int c = 5 + 3 * static_cast<int>(k);
            m_table->setItem(r, c, new NumberItem(Db(row.device[k]), row.device[k]));
            m_table->setItem(r, c + 1, new NumberItem(Signed(row.delta[k]), row.delta[k]));
            m_table->setItem(r, c + 2, new QTableWidgetItem(QString::fromStdString(row.mark[k])));
        }
        if (systemText + QLatin1Char(' ') + QString::number(row.prn) + QLatin1Char(' ') + band ==
            m_picked) {
            selected = r;
        }
    }
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(sortColumn < 0 ? 0 : sortColumn, order);
    if (selected >= 0) {
        // Sorting moved the rows: find the picked one again.
        for (int r = 0; r < m_table->rowCount(); ++r) {
            if (m_table->item(r, 0)->text() + QLatin1Char(' ') + m_table->item(r, 1)->text() +
                    QLatin1Char(' ') + m_table->item(r, 2)->text() ==
                m_picked) {
                m_table->selectRow(r);
            }
        }
    }
    m_bFilling = false;
}

void CComparePage::SetStats(const QString& text) {
    m_stats->setText(text);
}

void CComparePage::SetFixes(const QString& text) {
    m_fixes->setText(text);
}

void CComparePage::SetChart(const std::vector<Line>& lines, const QString& title) {
    for (QAbstractSeries* s : m_chart->series()) {
        m_chart->removeSeries(s);
        delete s;
    }
    double lo = 0.0;
    double hi = 1.0;
    double oldest = 0.0;
    bool any = false;
    for (const Line& line : lines) {
        auto* series = new QLineSeries;
        QPen pen(line.colour);
        pen.setWidthF(1.5);
        if (line.dashed) {
            pen.setStyle(Qt::DashLine);
        }
        series->setPen(pen);
        for (const auto& [t, v] : line.points) {
            series->append(t, v);
            oldest = std::min(oldest, t);
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
        m_chart->addSeries(series);
        series->attachAxis(m_timeAxis);
        series->attachAxis(m_valueAxis);
    }
    m_nChartLines = static_cast<int>(lines.size());
    // The last ten minutes at most, a minute at least.
    m_timeAxis->setRange(std::max(-600.0, std::min(-60.0, std::floor(oldest / 60.0) * 60.0)), 0.0);
    m_valueAxis->setRange(std::floor(std::min(lo, 0.0) - 1.0), std::ceil(hi + 1.0));
    m_chart->setTitle(title);
}

QString CComparePage::StatsText() const {
    return m_stats->text();
}

QString CComparePage::FixesText() const {
    return m_fixes->text();
}

QString CComparePage::ReceiversText() const {
    return m_receivers->text();
}
