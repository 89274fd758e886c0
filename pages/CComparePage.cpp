/*
 * Shows several receivers side by side: controls to add one and choose the reference, a table with
 * a line per receiver, a satellite table beside a chart, and two text labels. Data comes in
 * through the setters and the user's actions go out as signals, so the page itself opens no port
 * and computes no difference. m_bFilling is set while code changes the widgets, which keeps the
 * handlers from taking that for the user's doing. SetReceivers has to run before SetTable, which
 * takes names, colours and the reference from what it left. Picked satellites are remembered as
 * text in m_picked, because row numbers change with each refill and sort.
 */
#include "pages/CComparePage.h"

#include <cmath>

#include <QChart>
#include <QChartView>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QFont>
#include <QSplitter>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include "nmea/GnssNumbering.h"
#include "pages/CScrollingPage.h"
#include "pages/CompareChartScale.h"
#include "platform/CPosixSerialLayer.h"

namespace {

// QLabel guesses by default whether its text is rich text; a "<" in a name or figure is shown as
// it is only with the format set to plain.
QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// NaN stands for "no value" throughout the page and gives an empty cell; 41 gives "41.0".
QString Db(double v) {
    return std::isnan(v) ? QString() : QString::number(v, 'f', 1);
}

// A negative number brings its own sign, so only the plus is added: 1.5 gives "+1.5", -2 gives
// "-2.0", 0 gives "0.0" and NaN an empty text.
QString Signed(double v) {
    if (std::isnan(v)) {
        return QString();
    }
    return (v > 0 ? QStringLiteral("+") : QString()) + QString::number(v, 'f', 1);
}

// An item that sorts by its number where it has one.
class NumberItem : public QTableWidgetItem {
public:
    // The text shown and the value sorted by are given apart, so a blank cell can carry NaN.
    NumberItem(const QString& text, double value) : QTableWidgetItem(text), m_value(value) {}
    // Numbers compare as numbers, where as texts "12" would come before "9". A NaN counts as
    // greater than every number and equal to another NaN, so blank cells gather at the end in
    // ascending order and at the start in descending. A bare < on NaN is false both ways, which
    // would give the sort an inconsistent order.
    bool operator<(const QTableWidgetItem& other) const override {
        // Against an item of another kind the comparison falls back to that of the base class.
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

// The style for the satellite picked at this place, starting again after kMaxPicked. The list has
// four entries: with a larger kMaxPicked the rest would be zero, which is Qt::NoPen, and their
// lines would not be drawn.
Qt::PenStyle CComparePage::PickStyle(int index) {
    // Dashes are the mean difference's.
    static constexpr Qt::PenStyle kStyles[kMaxPicked] = {Qt::SolidLine, Qt::DotLine,
                                                         Qt::DashDotLine, Qt::DashDotDotLine};
    return kStyles[static_cast<std::size_t>(index) % kMaxPicked];
}

// Builds the widgets from top to bottom and connects the signals last, so that filling the combos
// here reaches no handler. The page starts hidden.
CComparePage::CComparePage(QWidget* pParent) : QWidget(pParent) {
    setObjectName(QStringLiteral("comparePage"));
    // The content keeps a size it is readable at; on a small screen it scrolls.
    QWidget* content = CScrollingPage::AddContent(this, QSize(460, 400));

    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);

    auto* row = new QHBoxLayout;
    row->setSpacing(3);
    m_portCombo = new QComboBox(content);
    m_familyCombo = new QComboBox(content);
    // This entry carries no data, and FamilyChoice tells it by that from a family whose value is
    // 0.
    m_familyCombo->addItem(QStringLiteral("Auto"));
    for (ReceiverFamily family : kAllFamilies) {
        m_familyCombo->addItem(QString::fromLatin1(FamilyName(family).data(),
                                                   static_cast<int>(FamilyName(family).size())),
                               static_cast<int>(family));
    }
    m_speedCombo = new QComboBox(content);
    // Auto carries 0 as its speed, which SpeedChoice hands on as it is.
    m_speedCombo->addItem(QStringLiteral("Auto"), 0);
    for (int baud : CPosixSerialLayer::Bauds()) {
        m_speedCombo->addItem(QString::number(baud), baud);
    }
    // The same entry SetChoice falls back to for a speed that is not in the list.
    m_speedCombo->setCurrentIndex(m_speedCombo->findData(9600));
    m_addButton = new QPushButton(QStringLiteral("Add"), content);
    m_referenceCombo = new QComboBox(content);
    // "COM12" and its colour whatever the row's room.
    m_referenceCombo->setMinimumWidth(
        m_referenceCombo->fontMetrics().horizontalAdvance(QStringLiteral("COM99")) + 44);
    m_restartButton = new QPushButton(QStringLiteral("Restart"), content);
    for (QPushButton* b : {m_addButton, m_restartButton}) {
        // In a dialog an auto-default button is pressed by the Enter key, even when the focus is
        // in another field.
        b->setAutoDefault(false);
        // As wide as their words: the row fits a small screen.
        b->setMaximumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 24);
    }
    for (QComboBox* combo : {m_portCombo, m_familyCombo, m_speedCombo}) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    m_portCombo->setToolTip(QStringLiteral("The port of the receiver to add"));
    m_familyCombo->setToolTip(QStringLiteral(
        "Its family, whose resets it is sent; Auto: asked and detected (remembered for the "
        "receiver, as on the Receiver tab)"));
    m_speedCombo->setToolTip(
        QStringLiteral("Its speed; Auto: searched (remembered for the receiver)"));
    m_addButton->setToolTip(QStringLiteral("Open the receiver and compare it with the reference"));
    m_referenceCombo->setToolTip(
        QStringLiteral("The receiver the others are measured against"));
    m_restartButton->setToolTip(QStringLiteral("Forget what was compared so far"));
    row->addWidget(m_portCombo);
    row->addWidget(m_familyCombo);
    row->addWidget(m_speedCombo);
    row->addWidget(m_addButton);
    // Without width as long as both rows share a line. FitAddRow lets it grow when they are
    // stacked, so that it takes the spare width and the controls keep to the left.
    m_addRowEnd = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->addSpacerItem(m_addRowEnd);
    auto* referenceRow = new QHBoxLayout;
    referenceRow->setSpacing(3);
    m_referenceLabel = PlainLabel(QStringLiteral("Reference"), content);
    referenceRow->addWidget(m_referenceLabel);
    referenceRow->addWidget(m_referenceCombo);
    referenceRow->addWidget(m_restartButton);
    referenceRow->addStretch(1);
    // The reference beside the add row, or under it where the page is too
    // narrow for both (FitAddRow).
    m_addRows = new QBoxLayout(QBoxLayout::LeftToRight);
    m_addRows->setSpacing(6);
    m_addRows->addLayout(row);
    m_addRows->addLayout(referenceRow);
    layout->addLayout(m_addRows);
    m_content = content;
    // The filter sits on the content, not on the page, since it is the content's width that the
    // rows have to fit, and that can stay larger than the page when it scrolls.
    content->installEventFilter(this);

