/*
 * Fills a page with the current fix, the accuracy figures, a scatter of the positions and a chart
 * of the error over time, and draws the last two again as images. The constructor builds the
 * widgets and puts the value labels into one map by key; the setters then write formatted text
 * through that map. SetAccuracy feeds the figures, the scatter and the chart from one result and
 * keeps the chart's points and range in m_chartData. A resize of the plot recomputes the error
 * ticks from that copy, and RenderErrorChart fills a second chart from it, so the image shows the
 * data last set. User actions leave only as signals.
 */
#include "pages/CPositionPage.h"

#include <algorithm>
#include <cmath>

#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QValueAxis>
#include <QVBoxLayout>

#include "controls/CPositionScatter.h"
#include "fix/FixText.h"
#include "pages/CScrollingPage.h"
#include "pages/CompareChartScale.h"

namespace {

// Plain text is forced because a QLabel otherwise guesses the format, and a text containing
// something like a tag would be shown as rich text.
QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A grid of "name  value" rows; the value labels by key.
QGridLayout* FieldGrid(const std::vector<std::pair<QString, QString>>& fields, QWidget* parent,
                       std::map<QString, QLabel*>& values) {
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(1);
    grid->setHorizontalSpacing(8);
    int row = 0;
    for (const auto& [key, name] : fields) {
        QLabel* label = PlainLabel(name, parent);
        QLabel* value = PlainLabel(QStringLiteral("-"), parent);
        // The object name is the field's key, so the label can also be found with findChild.
        value->setObjectName(key);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(label, row, 0);
        grid->addWidget(value, row, 1);
        // The map is shared by both grids of the page and holds plain pointers; the labels belong
        // to their parent widget.
        values[key] = value;
        ++row;
    }
    grid->setColumnStretch(1, 1);
    // After the loop, row is the number of fields, so this is the empty row below the last one. It
    // takes the spare height and keeps the fields packed at the top.
    grid->setRowStretch(row, 1);
    return grid;
}

// The size is passed on, so the text is not cut at a null byte inside the string.
QString Text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
}

// The chart of the horizontal and vertical error over time, on the tab and
// in the report.
struct ErrorChart {
    // Pointers without ownership: the chart owns its series and axes once they are added, and a
    // QChartView owns the chart. The page builds this struct from its own members in braces, so
    // the order of these fields matters.
    QChart* chart = nullptr;
    QLineSeries* horizontal = nullptr;
    QLineSeries* vertical = nullptr;
    QValueAxis* time = nullptr;
    QValueAxis* error = nullptr;
};

// The returned chart has no owner yet; the caller must give it to a view, which then deletes it.
ErrorChart MakeErrorChart() {
    ErrorChart c;
    c.chart = new QChart;
    c.chart->setMargins(QMargins(2, 0, 2, 0));
    c.chart->legend()->setAlignment(Qt::AlignRight);
    c.horizontal = new QLineSeries;
    c.horizontal->setName(QStringLiteral("horizontal error (m)"));
    c.vertical = new QLineSeries;
    c.vertical->setName(QStringLiteral("vertical error (m)"));
    c.chart->addSeries(c.horizontal);
    c.chart->addSeries(c.vertical);
    c.time = new QValueAxis;
    c.time->setLabelFormat(QStringLiteral("%d s"));
    c.time->setTickCount(6);
    c.error = new QValueAxis;
    c.chart->addAxis(c.time, Qt::AlignBottom);
    c.chart->addAxis(c.error, Qt::AlignLeft);
    // A series can be attached only to an axis that its chart already has, so this comes after
    // addSeries and addAxis. Both errors share the two axes and can be compared by eye.
    for (QLineSeries* series : {c.horizontal, c.vertical}) {
        series->attachAxis(c.time);
        series->attachAxis(c.error);
    }
    return c;
}

