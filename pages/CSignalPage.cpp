/*
 * Shows satellite strengths as twelve bars, each over a number box, with one view for larger skies
 * laid on top. UpdateGsa keeps the fix mode and used list, and UpdateGsv reads them to colour bars
 * as satellites arrive. Numbers and strengths collect in the slot arrays and reach the controls
 * only when a group completes. Before Create succeeds, the GSA and GSV updates only store their
 * data and UpdateSky does nothing.
 */
#include "pages/CSignalPage.h"

#include <algorithm>
#include <cstring>

#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>

#include "controls/CSignalBar.h"
#include "controls/CSkySignalView.h"
#include "controls/SatelliteColour.h"
#include "controls/SatelliteSlots.h"
#include "controls/SkyDisplay.h"
#include "platform/qt/CDialogBuilder.h"
#include "res/DialogTemplate.h"
#include "res/resource.h"

namespace {
QColor ToQColor(Colour c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}
}  // namespace

CSignalPage::CSignalPage() = default;

CSignalPage::~CSignalPage() = default;

// Fails without the template or when the controls already exist. The members are filled only after
// all twenty-four controls were found, so elsewhere a non-null m_pBar[0] stands for the whole set.
bool CSignalPage::Create(QWidget* pParent) {
    const DialogTemplate* tmpl = FindDialogTemplate(IDD_SIGNAL_PAGE);
    if (tmpl == nullptr || m_pBar[0] != nullptr) {
        return false;
    }
    setParent(pParent);
    hide();
    CDialogBuilder::Build(*tmpl, this, [](const ControlTemplate& c, QWidget* parent) -> QWidget* {
        return c.kind == ControlKind::Progress ? new CSignalBar(parent) : nullptr;
    });
    CSignalBar* bars[12] = {};
    QLineEdit* boxes[12] = {};
    for (int i = 0; i < 12; ++i) {
        bars[i] = qobject_cast<CSignalBar*>(CDialogBuilder::Find(this, IDC_SIGNAL_BAR_FIRST + i));
        boxes[i] = qobject_cast<QLineEdit*>(CDialogBuilder::Find(this, IDC_PRN_EDIT_FIRST + i));
        if (bars[i] == nullptr || boxes[i] == nullptr) {
            return false;
        }
    }
    // The number boxes share the page's background.
    const QColor background = ToQColor(kSignalBackground);
    for (int i = 0; i < 12; ++i) {
        m_pBar[i] = bars[i];
        m_pEditPrn[i] = boxes[i];
        m_pBar[i]->SetRange(0, 60);
        QPalette palette = m_pEditPrn[i]->palette();
        palette.setColor(QPalette::Base, background);
        // The boxes are disabled (never focused) but their numbers must read well.
        palette.setColor(QPalette::Disabled, QPalette::Text,
                         palette.color(QPalette::Active, QPalette::Text));
        m_pEditPrn[i]->setPalette(palette);
    }
    m_pSkyView = new CSkySignalView(this);
    m_pSkyView->hide();
    // Must follow the making of the sky view: with m_pBar[0] set, OnSize uses m_pSkyView without a
    // null check.
    OnSize(width(), height());
    return true;
}

void CSignalPage::UpdateSky(const GnssSky& sky) {
    if (m_pSkyView == nullptr) {
        return;
    }
    if (!NeedsSkyDisplay(sky)) {
        // isHidden tells whether the view itself was hidden, so the test also holds while the
        // whole page is behind another tab.
        if (!m_pSkyView->isHidden()) {
            m_pSkyView->SetSky(GnssSky{}, 0);
            m_pSkyView->hide();
        }
        return;
    }
    if (m_pSkyView->isHidden()) {
        // OnSize moves the view only while it is shown, so it catches up with the page's size
        // here.
        m_pSkyView->setGeometry(rect());
        m_pSkyView->raise();
        m_pSkyView->show();
    }
    m_pSkyView->SetSky(sky, m_fixMode);
}

bool CSignalPage::ShowsSky() const {
    return m_pSkyView != nullptr && !m_pSkyView->isHidden();
}

