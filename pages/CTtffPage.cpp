#include "pages/CTtffPage.h"

#include <cmath>

#include <QBarCategoryAxis>
#include <QFontMetrics>
#include <QHorizontalBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QScatterSeries>
#include <QSpinBox>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include "pages/TtffChartScale.h"
#include "ttff/TtffStatistics.h"

namespace {

// Few enough bins that each one's seconds ("0.74-0.76 s") fit the height of
// a chart beside the table at 800 x 480: with more, the axis cut them to "...".
constexpr int kMaxHistogramBins = 6;
// Above and below a bin's label, as the chart draws it.
constexpr int kBinLabelMargins = 10;
// The table's result column ("timeout: no fix within 4 s") and the
// characters of it shown before the rest is cut.
constexpr int kResultColumn = 9;
constexpr int kResultChars = 26;

QString Figure(double v, int decimals = 1) {
    return std::isnan(v) ? QStringLiteral("-") : QString::number(v, 'f', decimals);
}

QString SummaryLine(const TtffSummary& s) {
    return QStringLiteral("Runs %1, fixed %2, timeouts %3, failed %4, stopped %5.  TTFF s: minimum %6, "
                          "median %7, mean %8, 90th percentile %9, 95th percentile %10, maximum %11, "
                          "standard deviation %12")
               .arg(s.runs)
               .arg(s.fixed)
               .arg(s.timeouts)
               .arg(s.failed)
               .arg(s.stopped)
               .arg(Figure(s.minimum, 2), Figure(s.median, 2), Figure(s.mean, 2), Figure(s.p90, 2),
                    Figure(s.p95, 2), Figure(s.maximum, 2), Figure(s.stdDev, 2)) +
           (std::isnan(s.medianReportedDifference)
                ? QString()
                : QStringLiteral(".  Measured minus receiver's TTFF: median %1 s")
                      .arg(Figure(s.medianReportedDifference, 2)));
}

QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

CTtffPage::CTtffPage(QWidget* pParent) : QWidget(pParent) {
    setObjectName(QStringLiteral("ttffPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);

    m_resetCombo = new QComboBox(this);
    for (const ResetKind kind : {ResetKind::Hot, ResetKind::Warm, ResetKind::Cold, ResetKind::Factory}) {
        m_resetCombo->addItem(QString::fromLatin1(ResetKindName(kind)));
    }
    m_resetCombo->setCurrentIndex(static_cast<int>(ResetKind::Cold));
    m_runsBox = new QSpinBox(this);
    m_runsBox->setRange(1, 100000);
    m_runsBox->setValue(20);
    m_timeoutBox = new QDoubleSpinBox(this);
    m_timeoutBox->setRange(0.1, 86400.0);
    m_timeoutBox->setDecimals(1);
    m_timeoutBox->setValue(300.0);
    m_timeoutBox->setSuffix(QStringLiteral(" s"));
    m_pauseBox = new QDoubleSpinBox(this);
    m_pauseBox->setRange(0.0, 86400.0);
    m_pauseBox->setDecimals(1);
    m_pauseBox->setValue(10.0);
    m_pauseBox->setSuffix(QStringLiteral(" s"));
    m_startButton = new QPushButton(QStringLiteral("Start"), this);
    m_exportButton = new QPushButton(QStringLiteral("Export"), this);
    m_reportButton = new QPushButton(QStringLiteral("Report..."), this);
    m_reportButton->setToolTip(QStringLiteral(
        "Write the session as one HTML file in the documents folder: the receiver, this "
        "campaign, the position figures and the sky"));
    for (QPushButton* b : {m_startButton, m_exportButton, m_reportButton}) {
        b->setAutoDefault(false);
    }
    // Each label with its box; one row of controls, or two on a narrow page.
    m_controlItems = {PlainLabel(QStringLiteral("Reset"), this), m_resetCombo,
                      PlainLabel(QStringLiteral("Runs"), this), m_runsBox,
                      PlainLabel(QStringLiteral("Timeout"), this), m_timeoutBox,
                      PlainLabel(QStringLiteral("Pause after fix"), this), m_pauseBox,
                      m_startButton, m_exportButton, m_reportButton};
    for (QWidget* w : m_controlItems) {
        w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    m_controls = new QVBoxLayout;
    m_controls->setContentsMargins(0, 0, 0, 0);
    m_controls->setSpacing(2);
    layout->addLayout(m_controls);
    PlaceControls(1000000);

    m_progress = PlainLabel(QString(), this);
    m_progress->setWordWrap(true);
    layout->addWidget(m_progress);

    // The table (with the summary under it) beside the two charts, one above
    // the other; the user can move the line between them.
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(true);
    auto* left = new QWidget(m_splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(2);
    m_table = new QTableWidget(0, 11, left);
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Run"), QStringLiteral("Start"), QStringLiteral("Reset"),
         QStringLiteral("TTFF s"), QStringLiteral("Receiver s"), QStringLiteral("RMC"),
         QStringLiteral("Used / in view"), QStringLiteral("HDOP"),
         QStringLiteral("From median m"), QStringLiteral("Result"),
         QStringLiteral("Receiver's TTFF s")});
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The result is read first: it stands after the reset, its reason cut
    // to a width that leaves the figures in sight (whole in its tooltip).
    m_table->horizontalHeader()->moveSection(kResultColumn, 3);
    m_table->horizontalHeader()->setSectionResizeMode(kResultColumn, QHeaderView::Interactive);
    m_table->setMinimumHeight(fontMetrics().height() * 3);
    leftLayout->addWidget(m_table, 1);
    m_summary = PlainLabel(QString(), left);
    m_summary->setWordWrap(true);
    leftLayout->addWidget(m_summary);
    m_others = PlainLabel(QString(), left);
    m_others->setWordWrap(true);
    m_others->hide();
    leftLayout->addWidget(m_others);
    m_splitter->addWidget(left);

    auto* charts = new QSplitter(Qt::Vertical, m_splitter);
    m_byRun = new QChart;
    m_byRun->setTitle(QStringLiteral("TTFF by run (s)"));
    m_histogram = new QChart;
    m_histogram->setTitle(QStringLiteral("Runs per TTFF bin"));
    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.85));
    for (QChart* chart : {m_byRun, m_histogram}) {
        chart->legend()->hide();
        chart->setMargins(QMargins(2, 2, 2, 2));
        chart->setBackgroundRoundness(0);
        chart->setTitleFont(small);
    }
    // The series and axes live as long as the charts; SetRuns changes their values.
    m_line = new QLineSeries;
    m_points = new QScatterSeries;
    m_points->setMarkerSize(7.0);
    m_byRun->addSeries(m_line);
    m_byRun->addSeries(m_points);
    m_runAxis = new QValueAxis;
    m_runAxis->setLabelFormat(QStringLiteral("%d"));
    m_runAxis->setTitleText(QStringLiteral("run"));
    // Ticks on whole run numbers, where the points sit.
    m_runAxis->setTickType(QValueAxis::TicksDynamic);
    m_runAxis->setTickAnchor(1.0);
    m_secondsAxis = new QValueAxis;
    m_byRun->addAxis(m_runAxis, Qt::AlignBottom);
    m_byRun->addAxis(m_secondsAxis, Qt::AlignLeft);
    for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(m_line),
                                    static_cast<QAbstractSeries*>(m_points)}) {
        series->attachAxis(m_runAxis);
        series->attachAxis(m_secondsAxis);
    }
    m_bars = new QBarSet(QStringLiteral("runs"));
    // Bars across, so that each bin's seconds have the width of a line.
    auto* bars = new QHorizontalBarSeries;
    bars->append(m_bars);
    m_histogram->addSeries(bars);
    m_binAxis = new QBarCategoryAxis;
    m_countAxis = new QValueAxis;
    m_countAxis->setLabelFormat(QStringLiteral("%d"));
    m_countAxis->setTickCount(6);
    m_countAxis->setRange(0, 5);
    m_histogram->addAxis(m_binAxis, Qt::AlignLeft);
    m_histogram->addAxis(m_countAxis, Qt::AlignBottom);
    bars->attachAxis(m_binAxis);
    bars->attachAxis(m_countAxis);
    for (QValueAxis* axis : {m_runAxis, m_secondsAxis, m_countAxis}) {
        axis->setLabelsFont(small);
        axis->setTitleFont(small);
    }
    m_binAxis->setLabelsFont(small);
    // A histogram too low for its bins' labels gets fewer, wider bins (one
    // run far from the others, after a reopen, spreads them over six).
    connect(m_histogram, &QChart::plotAreaChanged, this, [this](const QRectF& area) {
        const int room = BinRoom(area.height());
        if (room != m_nBinRoom) {
            m_nBinRoom = room;
            FillHistogram();
        }
    });
    for (QChart* chart : {m_byRun, m_histogram}) {
        auto* view = new QChartView(chart, charts);  // takes the chart
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumSize(120, 80);
        charts->addWidget(view);
    }
    m_splitter->addWidget(charts);
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 2);
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { m_bSplitterMoved = true; });
    layout->addWidget(m_splitter, 1);

    connect(m_startButton, &QPushButton::clicked, this, &CTtffPage::OnStartStop);
    connect(m_exportButton, &QPushButton::clicked, this, &CTtffPage::ExportRequested);
    connect(m_reportButton, &QPushButton::clicked, this, &CTtffPage::ReportRequested);
    SetRuns({});

    // What each control does.
    m_resetCombo->setToolTip(QStringLiteral("The reset each run of the campaign sends"));
    m_runsBox->setToolTip(QStringLiteral("How many runs the campaign makes"));
    m_timeoutBox->setToolTip(QStringLiteral("A run without a fix by then is a timeout"));
    m_pauseBox->setToolTip(QStringLiteral("Seconds of fix held before the next reset"));
    m_startButton->setToolTip(QStringLiteral("Start the campaign on the open port, or stop it"));
    m_exportButton->setToolTip(
        QStringLiteral("Write the campaign as JSON beside its CSV file in the documents folder"));
}