    // A line per receiver: its colour and name, its state, its log.
    m_receiverTable = new QTableWidget(0, 3, content);
    m_receiverTable->setHorizontalHeaderLabels(
        {QStringLiteral("Receiver"), QStringLiteral("State"), QStringLiteral("Log")});
    m_receiverTable->verticalHeader()->hide();
    m_receiverTable->horizontalHeader()->hide();
    // SetReceivers computes the height of the whole table from this row height.
    m_receiverTable->verticalHeader()->setDefaultSectionSize(m_receiverTable->fontMetrics().height() +
                                                             4);
    m_receiverTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_receiverTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_receiverTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_receiverTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_receiverTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_receiverTable->setFocusPolicy(Qt::NoFocus);
    m_receiverTable->setShowGrid(false);
    m_receiverTable->setToolTip(QStringLiteral(
        "Tick Log to write what a receiver sends to GPSLogFile_HHMMSS.txt in the documents "
        "folder, as RawData's Start does for the top row's"));
    layout->addWidget(m_receiverTable);

    // The table beside the chart, the figures under both.
    auto* splitter = new QSplitter(Qt::Horizontal, content);
    m_table = new QTableWidget(splitter);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A click picks a satellite for the chart or lets it go.
    m_table->setSelectionMode(QAbstractItemView::MultiSelection);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // SetTable has to switch this off while it fills the rows.
    m_table->setSortingEnabled(true);
    m_table->setToolTip(QStringLiteral("Click satellites to draw their C/N0 (up to %1)")
                            .arg(kMaxPicked));

