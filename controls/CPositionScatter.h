#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QWidget>

class QPainter;

#include "controls/ScatterArithmetic.h"
#include "fix/AccuracyResult.h"

// The fixes in metres east and north of the centre (the mean or the
// reference point), the CEP50 and CEP95 circles about it, zoomed to fit:
// the plot's edge is the NiceRadius of the farthest point and the CEP95
// circle. Paints only what SetData gave it.
class CPositionScatter : public QWidget {
public:
    static constexpr QRgb kPoint3d = 0xFF1F77B4;  // blue
    static constexpr QRgb kPoint2d = 0xFFFF7F0E;  // orange
    static constexpr QRgb kCep50 = 0xFF2CA02C;    // green
    static constexpr QRgb kCep95 = 0xFFD62728;    // red

    explicit CPositionScatter(QWidget* pParent = nullptr);

    void SetData(const std::vector<AccuracyPoint>& points, std::optional<double> cep50,
                 std::optional<double> cep95);

    // What is drawn, for tests and the report.
    double RadiusMetres() const { return m_radius; }
    // The radius as the plot writes it beside "N": "20 m", "5000 km".
    QString ScaleText() const;
    std::optional<double> Cep50() const { return m_cep50; }
    std::optional<double> Cep95() const { return m_cep95; }
    std::size_t PointCount() const { return m_east.size(); }
    // The scale the plot is drawn at in an area of that size (the widget's
    // own by default).
    ScatterScale Scale() const { return Scale(size()); }
    ScatterScale Scale(QSize area) const;
    // Draws the plot into an area of that size at the painter's origin: what
    // paintEvent does, and what the report embeds.
    void Draw(QPainter& painter, QSize area) const;

    QSize sizeHint() const override { return {260, 260}; }
    QSize minimumSizeHint() const override { return {160, 160}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> m_east;
    std::vector<double> m_north;
    std::vector<bool> m_twoD;
    std::optional<double> m_cep50;
    std::optional<double> m_cep95;
    double m_radius = 1.0;
};
