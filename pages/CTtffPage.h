#pragma once

#include <vector>

#include <QStringList>
#include <QWidget>

#include "ttff/CTtffCampaign.h"
#include "ttff/TtffRun.h"

class QBarCategoryAxis;
class QBarSet;
class QChart;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
class QChartView;
class QComboBox;
class QVBoxLayout;
class QSplitter;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The "TTFF" tab: the campaign's settings with Start/Stop and Export, the
// progress line, the table of runs, the summary, and two charts (TTFF by run,
// and a histogram). It shows what it is given and asks the dialog through
// its signals; the measuring is done in ttff/.
class CTtffPage : public QWidget {
    Q_OBJECT
public:
    explicit CTtffPage(QWidget* pParent = nullptr);

    CampaignSettings Settings() const;
    double Timeout() const;
    // Start/Stop shows "Stop" while a campaign runs.
    void SetRunning(bool running);
    void SetProgress(const QString& text);
    // The runs shown in the table, the summary and the charts.
    void SetRuns(const std::vector<TtffRun>& runs);
    // The receivers of the Compare tab measured beside the top row's: a line
    // each, with its difference from the reference; empty: none.
    void SetOthers(const QString& text);
    QString OthersText() const;

    // Read back by tests.
    QTableWidget* Table() const { return m_table; }
    QString SummaryText() const;
    QString ProgressText() const;
    QPushButton* StartButton() const { return m_startButton; }
    QPushButton* ExportButton() const { return m_exportButton; }
    QPushButton* ReportButton() const { return m_reportButton; }
    QComboBox* ResetCombo() const { return m_resetCombo; }
    QSpinBox* RunsBox() const { return m_runsBox; }
    QDoubleSpinBox* TimeoutBox() const { return m_timeoutBox; }
    QDoubleSpinBox* PauseBox() const { return m_pauseBox; }
    int ChartPoints() const { return m_nChartPoints; }
    int HistogramBars() const { return m_nHistogramBars; }
    const QStringList& HistogramLabels() const { return m_binLabels; }
    QValueAxis* RunAxis() const { return m_runAxis; }
    QSplitter* Splitter() const { return m_splitter; }
    // The rows the controls stand in: 1, or more on a narrow page.
    int ControlRows() const { return m_nControlRows; }

    // From this width on the charts start beside the table.
    static constexpr int kChartsBesideWidth = 600;

signals:
    void StartRequested(const CampaignSettings& settings);
    void StopRequested();
    void ExportRequested();
    void ReportRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnStartStop();
    void PlaceControls(int width);
    void FillCharts(const std::vector<TtffRun>& runs);
    // The histogram of the fixed runs, with as many bins as its height holds.
    void FillHistogram();
    int BinRoom(double plotHeight) const;

    QComboBox* m_resetCombo = nullptr;
    QSpinBox* m_runsBox = nullptr;
    QDoubleSpinBox* m_timeoutBox = nullptr;
    QDoubleSpinBox* m_pauseBox = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_reportButton = nullptr;
    QLabel* m_progress = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_others = nullptr;
    QChart* m_byRun = nullptr;
    QChart* m_histogram = nullptr;
    QLineSeries* m_line = nullptr;
    QScatterSeries* m_points = nullptr;
    QValueAxis* m_runAxis = nullptr;
    QValueAxis* m_secondsAxis = nullptr;
    QBarSet* m_bars = nullptr;
    QBarCategoryAxis* m_binAxis = nullptr;
    QValueAxis* m_countAxis = nullptr;
    int m_nChartPoints = 0;
    int m_nHistogramBars = 0;
    QStringList m_binLabels;
    std::vector<double> m_histogramValues;  // the fixed runs' TTFFs
    int m_nBinRoom = 6;                      // the bins whose labels the histogram's height holds
    std::vector<QWidget*> m_controlItems;
    QVBoxLayout* m_controls = nullptr;
    QSplitter* m_splitter = nullptr;
    int m_nControlRows = 0;
    bool m_bSplitterMoved = false;
};