    m_chart = new QChart;
    m_chart->setMargins(QMargins(0, 0, 0, 0));
    QFont small = m_chart->titleFont();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_chart->setTitleFont(small);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->legend()->setFont(small);
    m_chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    // Seconds before now: 0 is at the right edge and the past is negative.
    m_timeAxis = new QValueAxis;
    m_timeAxis->setRange(-600, 0);
    m_timeAxis->setTickCount(3);
    m_timeAxis->setLabelFormat(QStringLiteral("%d s"));
    m_timeAxis->setLabelsFont(small);
    m_valueAxis = new QValueAxis;
    m_valueAxis->setLabelFormat(QStringLiteral("%d"));
    m_valueAxis->setLabelsFont(small);
    m_valueAxis->setTitleText(QStringLiteral("dB-Hz"));
    m_valueAxis->setTitleFont(small);
    // Dynamic ticks follow the anchor and the interval that SetChart sets with each new range, not
    // a fixed count.
    m_valueAxis->setTickType(QValueAxis::TicksDynamic);
    m_deltaAxis = new QValueAxis;
    m_deltaAxis->setLabelsFont(small);
    m_deltaAxis->setTitleText(QStringLiteral("\u0394 dB"));
    m_deltaAxis->setTitleFont(small);
    m_deltaAxis->setTickType(QValueAxis::TicksDynamic);
    // The C/N0 axis draws the grid already; a second one with other steps would run across it.
    m_deltaAxis->setGridLineVisible(false);
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_valueAxis, Qt::AlignLeft);
    m_chart->addAxis(m_deltaAxis, Qt::AlignRight);
    // The view takes ownership of the chart, and the chart owns the axes added to it, so the page
    // deletes neither.
    m_chartView = new QChartView(m_chart, splitter);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumWidth(160);
    splitter->addWidget(m_table);
    splitter->addWidget(m_chartView);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({440, 340});
    splitter->setMinimumHeight(190);
    // The stretch gives all spare height to the table and the chart.
    layout->addWidget(splitter, 1);

    m_stats = PlainLabel(QString(), content);
    m_fixes = PlainLabel(QString(), content);
    for (QLabel* l : {m_stats, m_fixes}) {
        l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(l);
    }
    // With nothing to draw this sets the first ranges: one minute, 20 to 50 dB-Hz, and the
    // difference axis hidden.
    SetChart({}, {}, QString());

    connect(m_addButton, &QPushButton::clicked, this, &CComparePage::OnAdd);
    connect(m_restartButton, &QPushButton::clicked, this, &CComparePage::RestartRequested);
    // Clearing the combo reports index -1, which is no choice.
    connect(m_referenceCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_bFilling && index >= 0) {
            emit ReferenceChosen(index);
        }
    });
    connect(m_portCombo, &QComboBox::currentTextChanged, this, [this](const QString& port) {
        if (!m_bFilling && !port.isEmpty()) {
            emit PortPicked(port);
        }
    });
    connect(m_familyCombo, &QComboBox::currentIndexChanged, this, &CComparePage::OnChoice);
    connect(m_speedCombo, &QComboBox::currentIndexChanged, this, &CComparePage::OnChoice);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &CComparePage::OnSelection);
    connect(m_receiverTable, &QTableWidget::itemChanged, this, &CComparePage::OnReceiverItem);
    hide();
}

// Refits the rows whenever the content changes its width. The layout's margins are taken off
// first: a content 460 wide with margins of 4 leaves 452. The event is passed on, so the content
// still handles it.
bool CComparePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_content && event->type() == QEvent::Resize) {
        FitAddRow(m_content->contentsRect().width() -
                  m_content->layout()->contentsMargins().left() -
                  m_content->layout()->contentsMargins().right());
    }
    return QWidget::eventFilter(watched, event);
}

