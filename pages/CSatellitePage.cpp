#include "pages/CSatellitePage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include <QLabel>
#include <QResizeEvent>

#include "controls/CSkyView.h"
#include "controls/SkyDisplay.h"
#include "pages/FitFont.h"
#include "platform/qt/CDialogBuilder.h"
#include "res/DialogTemplate.h"
#include "res/resource.h"

namespace {
// The whole seconds of a time of day, truncated toward zero. A value no int
// can hold (only a garbled field gives one) shows as 0 rather than as
// whatever an out-of-range conversion would make of it.
int WholeSeconds(float second) {
    if (!(std::fabs(second) < 2147483520.0f)) {
        return 0;
    }
    return static_cast<int>(second);
}

// A text formatted by the C library (its rounding of "%.1f" included). Like
// any C string it ends at the first zero character, which is how a missing
// hemisphere character leaves the position text empty.
template <typename... Args>
QString Format(const char* format, Args... args) {
    char text[400];  // room for any double in "%.8f"
    std::snprintf(text, sizeof text, format, args...);
    return QString::fromLatin1(text);
}
}  // namespace

CSatellitePage::CSatellitePage() = default;

CSatellitePage::~CSatellitePage() = default;

bool CSatellitePage::Create(QWidget* pParent) {
    const DialogTemplate* tmpl = FindDialogTemplate(IDD_SATELLITE_PAGE);
    if (tmpl == nullptr || m_skyView != nullptr) {
        return false;
    }
    setParent(pParent);
    hide();
    CDialogBuilder::Build(*tmpl, this, [](const ControlTemplate& c, QWidget* parent) -> QWidget* {
        return c.kind == ControlKind::Picture ? new CSkyView(parent) : nullptr;
    });
    auto label = [this](int id) { return qobject_cast<QLabel*>(CDialogBuilder::Find(this, id)); };
    CSkyView* skyView = qobject_cast<CSkyView*>(CDialogBuilder::Find(this, IDC_SKY_VIEW));
    m_utcTime = label(IDC_UTC_TIME);
    m_utcTimeLabel = label(IDC_UTC_TIME_LABEL);
    m_fixStatus = label(IDC_FIX_STATUS);
    m_fixStatusLabel = label(IDC_FIX_STATUS_LABEL);
    m_longitude = label(IDC_LONGITUDE);
    m_longitudeLabel = label(IDC_LONGITUDE_LABEL);
    m_latitude = label(IDC_LATITUDE);
    m_latitudeLabel = label(IDC_LATITUDE_LABEL);
    m_hdop = label(IDC_HDOP);
    m_hdopLabel = label(IDC_HDOP_LABEL);
    m_utcDate = label(IDC_UTC_DATE);
    m_utcDateLabel = label(IDC_UTC_DATE_LABEL);
    QLabel* const all[] = {m_utcTime,   m_utcTimeLabel,   m_fixStatus, m_fixStatusLabel,
                           m_longitude, m_longitudeLabel, m_latitude,  m_latitudeLabel,
                           m_hdop,      m_hdopLabel,      m_utcDate,   m_utcDateLabel};
    if (skyView == nullptr || std::find(std::begin(all), std::end(all), nullptr) != std::end(all)) {
        return false;
    }
    // The rows are 14 pixels high, the labels 70 and the values 100 wide.
    std::vector<FittedText> texts = {{QStringLiteral("W 179.99999999"), 100},
                                     {QStringLiteral("2000 / 00 / 00"), 100}};
    for (const QLabel* l : {m_utcDateLabel, m_utcTimeLabel, m_latitudeLabel, m_longitudeLabel,
                            m_fixStatusLabel, m_hdopLabel}) {
        texts.push_back({l->text(), 70});
    }
    const QFont rows = FitFont(font(), 14, texts);
    for (QLabel* l : all) {
        l->setFont(rows);
    }
    m_countsLabel = new QLabel(this);
    m_countsLabel->setTextFormat(Qt::PlainText);
    m_countsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_countsLabel->setFont(rows);
    m_countsLabel->hide();
    m_skyView = skyView;
    OnSize(width(), height());
    return true;
}

void CSatellitePage::UpdateGsa(const GsaInfo& gsa) {
    if (m_skyView == nullptr) {
        return;
    }
    m_skyView->UpdateGsa(gsa);
    m_fixStatus->setText(Format("%dD", gsa.fixMode));
    m_hdop->setText(Format("%.1f", static_cast<double>(gsa.hdop)));
}

void CSatellitePage::UpdateGsv(const GsvInfo& gsv) {
    if (m_skyView != nullptr) {
        m_skyView->UpdateGsv(gsv);
    }
}

