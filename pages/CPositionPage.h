#pragma once

#include <map>
#include <optional>

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include "fix/AccuracyResult.h"
#include "fix/FixRecord.h"

class CPositionScatter;
class QChart;
class QChartView;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPushButton;
class QValueAxis;

// The "Position" tab: the current fix in full, the scatter of the fixes
// about the centre with the CEP50 and CEP95 circles, the accuracy figures
// beside it, the horizontal and vertical error over time under them, the
// reference point, "Reset statistics" and "Report...". It shows what it is
// given; the measuring is done in fix/.
class CPositionPage : public QWidget {
    Q_OBJECT
public:
    // The error chart draws at most this many points (every k-th of those held).
    static constexpr int kMaxChartPoints = 2000;

    explicit CPositionPage(QWidget* pParent = nullptr);

    void SetFix(const FixRecord& fix);
    // Seconds since the last fix came; none before the first.
    void SetFixAge(std::optional<double> seconds);
    // The figures and the points; since: when the window began ("12:00:05").
    void SetAccuracy(const AccuracyResult& result, const QString& since);
    // The reference point as it stands in the field ("" for the mean), and
    // whether what was typed is no point.
    void SetReferenceText(const QString& text);
    QString ReferenceText() const;
    void SetReferenceError(const QString& error);
    // What is said of a reference point far from the fixes; empty: none.
    QString ReferenceWarning() const;
    // What the last action did ("Report written to ...").
    void SetMessage(const QString& text);
    QString MessageText() const;

    // The current fix's fields and the figures by key, for tests and the report.
    static const std::vector<std::pair<QString, QString>>& FixFields();
    static const std::vector<std::pair<QString, QString>>& StatisticFields();
    QString FieldText(const QString& key) const;
    CPositionScatter* Scatter() const { return m_scatter; }
    QPushButton* ResetButton() const { return m_resetButton; }
    QPushButton* ReportButton() const { return m_reportButton; }
    QLineEdit* ReferenceEdit() const { return m_referenceEdit; }
    int ChartPoints() const { return m_nChartPoints; }

    // The scatter and the error chart drawn into images of that size, as the
    // report embeds them.
    QImage RenderScatter(QSize size) const;
    QImage RenderErrorChart(QSize size) const;

signals:
    void ResetRequested();
    void ReferenceEntered(const QString& text);
    void ReportRequested();

private:
    void Set(const QString& key, const std::string& text);

    std::map<QString, QLabel*> m_values;
    CPositionScatter* m_scatter = nullptr;
    QLineEdit* m_referenceEdit = nullptr;
    QLabel* m_referenceError = nullptr;
    QLabel* m_referenceWarning = nullptr;  // a reference far from the fixes
    QLabel* m_message = nullptr;
    QPushButton* m_resetButton = nullptr;
    QPushButton* m_reportButton = nullptr;
    QChart* m_chart = nullptr;
    QChartView* m_chartView = nullptr;
    QLineSeries* m_horizontal = nullptr;
    QLineSeries* m_vertical = nullptr;
    QValueAxis* m_timeAxis = nullptr;
    QValueAxis* m_errorAxis = nullptr;
    int m_nChartPoints = 0;
    // What the chart shows, to draw it again for the report.
    struct ChartData {
        QList<QPointF> horizontal;
        QList<QPointF> vertical;
        double last = 1.0;
        double lo = 0.0;
        double hi = 1.0;
    } m_chartData;
};