// The arrangements are tried from the widest to the narrowest, and the first that fits stays. Each
// call starts again from the single line, so the page returns to it when it gets wider.
void CComparePage::FitAddRow(int width) {
    // One line with the label whole, else with it short, else two lines:
    // every control keeps the width its text needs.
    m_addRows->setDirection(QBoxLayout::LeftToRight);
    m_addRowEnd->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    for (const QString& label : {QStringLiteral("Reference"), QStringLiteral("Ref.")}) {
        m_referenceLabel->setText(label);
        // Layouts cache their sizes; the minimum read next has to be that of the label just set.
        m_addRows->invalidate();
        if (m_addRows->minimumSize().width() <= width) {
            return;
        }
    }
    // Stacked, the rows have room for the long label again.
    m_referenceLabel->setText(QStringLiteral("Reference"));
    m_addRows->setDirection(QBoxLayout::TopToBottom);
    m_addRowEnd->changeSize(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    // A spacer's changed size takes effect only once its layout is invalidated.
    m_addRows->invalidate();
}

// Empty for Auto, the one entry without data.
std::optional<ReceiverFamily> CComparePage::FamilyChoice() const {
    const QVariant family = m_familyCombo->currentData();
    return family.isValid() ? std::optional(static_cast<ReceiverFamily>(family.toInt()))
                            : std::nullopt;
}

// 0 for Auto, else the baud rate.
int CComparePage::SpeedChoice() const {
    return m_speedCombo->currentData().toInt();
}

// Shows a choice without reporting it back through ChoiceChanged. No family, or one that is not
// listed, selects Auto. A baud of 0 finds the Auto entry, and an unlisted one selects 9600.
void CComparePage::SetChoice(std::optional<ReceiverFamily> family, int baud) {
    m_bFilling = true;
    m_familyCombo->setCurrentIndex(family ? std::max(0, m_familyCombo->findData(static_cast<int>(*family)))
                                          : 0);
    const int speed = m_speedCombo->findData(baud);
    m_speedCombo->setCurrentIndex(speed >= 0 ? speed : m_speedCombo->findData(9600));
    m_bFilling = false;
}

// Serves both combos and sends the two values together, as they belong to the port shown. Without
// a port there is nothing to tie them to.
void CComparePage::OnChoice() {
    if (!m_bFilling && !m_portCombo->currentText().isEmpty()) {
        emit ChoiceChanged(m_portCombo->currentText(), FamilyChoice(), SpeedChoice());
    }
}

void CComparePage::OnAdd() {
    emit AddRequested(m_portCombo->currentText(), FamilyChoice(), SpeedChoice());
}

namespace {

// Identifies a satellite's row by its first three cells, wherever sorting puts it: "GPS", "12" and
// "L1" give "GPS 12 L1". Those cells must have items. OnSelection stores these keys and
// SelectPicked looks them up, so both depend on the same columns.
QString RowKey(const QTableWidget* table, int r) {
    return table->item(r, 0)->text() + QLatin1Char(' ') + table->item(r, 1)->text() +
           QLatin1Char(' ') + table->item(r, 2)->text();
}

}  // namespace

// Turns the selected rows into the list of picked satellites, in the order they were picked. With
// A and B picked, letting go of A and clicking C gives B, C. A pick whose satellite has no row at
// the moment is dropped here, since only rows shown can be selected.
void CComparePage::OnSelection() {
    // Refilling and sorting the table change the selection too; taking that over would lose the
    // user's picks.
    if (m_bFilling) {
        return;
    }
    QStringList selected;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) {
        selected << RowKey(m_table, index.row());
    }
    // The order picked: those kept first, then the new ones.
    QStringList picked;
    for (const QString& p : m_picked) {
        if (selected.contains(p)) {
            picked << p;
        }
    }
    for (const QString& p : selected) {
        if (!picked.contains(p)) {
            picked << p;
        }
    }
    // A selection that leads to the same list is not reported.
    if (picked != m_picked) {
        m_picked = picked;
        emit PickChanged();
    }
}