void CSatellitePage::UpdateRmc(const RmcInfo& rmc) {
    if (m_skyView == nullptr) {
        return;
    }
    m_utcDate->setText(Format("%02d / %02d / %02d", rmc.year + 2000, rmc.month, rmc.day));
    m_utcTime->setText(
        Format("%02d : %02d : %02d", rmc.hour, rmc.minute, WholeSeconds(rmc.second)));
    m_latitude->setText(Format("%c %.8f", rmc.latitudeHemisphere, rmc.latitude));
    m_longitude->setText(Format("%c %.8f", rmc.longitudeHemisphere, rmc.longitude));
}

void CSatellitePage::UpdateSky(const GnssSky& sky) {
    if (m_skyView == nullptr) {
        return;
    }
    m_skyView->UpdateSky(sky);
    if (!NeedsSkyDisplay(sky)) {
        HideCounts();
        return;
    }
    QString text = QStringLiteral("In view / used");
    for (const SystemCount& c : CountBySystem(sky)) {
        text += QStringLiteral("\n%1 :  %2 / %3")
                    .arg(QString::fromLatin1(SystemName(c.system)))
                    .arg(c.inView)
                    .arg(c.used);
    }
    const bool shown = !m_countsLabel->isHidden();
    const bool rowsChanged = m_countsLabel->text().count(u'\n') != text.count(u'\n');
    m_countsLabel->setText(text);
    m_countsLabel->raise();
    m_countsLabel->show();
    if (!shown || rowsChanged || m_skyView->LegendRoom() != m_legendRoom) {
        OnSize(width(), height());  // the rows may close up or move over for it
    }
}

void CSatellitePage::Clear() {
    if (m_skyView == nullptr) {
        return;
    }
    m_skyView->Clear();
    HideCounts();
    ClearTexts();
}

void CSatellitePage::HideCounts() {
    if (!m_countsLabel->isHidden() || m_skyView->LegendRoom() != m_legendRoom) {
        m_countsLabel->hide();
        OnSize(width(), height());  // the rows where they were
    }
}

void CSatellitePage::ClearTexts() {
    if (m_skyView == nullptr) {
        return;
    }
    m_utcDate->setText(QString());
    m_utcTime->setText(QString());
    m_latitude->setText(QString());
    m_longitude->setText(QString());
    m_fixStatus->setText(QString());
    m_hdop->setText(QString());
}

void CSatellitePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnSize(event->size().width(), event->size().height());
}

void CSatellitePage::OnSize(int cx, int cy) {
    if (m_skyView == nullptr) {
        return;
    }
    const int a = std::min(cx, cy);
    auto place = [](QWidget* w, int x, int y, int width, int height) {
        // A page smaller than the layout gives its controls no size, not a negative one.
        w->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
        w->raise();
        w->show();
    };
    // The legend of several constellations beside the plot: the view takes
    // its room where the page has that to spare beside the rows, and the rows
    // move over; elsewhere the view keeps its square and the legend goes
    // under a smaller plot.
    m_legendRoom = m_skyView->LegendRoom();
    constexpr int kRowsWidth = 180;
    const int view = m_legendRoom > 0 ? std::max(a, std::min(a + m_legendRoom, cx - kRowsWidth)) : a;
    place(m_skyView, 0, 0, view, a);
    // Many constellations on a short page: the rows close up so that every
    // count shows under them.
    const bool compact =
        !m_countsLabel->isHidden() && cy < 134 + m_countsLabel->sizeHint().height();
    static constexpr int kRows[] = {5, 24, 48, 67, 91, 110};
    static constexpr int kCompactRows[] = {5, 21, 37, 53, 69, 85};
    const int* y = compact ? kCompactRows : kRows;
    place(m_utcDateLabel, view + 5, y[0], 100, 70);
    place(m_utcDate, view + 75, y[0], 100, 14);
    place(m_utcTimeLabel, view + 5, y[1], 70, 14);
    place(m_utcTime, view + 75, y[1], 100, 14);
    place(m_latitudeLabel, view + 5, y[2], 70, 14);
    place(m_latitude, view + 75, y[2], 100, 14);
    place(m_longitudeLabel, view + 5, y[3], 70, 14);
    place(m_longitude, view + 75, y[3], 100, 14);
    place(m_fixStatusLabel, view + 5, y[4], 70, 14);
    place(m_fixStatus, view + 75, y[4], 100, 14);
    place(m_hdopLabel, view + 5, y[5], 70, 14);
    place(m_hdop, view + 75, y[5], 100, 14);
    const int countsTop = compact ? 104 : 134;
    if (!m_countsLabel->isHidden()) {
        place(m_countsLabel, view + 5, countsTop, 170, 19 * 8);
    } else {
        m_countsLabel->setGeometry(view + 5, countsTop, 170, 19 * 8);
    }
}
