#include "pages/CTtffPage.h"

#include <cmath>

#include <QBarCategoryAxis>
#include <QBarSeries>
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
#include <QScatterSeries>
#include <QSpinBox>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include "ttff/TtffStatistics.h"

namespace {

constexpr int kMaxHistogramBins = 12;

QString Figure(double v, int decimals = 1) {
    return std::isnan(v) ? QStringLiteral("-") : QString::number(v, 'f', decimals);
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

    auto* row = new QHBoxLayout;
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
    for (QPushButton* b : {m_startButton, m_exportButton}) {
        b->setAutoDefault(false);
    }
    row->addWidget(PlainLabel(QStringLiteral("Reset"), this));
    row->addWidget(m_resetCombo);
    row->addWidget(PlainLabel(QStringLiteral("Runs"), this));
    row->addWidget(m_runsBox);
    row->addWidget(PlainLabel(QStringLiteral("Timeout"), this));
    row->addWidget(m_timeoutBox);
    row->addWidget(PlainLabel(QStringLiteral("Pause after fix"), this));
    row->addWidget(m_pauseBox);
    row->addWidget(m_startButton);
    row->addWidget(m_exportButton);
    row->addStretch(1);
    layout->addLayout(row);

    m_progress = PlainLabel(QString(), this);
    layout->addWidget(m_progress);

    m_table = new QTableWidget(0, 11, this);
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Run"), QStringLiteral("Start"), QStringLiteral("Reset"),
         QStringLiteral("TTFF s"), QStringLiteral("Receiver s"), QStringLiteral("RMC"),
         QStringLiteral("Used / in view"), QStringLiteral("HDOP"),
         QStringLiteral("From median m"), QStringLiteral("Result"),
         QStringLiteral("Receiver's TTFF s")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(m_table, 3);

    m_summary = PlainLabel(QString(), this);
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);

    auto* charts = new QHBoxLayout;
    m_byRun = new QChart;
    m_byRun->setTitle(QStringLiteral("TTFF by run (s)"));
    m_byRun->legend()->hide();
    m_histogram = new QChart;
    m_histogram->setTitle(QStringLiteral("TTFF histogram (runs per bin of seconds)"));
    m_histogram->legend()->hide();
    // The series and axes live as long as the charts; SetRuns changes their values.
    m_line = new QLineSeries;
    m_points = new QScatterSeries;
    m_points->setMarkerSize(7.0);
    m_byRun->addSeries(m_line);
    m_byRun->addSeries(m_points);
    m_runAxis = new QValueAxis;
    m_runAxis->setLabelFormat(QStringLiteral("%d"));
    m_runAxis->setTitleText(QStringLiteral("run"));
    m_secondsAxis = new QValueAxis;
    m_byRun->addAxis(m_runAxis, Qt::AlignBottom);
    m_byRun->addAxis(m_secondsAxis, Qt::AlignLeft);
    for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(m_line),
                                    static_cast<QAbstractSeries*>(m_points)}) {
        series->attachAxis(m_runAxis);
        series->attachAxis(m_secondsAxis);
    }
    m_bars = new QBarSet(QStringLiteral("runs"));
    auto* bars = new QBarSeries;
    bars->append(m_bars);
    m_histogram->addSeries(bars);
    m_binAxis = new QBarCategoryAxis;
    m_countAxis = new QValueAxis;
    m_countAxis->setLabelFormat(QStringLiteral("%d"));
    m_countAxis->setTickCount(6);
    m_countAxis->setRange(0, 5);
    m_histogram->addAxis(m_binAxis, Qt::AlignBottom);
    m_histogram->addAxis(m_countAxis, Qt::AlignLeft);
    bars->attachAxis(m_binAxis);
    bars->attachAxis(m_countAxis);
    for (QChart* chart : {m_byRun, m_histogram}) {
        auto* view = new QChartView(chart, this);  // takes the chart
        view->setMinimumHeight(160);
        charts->addWidget(view);
    }
    layout->addLayout(charts, 2);

    connect(m_startButton, &QPushButton::clicked, this, &CTtffPage::OnStartStop);
    connect(m_exportButton, &QPushButton::clicked, this, &CTtffPage::ExportRequested);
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
    }
    if (!runs.empty()) {
        m_table->scrollToBottom();
    }
    m_summary->setText(
        QStringLiteral("Runs %1, fixed %2, timeouts %3, failed %4, stopped %5.  TTFF s: minimum %6, "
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
                   .arg(Figure(s.medianReportedDifference, 2))));
    FillCharts(runs);
}

void CTtffPage::FillCharts(const std::vector<TtffRun>& runs) {
    QList<QPointF> points;
    std::vector<double> values;
    double top = 1.0;
    for (const TtffRun& run : runs) {
        if (run.HasFix()) {
            points.append(QPointF(run.number, run.ttffSeconds));
            values.push_back(run.ttffSeconds);
            top = std::max(top, run.ttffSeconds);
        }
    }
    m_nChartPoints = static_cast<int>(values.size());
    m_line->replace(points);
    m_points->replace(points);
    m_runAxis->setRange(0, std::max<double>(2, static_cast<double>(runs.size()) + 1));
    m_secondsAxis->setRange(0, top * 1.1);

    const TtffHistogram h = Histogram(values, kMaxHistogramBins);
    m_bars->remove(0, m_bars->count());
    QStringList labels;
    int most = 1;
    const int decimals = h.width < 0.1 ? 3 : h.width < 1.0 ? 2 : 1;
    for (std::size_t i = 0; i < h.counts.size(); ++i) {
        *m_bars << h.counts[i];
        most = std::max(most, h.counts[i]);
        const double lo = h.first + h.width * static_cast<double>(i);
        labels << QStringLiteral("%1-%2").arg(lo, 0, 'f', decimals).arg(lo + h.width, 0, 'f', decimals);
    }
    m_nHistogramBars = static_cast<int>(h.counts.size());
    m_binAxis->clear();
    m_binAxis->append(labels);
    // Whole numbers on the count axis: six ticks over a multiple of five.
    m_countAxis->setRange(0, (most + 4) / 5 * 5);
}