// The error axis on round steps, as many as the plot's height holds with
// a line and a half for each label: more would be cut to "..." by the chart.
void SetErrorTicks(const ErrorChart& c, double lo, double hi, double plotHeight) {
    const double line = QFontMetrics(c.error->labelsFont()).height() * 1.5;
    // With a font 16 pixels high a label needs 24, so a plot of 130 pixels gets 5 intervals. A
    // plot not laid out yet, or lower than one label, still gets 1.
    const int intervals = std::max(1, static_cast<int>(plotHeight / line));
    const EvenAxis axis = MakeEvenAxis(lo, hi, 0.1, intervals);
    // New labels can change the plot area, whose signal calls this function again on the tab.
    // Leaving when nothing differs ends that round.
    if (c.error->min() == axis.lo && c.error->max() == axis.hi &&
        c.error->tickInterval() == axis.step) {
        return;  // as it is: the chart is not laid out again
    }
    // Dynamic ticks stand at the anchor plus multiples of the interval. Anchoring at the low end
    // puts a label on the bottom line.
    c.error->setTickType(QValueAxis::TicksDynamic);
    c.error->setTickAnchor(axis.lo);
    c.error->setTickInterval(axis.step);
    // A step of 0.5 needs a decimal, or neighbouring labels would round to the same number; a step
    // of 1 does not. The limit of 0.99 lets a 1 that came out slightly low in floating point still
    // count as whole.
    c.error->setLabelFormat(axis.step < 0.99 ? QStringLiteral("%.1f") : QStringLiteral("%.0f"));
    c.error->setRange(axis.lo, axis.hi);
}

void FillErrorChart(const ErrorChart& c, const QList<QPointF>& horizontal,
                    const QList<QPointF>& vertical, double last, double lo, double hi) {
    // Replacing the whole list updates the series once, where clearing and appending would update
    // it for each point.
    c.horizontal->replace(horizontal);
    c.vertical->replace(vertical);
    // Whole seconds on round steps, at most five: "%d s" on six ticks over
    // less than five seconds (no fix yet) read "0 s" five times.
    const EvenAxis time = MakeEvenAxis(0.0, std::max(last, 1.0), 1.0, 5);
    c.time->setTickType(QValueAxis::TicksDynamic);
    c.time->setTickAnchor(0.0);
    c.time->setTickInterval(time.step);
    c.time->setRange(0.0, time.hi);
    // Uses the plot's height as it is now. If the layout changes afterwards the ticks must be set
    // again: the tab does so from plotAreaChanged, RenderErrorChart by its own call.
    SetErrorTicks(c, lo, hi, c.chart->plotArea().height());
}

}  // namespace

// The order here is the order of the rows. The keys are what Set and FieldText look up, and they
// must also differ from those of StatisticFields: both lists fill one map, and a repeated key
// would leave the earlier label stuck at "-".
const std::vector<std::pair<QString, QString>>& CPositionPage::FixFields() {
    static const std::vector<std::pair<QString, QString>> kFields = {
        {QStringLiteral("utc"), QStringLiteral("UTC")},
        {QStringLiteral("date"), QStringLiteral("Date")},
        {QStringLiteral("latitude"), QStringLiteral("Latitude")},
        {QStringLiteral("longitude"), QStringLiteral("Longitude")},
        {QStringLiteral("altitude"), QStringLiteral("Altitude (MSL)")},
        {QStringLiteral("ellipsoid"), QStringLiteral("Altitude (ellipsoid)")},
        {QStringLiteral("speed"), QStringLiteral("Speed")},
        {QStringLiteral("course"), QStringLiteral("Course")},
        {QStringLiteral("climb"), QStringLiteral("Climb")},
        {QStringLiteral("fixType"), QStringLiteral("Fix")},
        {QStringLiteral("used"), QStringLiteral("Satellites used")},
        {QStringLiteral("dops"), QStringLiteral("HDOP / VDOP / PDOP")},
        {QStringLiteral("sigmas"), QStringLiteral("GST \u03C3 lat / lon / alt")},
        {QStringLiteral("age"), QStringLiteral("Fix age")},
    };
    return kFields;
}