// The controls in as many rows as `width` needs, each label with its box.
void CTtffPage::PlaceControls(int width) {
    constexpr int kSpacing = 4;
    // Units kept together: a label and its box; each button alone.
    std::vector<std::vector<QWidget*>> units;
    for (std::size_t i = 0; i < m_controlItems.size();) {
        const bool labelled = i + 1 < 8;
        units.push_back({m_controlItems.begin() + static_cast<long>(i),
                         m_controlItems.begin() + static_cast<long>(i + (labelled ? 2 : 1))});
        i += labelled ? 2 : 1;
    }
    std::vector<std::vector<QWidget*>> rows(1);
    int used = 0;
    for (const auto& unit : units) {
        int need = 0;
        for (QWidget* w : unit) {
            need += w->sizeHint().width() + kSpacing;
        }
        if (used > 0 && used + need > width) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().insert(rows.back().end(), unit.begin(), unit.end());
        used += need;
    }
    if (static_cast<int>(rows.size()) == m_nControlRows) {
        return;
    }
    m_nControlRows = static_cast<int>(rows.size());
    while (QLayoutItem* item = m_controls->takeAt(0)) {
        delete item;  // the row layouts; the widgets stay with the page
    }
    for (const auto& row : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(kSpacing);
        for (QWidget* w : row) {
            line->addWidget(w);
        }
        line->addStretch(1);
        m_controls->addLayout(line);
    }
}

void CTtffPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int width = event->size().width();
    PlaceControls(width - 6);
    // Until the user moves the line: the charts beside the table where there
    // is room for both, else the table alone (the charts one drag away).
    if (!m_bSplitterMoved) {
        const int tableWidth = width >= kChartsBesideWidth ? width * 3 / 5 : width;
        m_splitter->setSizes({tableWidth, width - tableWidth});
    }
}

CampaignSettings CTtffPage::Settings() const {
    CampaignSettings s;
    s.reset = static_cast<ResetKind>(m_resetCombo->currentIndex());
    s.runs = m_runsBox->value();
    s.timeoutSeconds = m_timeoutBox->value();
    s.pauseSeconds = m_pauseBox->value();
    return s;
}

double CTtffPage::Timeout() const {
    return m_timeoutBox->value();
}

void CTtffPage::OnStartStop() {
    if (m_startButton->text() == QLatin1String("Start")) {
        emit StartRequested(Settings());
    } else {
        emit StopRequested();
    }
}

void CTtffPage::SetRunning(bool running) {
    m_startButton->setText(running ? QStringLiteral("Stop") : QStringLiteral("Start"));
    for (QWidget* w : std::initializer_list<QWidget*>{m_resetCombo, m_runsBox, m_timeoutBox, m_pauseBox}) {
        w->setEnabled(!running);
    }
}

void CTtffPage::SetProgress(const QString& text) {
    m_progress->setText(text);
}

QString CTtffPage::ProgressText() const {
    return m_progress->text();
}

QString CTtffPage::SummaryText() const {
    return m_summary->text();
}