// The signal comes for any change of an item, its text included, so only a checkable cell of the
// Log column counts. The row number is the receiver's index, as SetReceivers fills the rows in the
// order of its list.
void CComparePage::OnReceiverItem(QTableWidgetItem* item) {
    if (m_bFilling || item->column() != 2 || !(item->flags() & Qt::ItemIsUserCheckable)) {
        return;
    }
    emit LogToggled(item->row(), item->checkState() == Qt::Checked);
}

// Replaces the list and keeps the port chosen when it is still there, else takes the first one.
void CComparePage::SetPorts(const QStringList& ports) {
    const QString current = m_portCombo->currentText();
    m_bFilling = true;
    m_portCombo->clear();
    m_portCombo->addItems(ports);
    const int index = m_portCombo->findText(current);
    m_portCombo->setCurrentIndex(index >= 0 ? index : 0);
    m_bFilling = false;
    // The guard also silenced a real change of port, so that is reported here. With B chosen and a
    // new list of A and C, A is shown and PortPicked tells of it; with an empty list nothing is
    // sent.
    if (m_portCombo->currentText() != current && !m_portCombo->currentText().isEmpty()) {
        emit PortPicked(m_portCombo->currentText());
    }
}

// Lists the receivers in the reference combo and in the table, each at its index in the given
// list; ReferenceChosen and LogToggled report that same index. The views are copied because
// SetTable and its headers need them later.
void CComparePage::SetReceivers(const std::vector<ReceiverView>& receivers, int reference) {
    m_receiverViews = receivers;
    m_bFilling = true;
    m_referenceCombo->clear();
    const int rows = static_cast<int>(receivers.size());
    m_receiverTable->setRowCount(rows);
    // Items are made once and reused by later calls, so a cell may still hold what another
    // receiver left there.
    auto cell = [this](int r, int c) {
        QTableWidgetItem* item = m_receiverTable->item(r, c);
        if (!item) {
            item = new QTableWidgetItem;
            m_receiverTable->setItem(r, c, item);
        }
        return item;
    };
    for (int i = 0; i < rows; ++i) {
        const ReceiverView& v = receivers[static_cast<std::size_t>(i)];
        QPixmap swatch(10, 10);
        swatch.fill(v.colour);
        m_referenceCombo->addItem(QIcon(swatch), v.name);
        const QString name = v.name + (i == reference ? QStringLiteral(" (reference)") : QString());
        QTableWidgetItem* n = cell(i, 0);
        if (n->text() != name) {
            n->setText(name);
        }
        n->setIcon(QIcon(swatch));
        n->setForeground(v.colour);
        QTableWidgetItem* st = cell(i, 1);
        if (st->text() != v.state) {
            st->setText(v.state);
            st->setToolTip(v.state);
        }
        QTableWidgetItem* log = cell(i, 2);
        if (v.loggable) {
            log->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            // The tick follows the log that is really open: an empty path means none. The guard
            // keeps OnReceiverItem from reporting it as a click.
            log->setCheckState(v.log.isEmpty() ? Qt::Unchecked : Qt::Checked);
            // Only the file name has room: "docs/GPSLogFile_101500.txt" shows as "Log
            // GPSLogFile_101500.txt", with the whole path in the tool tip.
            const QString text = v.log.isEmpty()
                                     ? QStringLiteral("Log")
                                     : QStringLiteral("Log ") + v.log.section(QLatin1Char('/'), -1);
            if (log->text() != text) {
                log->setText(text);
                log->setToolTip(v.log.isEmpty() ? m_receiverTable->toolTip() : v.log);
            }
        } else {
            log->setFlags(Qt::ItemIsEnabled);
            // Taking the flag away only stops the user from ticking; the box itself is drawn as
            // long as the item has a check state, so that is removed too.
            log->setData(Qt::CheckStateRole, QVariant());
            log->setText(QStringLiteral("log on RawData"));
        }
    }
    // Adding the first item to an empty combo selects it, so the reference is set after the
    // filling and still under the guard; otherwise index 0 would go out as the user's choice.
    m_referenceCombo->setCurrentIndex(reference);
    // Exactly as high as its rows and the frame: three rows of 20 with a frame of 1 make 62. The
    // table then needs no scrolling of its own.
    m_receiverTable->setFixedHeight(rows * m_receiverTable->verticalHeader()->defaultSectionSize() +
                                    2 * m_receiverTable->frameWidth());
    m_bFilling = false;
}