void CSignalPage::UpdateGsa(const GsaInfo& gsa) {
    m_fixMode = gsa.fixMode;
    // The destination sets the length, so gsa.prn must hold at least these twelve bytes.
    std::memcpy(m_usedPrns, gsa.prn, sizeof m_usedPrns);
}

void CSignalPage::UpdateGsv(const GsvInfo& gsv) {
    const int n = gsv.messageNumber;
    // Only the stored values are emptied; the boxes and bar positions keep the previous group
    // until this one completes, so they don't blink empty between messages.
    if (n == 1) {
        std::fill(std::begin(m_slotPrn), std::end(m_slotPrn), std::uint8_t{0});
        std::fill(std::begin(m_slotSnr), std::end(m_slotSnr), std::uint16_t{0});
    }
    for (int i = 0; i < 4; ++i) {
        const GsvSatellite& sat = gsv.sat[i];
        const int s = SatelliteSlot(n, i);
        if (sat.prn == 0 || s < 0) {
            continue;
        }
        if (m_pBar[s] != nullptr) {
            m_pBar[s]->m_crBar = SatelliteColour(IsPrnUsed(sat.prn), m_fixMode);
        }
        m_slotPrn[s] = sat.prn;
        m_slotSnr[s] = sat.snr;
    }
    if (!CompletesShownGroup(gsv) || m_pBar[0] == nullptr) {
        return;
    }
    for (int i = 0; i < 12; ++i) {
        // Number 5 reads "05"; an unfilled column, stored as 0, gets an empty box.
        m_pEditPrn[i]->setText(m_slotPrn[i] != 0 ? QString::asprintf("%02d", m_slotPrn[i])
                                                 : QString());
        m_pBar[i]->SetPos(m_slotSnr[i]);
    }
}

void CSignalPage::Clear() {
    std::fill(std::begin(m_slotPrn), std::end(m_slotPrn), std::uint8_t{0});
    std::fill(std::begin(m_slotSnr), std::end(m_slotSnr), std::uint16_t{0});
    std::fill(std::begin(m_usedPrns), std::end(m_usedPrns), std::uint8_t{0});
    m_fixMode = 0;
    // The stored values are reset even before Create; only the controls need it to have succeeded.
    if (m_pBar[0] == nullptr) {
        return;
    }
    m_pSkyView->SetSky(GnssSky{}, 0);
    m_pSkyView->hide();
    for (int i = 0; i < 12; ++i) {
        m_pEditPrn[i]->setText(QString());
        m_pBar[i]->SetPos(0);
    }
}

bool CSignalPage::IsPrnUsed(std::uint8_t prn) const {
    return IsPrnInUsedList(m_usedPrns, prn);
}

void CSignalPage::paintEvent(QPaintEvent*) {
    OnPaint();
}

void CSignalPage::OnPaint() {
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(kSignalBackground));
}

void CSignalPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnSize(event->size().width(), event->size().height());
}

void CSignalPage::OnSize(int cx, int cy) {
    // Nothing to place before the controls exist.
    if (m_pBar[0] == nullptr) {
        return;
    }
    // For cx = 605 the pitch is 50 and the width 45: columns start at 5, 55 and so on to 555, and
    // the last ends at 600. The division's remainder stays free at the right.
    const int pitch = (cx - 5) / 12;
    // A page smaller than the layout gives its controls no size, not a negative one.
    const int width = std::max(pitch - 5, 0);
    for (int i = 0; i < 12; ++i) {
        const int x = 5 + i * pitch;
        m_pBar[i]->setGeometry(x, 5, width, std::max(cy - 29, 0));
        m_pBar[i]->raise();
        m_pBar[i]->show();
        m_pEditPrn[i]->setGeometry(x, cy - 20, width, 17);
        m_pEditPrn[i]->raise();
        m_pEditPrn[i]->show();
    }
    // The loop has just raised every bar and box, so a shown sky view must be raised again to
    // cover them.
    if (!m_pSkyView->isHidden()) {
        m_pSkyView->setGeometry(0, 0, cx, cy);
        m_pSkyView->raise();
    }
}
