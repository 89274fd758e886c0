#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "compare/CompareTable.h"
#include "receivers/ReceiverFamily.h"

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QValueAxis;

// The "Compare" tab: receivers beside the one of the top row, each measured
// against a reference. A row to add a receiver (port, family, speed), the
// reference chosen, the table of satellites seen by any receiver with each
// one's C/N0, its difference from the reference and its mark, the figures
// per constellation and overall, each fix against the reference's, and a
// chart over the last ten minutes: the C/N0 of the satellite picked in the
// table, one line per receiver, and each receiver's mean difference. It shows
// what it is given; the comparing is done in compare/.
class CComparePage : public QWidget {
    Q_OBJECT
public:
    struct ReceiverView {
        QString name;  // "COM2"
        QColor colour;
        QString state;  // "ready, MediaTek 9600 baud"
    };
    // One line of the chart: seconds (ending now at 0, back to -600) and values.
    struct Line {
        QColor colour;
        bool dashed = false;  // a mean difference
        std::vector<std::pair<double, double>> points;
    };

    explicit CComparePage(QWidget* pParent = nullptr);

    // The ports that can be added.
    void SetPorts(const QStringList& ports);
    // Every receiver (the top row's first) and which is the reference.
    void SetReceivers(const std::vector<ReceiverView>& receivers, int reference);
    // The table: the reference's and each other receiver's columns, in the
    // order of `devices` (their indexes in SetReceivers' list).
    void SetTable(const std::vector<CompareTableRow>& rows, const std::vector<int>& devices);
    void SetStats(const QString& text);
    void SetFixes(const QString& text);
    void SetChart(const std::vector<Line>& lines, const QString& title);
    // The satellite picked in the table: "GPS 12 L1"; empty for none.
    const QString& Picked() const { return m_picked; }

    // Read back by tests.
    QComboBox* PortCombo() const { return m_portCombo; }
    QComboBox* FamilyCombo() const { return m_familyCombo; }
    QComboBox* SpeedCombo() const { return m_speedCombo; }
    QComboBox* ReferenceCombo() const { return m_referenceCombo; }
    QPushButton* AddButton() const { return m_addButton; }
    QPushButton* RestartButton() const { return m_restartButton; }
    QTableWidget* Table() const { return m_table; }
    QString StatsText() const;
    QString FixesText() const;
    QString ReceiversText() const;
    int ChartLines() const { return m_nChartLines; }

signals:
    void AddRequested(const QString& port, std::optional<ReceiverFamily> family, int baud);
    void ReferenceChosen(int index);
    void RestartRequested();
    void PickChanged();

private:
    void OnAdd();
    void OnSelection();

    QComboBox* m_portCombo = nullptr;
    QComboBox* m_familyCombo = nullptr;
    QComboBox* m_speedCombo = nullptr;
    QPushButton* m_addButton = nullptr;
    QComboBox* m_referenceCombo = nullptr;
    QPushButton* m_restartButton = nullptr;
    QLabel* m_receivers = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_stats = nullptr;
    QLabel* m_fixes = nullptr;
    QChart* m_chart = nullptr;
    QChartView* m_chartView = nullptr;
    QValueAxis* m_timeAxis = nullptr;
    QValueAxis* m_valueAxis = nullptr;
    std::vector<ReceiverView> m_receiverViews;
    QString m_picked;
    bool m_bFilling = false;
    int m_nChartLines = 0;
};