// The names with leading spaces are shown indented, as parts of the centre named above them.
const std::vector<std::pair<QString, QString>>& CPositionPage::StatisticFields() {
    static const std::vector<std::pair<QString, QString>> kFields = {
        {QStringLiteral("since"), QStringLiteral("Since")},
        {QStringLiteral("epochs"), QStringLiteral("Epochs")},
        {QStringLiteral("qualities"), QStringLiteral("Quality")},
        {QStringLiteral("centre"), QStringLiteral("Centre")},
        {QStringLiteral("centreLatitude"), QStringLiteral("  latitude")},
        {QStringLiteral("centreLongitude"), QStringLiteral("  longitude")},
        {QStringLiteral("centreAltitude"), QStringLiteral("  altitude")},
        {QStringLiteral("cep50"), QStringLiteral("CEP50")},
        {QStringLiteral("cep95"), QStringLiteral("CEP95")},
        {QStringLiteral("drms2"), QStringLiteral("2DRMS")},
        {QStringLiteral("horizontal"), QStringLiteral("Mean / max")},
        {QStringLiteral("verticalMean"), QStringLiteral("Vertical mean")},
        {QStringLiteral("verticalStdDev"), QStringLiteral("Vertical sd")},
        {QStringLiteral("vertical95"), QStringLiteral("Vertical 95 %")},
    };
    return kFields;
}