void CTtffPage::SetRuns(const std::vector<TtffRun>& runs) {
    const TtffSummary s = Summarise(runs);
    m_table->setRowCount(static_cast<int>(runs.size()));
    for (int r = 0; r < static_cast<int>(runs.size()); ++r) {
        const TtffRun& run = runs[static_cast<std::size_t>(r)];
        const double distance =
            DistanceMetres(run.latitude, run.longitude, s.medianLatitude, s.medianLongitude);
        const QString cells[11] = {
            QString::number(run.number),
            QDateTime::fromMSecsSinceEpoch(run.startUnixMs).toString(QStringLiteral("HH:mm:ss")),
            QString::fromLatin1(ResetKindName(run.reset)),
            Figure(run.ttffSeconds, 2),
            Figure(run.receiverSeconds, 1),
            QString::number(run.rmcCount),
            run.used < 0 && run.inView < 0
                ? QStringLiteral("-")
                : QStringLiteral("%1 / %2").arg(run.used).arg(run.inView),
            Figure(run.hdop),
            Figure(distance),
            run.reason.empty() ? QString::fromLatin1(RunResultName(run.result))
                               : QStringLiteral("%1: %2").arg(QString::fromLatin1(RunResultName(run.result)),
                                                             QString::fromStdString(run.reason)),
            Figure(run.reportedSeconds, 2),
        };
        for (int c = 0; c < 11; ++c) {
            auto* item = m_table->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                m_table->setItem(r, c, item);
            }
            item->setText(cells[c]);
        }
        m_table->item(r, kResultColumn)->setToolTip(cells[kResultColumn]);
    }
    m_table->resizeColumnToContents(kResultColumn);
    m_table->setColumnWidth(kResultColumn, std::min(m_table->columnWidth(kResultColumn),
                                                    fontMetrics().averageCharWidth() * kResultChars));
    if (!runs.empty()) {
        m_table->scrollToBottom();
    }
    // Runs of several resets (SEND of another reset than the campaign's) are
    // summed a reset at a time, a line each.
    const std::vector<ResetKind> kinds = ResetKindsOf(runs);
    QStringList lines;
    for (const ResetKind kind : kinds) {
        lines << QStringLiteral("%1: ").arg(QString::fromLatin1(ResetKindName(kind))) +
                     SummaryLine(Summarise(RunsOfReset(runs, kind)));
    }
    m_summary->setText(kinds.size() < 2 ? SummaryLine(s) : lines.join(QLatin1Char('\n')));
    FillCharts(runs);
}

void CTtffPage::FillCharts(const std::vector<TtffRun>& runs) {
    QList<QPointF> points;
    std::vector<double> values;
    double top = 1.0;
    // Of runs of several resets the histogram counts the last run's reset:
    // a hot start's seconds and a cold start's are no one distribution.
    const bool mixed = ResetKindsOf(runs).size() > 1;
    for (const TtffRun& run : runs) {
        if (run.HasFix()) {
            points.append(QPointF(run.number, run.ttffSeconds));
            if (run.reset == runs.back().reset) {
                values.push_back(run.ttffSeconds);
            }
            top = std::max(top, run.ttffSeconds);
        }
    }
    m_histogram->setTitle(mixed ? QStringLiteral("Runs per TTFF bin, %1 resets")
                                      .arg(QString::fromLatin1(ResetKindName(runs.back().reset)))
                                : QStringLiteral("Runs per TTFF bin"));
    m_nChartPoints = static_cast<int>(points.size());
    m_line->replace(points);
    m_points->replace(points);
    const int lastRun = runs.empty() ? 1 : std::max(1, runs.back().number);
    m_runAxis->setRange(0.5, lastRun + 0.5);
    m_runAxis->setTickInterval(RunAxisStep(lastRun));
    m_secondsAxis->setRange(0, top * 1.1);
    m_secondsAxis->applyNiceNumbers();
    const double shown = m_secondsAxis->max();
    m_secondsAxis->setLabelFormat(shown < 2.0 ? QStringLiteral("%.2f")
                                  : shown < 20.0 ? QStringLiteral("%.1f")
                                                 : QStringLiteral("%.0f"));

    m_histogramValues = std::move(values);
    FillHistogram();
}

int CTtffPage::BinRoom(double plotHeight) const {
    if (plotHeight <= 0.0) {
        return kMaxHistogramBins;  // not laid out yet
    }
    // A bin's label is drawn only where its line of text, with the margins
    // the chart puts about it, fits the bin's height; else it reads "...".
    const int line = QFontMetrics(m_binAxis->labelsFont()).height() + kBinLabelMargins;
    return std::clamp(static_cast<int>(plotHeight / line), 1, kMaxHistogramBins);
}

void CTtffPage::FillHistogram() {
    const TtffHistogram h = Histogram(m_histogramValues, m_nBinRoom);
    m_bars->remove(0, m_bars->count());
    QStringList labels;
    int most = 1;
    for (std::size_t i = 0; i < h.counts.size(); ++i) {
        *m_bars << h.counts[i];
        most = std::max(most, h.counts[i]);
        labels << QString::fromStdString(BinLabel(h.first, h.width, static_cast<int>(i)));
    }
    m_nHistogramBars = static_cast<int>(h.counts.size());
    m_binLabels = labels;
    m_binAxis->clear();
    m_binAxis->append(labels);
    // Emptied, the axis keeps drawing the labels it had.
    m_binAxis->setLabelsVisible(!labels.isEmpty());
    // Whole numbers on the count axis: six ticks over a multiple of five.
    m_countAxis->setRange(0, (most + 4) / 5 * 5);
}

void CTtffPage::SetOthers(const QString& text) {
    m_others->setText(text);
    m_others->setVisible(!text.isEmpty());
}

QString CTtffPage::OthersText() const {
    return m_others->text();
}