// Refills the satellite table: five fixed columns, then three for each entry of devices (value,
// difference, mark), so two devices make 11 columns. The entries of devices are indices into the
// receivers last given to SetReceivers. In a row, delta and mark must be at least as long as
// device, since only the length of device is checked.
void CComparePage::SetTable(const std::vector<CompareTableRow>& rows,
                            const std::vector<int>& devices) {
    m_bFilling = true;
    // The user's sorting is read before the columns change and applied again at the end.
    const int sortColumn = m_table->horizontalHeader()->sortIndicatorSection();
    const Qt::SortOrder order = m_table->horizontalHeader()->sortIndicatorOrder();
    // With sorting on, writing a cell of the sorted column could move its row at once, and the
    // next cells would go into another satellite's row.
    m_table->setSortingEnabled(false);
    const int reference = m_referenceCombo->currentIndex();
    // An index outside the list, such as -1 when no reference is chosen, gives an empty heading.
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
        // The value and difference headings take the receiver's colour, the mark keeps the
        // default: for the second device, columns 8 and 9 are coloured and 10 is not.
        colourHeader(5 + 3 * static_cast<int>(k), devices[k]);
        colourHeader(6 + 3 * static_cast<int>(k), devices[k]);
    }
    m_table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const CompareTableRow& row = rows[static_cast<std::size_t>(r)];
        const std::string_view system = GnssSystemName(row.system);
        const QString systemText =
            QString::fromLatin1(system.data(), static_cast<int>(system.size()));
        const QString band = QString::fromStdString(row.band);
        // The table owns its items and deletes the one that a new item replaces.
        m_table->setItem(r, 0, new QTableWidgetItem(systemText));
        m_table->setItem(r, 1, new NumberItem(QString::number(row.prn), row.prn));
        m_table->setItem(r, 2, new QTableWidgetItem(band));
        // A negative elevation means unknown: the cell is blank and sorts with the other blanks,
        // while 0 is a real value and is shown.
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
    }
    m_table->setSortingEnabled(true);
    // Without a sorted column the rows go by system.
    m_table->sortByColumn(sortColumn < 0 ? 0 : sortColumn, order);
    // Sorting moved the rows: find the picked ones again.
    SelectPicked();
    m_bFilling = false;
}

// Selects the rows whose key is in m_picked. A pick without a row stays in the list, so it is
// selected again when its satellite comes back. The caller must hold m_bFilling, or OnSelection
// would cut the list down to the rows shown.
void CComparePage::SelectPicked() {
    QItemSelection selection;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        if (m_picked.contains(RowKey(m_table, r))) {
            selection.select(m_table->model()->index(r, 0),
                             m_table->model()->index(r, m_table->columnCount() - 1));
        }
    }
    // One call replaces the whole selection, with no state in between where nothing is selected.
    m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void CComparePage::SetStats(const QString& text) {
    m_stats->setText(text);
}

void CComparePage::SetFixes(const QString& text) {
    m_fixes->setText(text);
}

