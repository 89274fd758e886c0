// The Position tab on the simulator over a pseudo-terminal: every field of
// the current fix and every figure filled, the scatter drawn with its
// circles at the radii the figures show, the reference point typed and
// remembered for the receiver, and "Reset statistics".

#include <cmath>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include "AppTestSupport.h"
#include "app/CMonitorDlg.h"
#include "app/CReferenceSettings.h"
#include "app/CSimulatorProcess.h"
#include "controls/CPositionScatter.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "platform/qt/CDialogBuilder.h"
#include "res/resource.h"

#ifdef QUENVAR_SIM_BINARY

namespace {

// Whether a pixel within two of (x, y) has the colour.
bool ColourNear(const QImage& image, double x, double y, QRgb colour) {
    for (int dx = -2; dx <= 2; ++dx) {
        for (int dy = -2; dy <= 2; ++dy) {
            const QPoint p(static_cast<int>(std::lround(x)) + dx, static_cast<int>(std::lround(y)) + dy);
            if (image.rect().contains(p) && (image.pixel(p) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                return true;
            }
        }
    }
    return false;
}

TEST(MonitorDlgPosition, EveryFieldFilledAndTheCirclesAtTheFiguresShown) {
    CSimulatorProcess simulator;
    ASSERT_TRUE(simulator.Start(QUENVAR_SIM_BINARY, 5000,
                                {"--seed", "5", "--speed", "20", "--position-noise", "2", "--gst"}))
        << simulator.Error();
    CPortTable table;
    ASSERT_TRUE(table.AddExplicit(9, simulator.SlavePath()));
    CPosixSerialLayer layer{table};
    MessageCatcher messages;
    CMonitorDlg dlg(nullptr, &layer);
    dlg.Create();
    dlg.showNormal();
    dlg.resize(800, 480);
    DialogControls c(dlg);
    c.portCombo->setCurrentIndex(c.portCombo->findText(QStringLiteral("COM9")));
    c.openButton->click();
    ASSERT_EQ(c.openButton->text(), "CLOSE");
    auto* tabs = qobject_cast<QTabBar*>(CDialogBuilder::Find(&dlg, IDC_PAGE_TAB));
    ASSERT_EQ(tabs->tabText(CMonitorDlg::kPositionTab), "Position");
    tabs->setCurrentIndex(CMonitorDlg::kPositionTab);
    CPositionPage& page = dlg.PositionPage();
    EXPECT_TRUE(page.isVisible());

    // Climb needs two 3D fixes in a row: 60 fixes are plenty.
    ASSERT_TRUE(WaitUntil([&] { return dlg.Accuracy().Compute().summary.positions >= 60; }, 20000));
    dlg.RefreshPosition();
    for (const auto& [key, name] : CPositionPage::FixFields()) {
        EXPECT_NE(page.FieldText(key), "-") << name.toStdString();
        EXPECT_FALSE(page.FieldText(key).isEmpty()) << name.toStdString();
    }
    for (const auto& [key, name] : CPositionPage::StatisticFields()) {
        EXPECT_NE(page.FieldText(key), "-") << name.toStdString();
    }
    EXPECT_EQ(page.FieldText(QStringLiteral("centre")), "mean");
    EXPECT_EQ(page.FieldText(QStringLiteral("sigmas")), "2.00 / 2.00 / 2.00 m");
    EXPECT_TRUE(page.FieldText(QStringLiteral("fixType")).startsWith("3D, GPS (1)"));

    // The scatter: every point held, the circles at the radii shown.
    const AccuracyResult result = dlg.Accuracy().Compute();
    CPositionScatter* scatter = page.Scatter();
    EXPECT_GE(scatter->PointCount(), result.points.size() - 5);  // fixes since the refresh
    ASSERT_TRUE(scatter->Cep50() && scatter->Cep95());
    EXPECT_EQ(page.FieldText(QStringLiteral("cep50")),
              QStringLiteral("%1 m").arg(*scatter->Cep50(), 0, 'f', 2));
    EXPECT_EQ(page.FieldText(QStringLiteral("cep95")),
              QStringLiteral("%1 m").arg(*scatter->Cep95(), 0, 'f', 2));
    EXPECT_GE(scatter->RadiusMetres(), *scatter->Cep95());
    EXPECT_GT(page.ChartPoints(), 0);
    const QImage image = scatter->grab().toImage();
    const ScatterScale s = scatter->Scale();
    // Where each circle crosses the axes (west and south, away from the labels).
    for (const auto& [radius, colour] :
         {std::pair{*scatter->Cep50(), CPositionScatter::kCep50},
          std::pair{*scatter->Cep95(), CPositionScatter::kCep95}}) {
        const double px = radius * s.pixelsPerMetre;
        EXPECT_TRUE(ColourNear(image, s.cx - px, s.cy, colour)) << radius;
        EXPECT_TRUE(ColourNear(image, s.cx, s.cy + px, colour)) << radius;
        // Not drawn a quarter of the radius further out.
        EXPECT_FALSE(ColourNear(image, s.cx - px * 1.25 - 3, s.cy, colour)) << radius;
    }
    // The report's picture is the same drawing.
    const QImage rendered = page.RenderScatter(QSize(300, 300));
    EXPECT_FALSE(rendered.isNull());

    // A reference point typed: measured against it, and remembered for the receiver (its path).
    page.ReferenceEdit()->setText(QStringLiteral("48.1173,11.5167,545.4"));
    emit page.ReferenceEdit()->editingFinished();
    EXPECT_EQ(page.FieldText(QStringLiteral("centre")), "reference point");
    EXPECT_EQ(page.FieldText(QStringLiteral("centreLatitude")), QString::fromUtf8("48.1173000° N"));
    EXPECT_EQ(CReferenceSettings::Load(QString::fromStdString(simulator.SlavePath())),
              "48.1173,11.5167,545.4");
    // What is no point is said so, and changes nothing.
    page.ReferenceEdit()->setText(QStringLiteral("48.1173;11.5167"));
    emit page.ReferenceEdit()->editingFinished();
    EXPECT_EQ(page.FieldText(QStringLiteral("centre")), "reference point");
    EXPECT_EQ(CReferenceSettings::Load(QString::fromStdString(simulator.SlavePath())),
              "48.1173,11.5167,545.4");

    // Reset starts the window again; the reference point stays.
    const std::size_t before = dlg.Accuracy().Compute().summary.epochs;
    page.ResetButton()->click();
    EXPECT_LT(dlg.Accuracy().Compute().summary.epochs, before);
    EXPECT_LE(dlg.Accuracy().Compute().summary.epochs, 2u);
    EXPECT_TRUE(dlg.Accuracy().Reference().has_value());

    // Opened again, the port's reference point comes back from the settings.
    c.openButton->click();
    page.ReferenceEdit()->clear();
    c.openButton->click();
    EXPECT_EQ(page.ReferenceText(), "48.1173,11.5167,545.4");
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
    c.openButton->click();
    CReferenceSettings::Save(QString::fromStdString(simulator.SlavePath()), QString());
}

}  // namespace

#endif