CPositionPage::CPositionPage(QWidget* pParent) : QWidget(pParent) {
    setObjectName(QStringLiteral("positionPage"));
    // The content keeps a size it is readable at; on a small screen it scrolls.
    QWidget* content = CScrollingPage::AddContent(this, QSize(760, 380));

    // Two rows: the fix, the scatter and the figures; the chart and, under
    // the figures in their column, what goes with it.
    auto* layout = new QGridLayout(content);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addLayout(FieldGrid(FixFields(), content, m_values), 0, 0);

    m_scatter = new CPositionScatter(content);
    layout->addWidget(m_scatter, 0, 1);
    layout->setColumnStretch(1, 1);

    auto* right = new QVBoxLayout;
    right->addLayout(FieldGrid(StatisticFields(), content, m_values));
    auto* reference = new QHBoxLayout;
    reference->addWidget(PlainLabel(QStringLiteral("Reference"), content));
    m_referenceEdit = new QLineEdit(content);
    m_referenceEdit->setPlaceholderText(QStringLiteral("LAT,LON,ALT (empty: the mean)"));
    m_referenceEdit->setObjectName(QStringLiteral("referenceEdit"));
    m_referenceEdit->setToolTip(QStringLiteral(
        "The surveyed antenna position to measure against, LAT,LON or LAT,LON,ALT (degrees, "
        "metres above sea level), then Enter; empty: the mean. Remembered for the receiver"));
    reference->addWidget(m_referenceEdit, 1);
    right->addLayout(reference);
    auto* buttons = new QHBoxLayout;
    m_resetButton = new QPushButton(QStringLiteral("Reset statistics"), content);
    m_reportButton = new QPushButton(QStringLiteral("Report..."), content);
    m_resetButton->setToolTip(QStringLiteral("Start the figures again from the next fix"));
    m_reportButton->setToolTip(QStringLiteral(
        "Write the session as one HTML file in the documents folder: the receiver, the TTFF "
        "campaign, these figures and the sky"));
    for (QPushButton* b : {m_resetButton, m_reportButton}) {
        // In a dialog, Enter presses an auto-default button; here Enter has to finish the
        // reference field without also resetting the figures or writing a report.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    right->addLayout(buttons);
    layout->addLayout(right, 0, 2);
    layout->setRowStretch(0, 3);

    ErrorChart chart = MakeErrorChart();
    m_chart = chart.chart;
    m_horizontal = chart.horizontal;
    m_vertical = chart.vertical;
    m_timeAxis = chart.time;
    m_errorAxis = chart.error;
    m_chartView = new QChartView(m_chart, content);  // takes the chart
    m_chartView->setMinimumHeight(130);
    // Beside the chart, under the figures and as wide: its legend, then why
    // the reference typed is no point and what the last action did. A
    // message as long as a report's path takes no room from the charts.
    m_chart->legend()->hide();
    layout->addWidget(m_chartView, 1, 0, 1, 2);
    auto* side = new QVBoxLayout;
    side->setSpacing(2);
    for (QLineSeries* series : {m_horizontal, m_vertical}) {
        auto* key = new QHBoxLayout;
        auto* swatch = new QLabel(content);
        QPixmap square(10, 10);
        // The chart's theme gives a series its colour when it is added, so the swatches can be
        // painted only after MakeErrorChart has run.
        square.fill(series->color());
        swatch->setPixmap(square);
        key->addWidget(swatch);
        key->addWidget(PlainLabel(series->name(), content), 1);
        side->addLayout(key);
    }
    side->addSpacing(2);
    m_referenceError = PlainLabel(QString(), content);
    m_referenceError->setStyleSheet(QStringLiteral("color: #c00000"));
    m_referenceError->setWordWrap(true);
    side->addWidget(m_referenceError);
    m_referenceWarning = PlainLabel(QString(), content);
    m_referenceWarning->setObjectName(QStringLiteral("referenceWarning"));
    m_referenceWarning->setStyleSheet(QStringLiteral("color: #c00000"));
    m_referenceWarning->setWordWrap(true);
    side->addWidget(m_referenceWarning);
    m_message = PlainLabel(QString(), content);
    m_message->setObjectName(QStringLiteral("positionMessage"));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    side->addWidget(m_message, 1);
    // Made without a parent because setWidget below hands it to the scroll area. Its layout is set
    // before that call, as QScrollArea requires for the content to be shown.
    auto* sideWidget = new QWidget;
    sideWidget->setLayout(side);
    side->setContentsMargins(0, 4, 0, 0);
    // In the figures' column, as tall as the chart at its smallest: wrapped
    // texts do not make the page taller (a long one scrolls there).
    auto* sideArea = new QScrollArea(content);
    sideArea->setFrameShape(QFrame::NoFrame);
    sideArea->setWidgetResizable(true);
    sideArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideArea->setWidget(sideWidget);
    // The ignored width keeps a long message from widening the column, whose width then comes from
    // the figures and the minimum set below.
    sideArea->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    sideArea->setFixedHeight(m_chartView->minimumHeight());
    layout->addWidget(sideArea, 1, 2, Qt::AlignTop);
    // The column holds a report's file name on one line.
    layout->setColumnMinimumWidth(
        2, fontMetrics().horizontalAdvance(QStringLiteral("Quenvar_Report_20261225_153514.html")) +
               12);
    layout->setRowStretch(1, 2);
    // When the plot changes height, only the number of error ticks has to follow. The range comes
    // from m_chartData, so the points are not gone through again.
    connect(m_chart, &QChart::plotAreaChanged, this, [this](const QRectF& plot) {
        SetErrorTicks({m_chart, m_horizontal, m_vertical, m_timeAxis, m_errorAxis},
                      m_chartData.lo, m_chartData.hi, plot.height());
    });

    connect(m_resetButton, &QPushButton::clicked, this, &CPositionPage::ResetRequested);
    connect(m_reportButton, &QPushButton::clicked, this, &CPositionPage::ReportRequested);
    // Also emitted when the field loses focus, so the same text can arrive more than once. Text
    // set by SetReferenceText does not trigger it.
    connect(m_referenceEdit, &QLineEdit::editingFinished, this,
            [this] { emit ReferenceEntered(m_referenceEdit->text()); });
    // An empty result brings the figures, the scatter and the axes to their starting state. It has
    // to come last, since SetAccuracy uses nearly every widget made above.
    SetAccuracy({}, QString());
}

// A key that no grid has is ignored, so a misspelt one shows up only as a field that stays at "-".
void CPositionPage::Set(const QString& key, const std::string& text) {
    if (const auto it = m_values.find(key); it != m_values.end()) {
        it->second->setText(Text(text));
    }
}

// An unknown key gives an empty string, which differs from the "-" that a field starts with.
QString CPositionPage::FieldText(const QString& key) const {
    const auto it = m_values.find(key);
    return it == m_values.end() ? QString() : it->second->text();
}

// Writes every fix field except the age, which SetFixAge updates separately so that it can go on
// counting while no new fix arrives.
void CPositionPage::SetFix(const FixRecord& fix) {
    using namespace FixText;
    Set(QStringLiteral("utc"), Utc(fix));
    Set(QStringLiteral("date"), Date(fix));
    Set(QStringLiteral("latitude"), Latitude(fix.latitude));
    Set(QStringLiteral("longitude"), Longitude(fix.longitude));
    Set(QStringLiteral("altitude"), Value(fix.altitudeMsl, 1, "m"));
    Set(QStringLiteral("ellipsoid"), Value(fix.altitudeEllipsoid, 1, "m"));
    Set(QStringLiteral("speed"), Value(fix.speed, 2, "m/s"));
    Set(QStringLiteral("course"), Value(fix.course, 1, "\u00B0"));
    Set(QStringLiteral("climb"), Value(fix.climb, 2, "m/s"));
    Set(QStringLiteral("fixType"), FixType(fix));
    Set(QStringLiteral("used"), Count(fix.used));
    Set(QStringLiteral("dops"), Dops(fix));
    Set(QStringLiteral("sigmas"), Sigmas(fix));
}

void CPositionPage::SetFixAge(std::optional<double> seconds) {
    Set(QStringLiteral("age"), seconds ? FixText::Value(*seconds, 1, "s") : std::string("-"));
}

void CPositionPage::SetAccuracy(const AccuracyResult& result, const QString& since) {
    using namespace FixText;
    const AccuracySummary& s = result.summary;
    // Written directly because the text is already a QString. The lookup relies on the key being
    // in StatisticFields: for a missing key, operator[] would insert a null pointer.
    m_values[QStringLiteral("since")]->setText(since.isEmpty() ? QStringLiteral("-") : since);
    Set(QStringLiteral("epochs"), Epochs(s));
    Set(QStringLiteral("qualities"), Qualities(s));
    // A reference point is named even before any position has been counted; a mean exists only
    // once there is one.
    Set(QStringLiteral("centre"),
        s.againstReference ? "reference point" : (s.positions > 0 ? "mean" : "-"));
    Set(QStringLiteral("centreLatitude"), Latitude(s.centreLatitude));
    Set(QStringLiteral("centreLongitude"), Longitude(s.centreLongitude));
    Set(QStringLiteral("centreAltitude"), Value(s.centreAltitude, 2, "m"));
    Set(QStringLiteral("cep50"), Value(s.cep50, 2, "m"));
    Set(QStringLiteral("cep95"), Value(s.cep95, 2, "m"));
    Set(QStringLiteral("drms2"), Value(s.drms2, 2, "m"));
    // The mean decides whether the pair is shown at all. It is formatted without a unit, so that
    // the metres stand once, after the maximum.
    Set(QStringLiteral("horizontal"), s.meanHorizontal ? Value(s.meanHorizontal, 2, "") + " / " +
                                                             Value(s.maxHorizontal, 2, "m")
                                                       : std::string("-"));
    Set(QStringLiteral("verticalMean"), Value(s.verticalMean, 2, "m"));
    Set(QStringLiteral("verticalStdDev"), Value(s.verticalStdDev, 2, "m"));
    Set(QStringLiteral("vertical95"), Value(s.vertical95, 2, "m"));
    m_referenceWarning->setText(QString::fromStdString(FarReference(s)));

    // The circles at the radii shown (rounded as shown), so that what the
    // eye sees and what the figures say agree.
    auto shown = [](std::optional<double> v) -> std::optional<double> {
        if (!v) {
            return std::nullopt;
        }
        // Rounds to the two decimals of the figures: 1.2345 becomes 123.45, then 123, then 1.23.
        return std::round(*v * 100.0) / 100.0;
    };
    // The scatter receives every point; only the chart below is thinned.
    m_scatter->SetData(result.points, shown(s.cep50), shown(s.cep95));

    QList<QPointF> horizontal;
    QList<QPointF> vertical;
    // Division rounded up, so that the chart never holds more than kMaxChartPoints. If that were
    // 1000, 2500 points would give 3499 / 1000 = 3, and every third point, 834 in all, would be
    // drawn. An empty list gives 0, raised to 1.
    const std::size_t step =
        std::max<std::size_t>(1, (result.points.size() + kMaxChartPoints - 1) / kMaxChartPoints);
    // Starting values that keep the range from collapsing: the axis always includes 0 to 1 m. With
    // vertical errors from -2.3 to 0.7 and a largest horizontal error of 1.8, it becomes -2.3 to
    // 1.8. Only the points drawn count.
    double lo = 0.0;
    double hi = 1.0;
    double last = 1.0;
    for (std::size_t i = 0; i < result.points.size(); i += step) {
        const AccuracyPoint& p = result.points[i];
        // A point without a time has no place on this chart, though it is still in the scatter and
        // in the list's count for the step.
        if (!p.seconds) {
            continue;
        }
        horizontal.append(QPointF(*p.seconds, p.horizontal));
        hi = std::max(hi, p.horizontal);
        // A point without a vertical error is left out of that series alone, so the two series can
        // differ in length and the vertical line runs straight across the gap.
        if (p.vertical) {
            vertical.append(QPointF(*p.seconds, *p.vertical));
            lo = std::min(lo, *p.vertical);
            hi = std::max(hi, *p.vertical);
        }
        last = std::max(last, *p.seconds);
    }
    // Kept for later resizes and for the image. It is stored before the chart is filled, because
    // filling can move the plot area and the handler then reads this range.
    m_chartData = {horizontal, vertical, last, lo, hi};
    FillErrorChart({m_chart, m_horizontal, m_vertical, m_timeAxis, m_errorAxis}, horizontal,
                   vertical, last, lo, hi);
    // Counts the points of the horizontal series, after thinning and without those that lack a
    // time.
    m_nChartPoints = static_cast<int>(horizontal.size());
}

// Setting the text does not emit editingFinished, so a value put in by the program is not reported
// back as one entered by the user.
void CPositionPage::SetReferenceText(const QString& text) {
    m_referenceEdit->setText(text);
}

QString CPositionPage::ReferenceText() const {
    return m_referenceEdit->text();
}

QString CPositionPage::ReferenceWarning() const {
    return m_referenceWarning->text();
}

// This label is separate from the warning, which SetAccuracy rewrites with each result. An error
// stays until this is called again, with an empty text to clear it.
void CPositionPage::SetReferenceError(const QString& error) {
    m_referenceError->setText(error);
}

void CPositionPage::SetMessage(const QString& text) {
    m_message->setText(text);
}

QString CPositionPage::MessageText() const {
    return m_message->text();
}

QImage CPositionPage::RenderScatter(QSize size) const {
    // The tab's own drawing, of the same data, at the image's size.
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the background is painted before anything is drawn on
    // it.
    image.fill(Qt::white);
    QPainter painter(&image);
    m_scatter->Draw(painter, size);
    return image;
}

QImage CPositionPage::RenderErrorChart(QSize size) const {
    // A chart of its own, made and filled as the tab's, drawn offscreen at
    // the image's size.
    const ErrorChart chart = MakeErrorChart();
    // The chart is not in a view yet, so the ticks chosen here are provisional; they are set again
    // below.
    FillErrorChart(chart, m_chartData.horizontal, m_chartData.vertical, m_chartData.last,
                   m_chartData.lo, m_chartData.hi);
    // The view takes the chart and deletes it, with its series and axes, when the function
    // returns.
    QChartView view(chart.chart);
    // Must be set before show(): the widget then goes through showing and layout without a window
    // appearing.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.setRenderHint(QPainter::Antialiasing, true);
    view.resize(size);
    view.show();
    // The ticks for the plot at this size.
    chart.chart->layout()->activate();
    SetErrorTicks(chart, m_chartData.lo, m_chartData.hi, chart.chart->plotArea().height());
    // Other labels can need another width, so the chart is laid out once more before it is
    // grabbed.
    chart.chart->layout()->activate();
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}