// Draws the chart anew from scratch. Lines carry the points and stay out of the legend; keys
// become series without points that exist only for their legend entries. Times are seconds before
// now, so zero or negative.
void CComparePage::SetChart(const std::vector<Line>& lines, const std::vector<Key>& keys,
                            const QString& title) {
    // Removing a series hands its ownership back to the caller, hence the delete. The loop runs
    // over a copy of the list, so removing from the chart does not disturb it.
    for (QAbstractSeries* series : m_chart->series()) {
        m_chart->removeSeries(series);
        delete series;
    }
    // The time axis begins at this value rounded down to a whole minute, within its limits: -130
    // gives -180, -20 gives -60 and -700 gives -600.
    double oldest = 0.0;
    double lo[2] = {NAN, NAN};  // C/N0, difference
    double hi[2] = {NAN, NAN};
    for (const Line& line : lines) {
        auto* series = new QLineSeries;
        QPen pen(line.colour);
        pen.setWidthF(1.5);
        pen.setStyle(line.style);
        series->setPen(pen);
        const int axis = line.delta ? 1 : 0;
        for (const auto& [t, v] : line.points) {
            series->append(t, v);
            oldest = std::min(oldest, t);
            // The first value has to replace the NaN outright: std::min with NaN as its first
            // argument returns NaN, and no later point would change that.
            lo[axis] = std::isnan(lo[axis]) ? v : std::min(lo[axis], v);
            hi[axis] = std::isnan(hi[axis]) ? v : std::max(hi[axis], v);
        }
        // A series can be attached to an axis only after it is in the chart that holds the axis.
        m_chart->addSeries(series);
        series->attachAxis(m_timeAxis);
        series->attachAxis(line.delta ? m_deltaAxis : m_valueAxis);
        // The legend names receivers and satellites once each (the keys),
        // not every line.
        for (QLegendMarker* marker : m_chart->legend()->markers(series)) {
            marker->setVisible(false);
        }
    }
    for (const Key& key : keys) {
        auto* series = new QLineSeries;
        QPen pen(key.colour);
        pen.setWidthF(1.5);
        pen.setStyle(key.style);
        series->setPen(pen);
        series->setName(key.name);
        m_chart->addSeries(series);
        series->attachAxis(m_timeAxis);
        series->attachAxis(m_valueAxis);
    }
    // An empty legend would still take room below the plot.
    m_chart->legend()->setVisible(!keys.empty());
    // Counts the lines with data only, not the series added for the legend.
    m_nChartLines = static_cast<int>(lines.size());
    // The last ten minutes at most, a minute at least.
    m_timeAxis->setRange(std::max(-600.0, std::min(-60.0, std::floor(oldest / 60.0) * 60.0)), 0.0);
    // C/N0 on steps of 5 or 10 dB-Hz; the difference on whole dB with 0 on it.
    const EvenAxis cn0 = std::isnan(lo[0]) ? EvenAxis{20.0, 50.0, 10.0}
                                           : MakeEvenAxis(lo[0], hi[0], 5.0, 5);
    // Stretching the range to 0 keeps the line of no difference in view: values from 1.2 to 3.4
    // ask for 0 to 3.4, and without any points 0 to 0 is asked for.
    const EvenAxis delta = MakeEvenAxis(std::isnan(lo[1]) ? 0.0 : std::min(lo[1], 0.0),
                                        std::isnan(hi[1]) ? 0.0 : std::max(hi[1], 0.0), 1.0, 5);
    // Ticks start at the lower end of the range. Steps below 1 need a decimal, since with whole
    // numbers neighbouring ticks would show the same label.
    for (const auto& [axis, even] : {std::pair{m_valueAxis, cn0}, std::pair{m_deltaAxis, delta}}) {
        axis->setRange(even.lo, even.hi);
        axis->setTickAnchor(even.lo);
        axis->setTickInterval(even.step);
        axis->setLabelFormat(even.step < 1.0 ? QStringLiteral("%.1f") : QStringLiteral("%d"));
    }
    // Without a difference line the right axis would have nothing to measure.
    m_deltaAxis->setVisible(!std::isnan(lo[1]));
    m_chart->setTitle(title);
}

QString CComparePage::StatsText() const {
    return m_stats->text();
}

QString CComparePage::FixesText() const {
    return m_fixes->text();
}

// One line of "name: state" pairs with three spaces between them, read from the table as shown, so
// the reference has " (reference)" after its name. It relies on SetReceivers having put items into
// the first two cells of every row.
QString CComparePage::ReceiversText() const {
    QStringList lines;
    for (int r = 0; r < m_receiverTable->rowCount(); ++r) {
        lines << m_receiverTable->item(r, 0)->text() + QStringLiteral(": ") +
                     m_receiverTable->item(r, 1)->text();
    }
    return lines.join(QStringLiteral("   "));
}
