#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "compare/CompareTable.h"
#include "receivers/ReceiverFamily.h"

class QBoxLayout;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QSpacerItem;
class QTableWidget;
class QTableWidgetItem;
class QValueAxis;

// The "Compare" tab: receivers beside the one of the top row, each measured
// against a reference. A row to add a receiver (port, family, speed), the
// reference chosen, a line per receiver (its state, its log), the table of
// satellites seen by any receiver with each one's C/N0, its difference from
// the reference and its mark, the figures per constellation and overall,
// each fix against the reference's, and a chart over the last ten minutes:
// the C/N0 of the satellites picked in the table, one line per receiver and
// satellite, and each receiver's mean difference. It shows what it is given;
// the comparing is done in compare/. On a small screen it scrolls.
class CComparePage : public QWidget {
    Q_OBJECT
public:
    struct ReceiverView {
        QString name;  // "COM2"
        QColor colour;
        QString state;  // "ready, MediaTek 9600 baud"
        bool loggable = false;  // its log is started here (not the top row's)
        QString log;            // the log being written; empty: none
    };
    // One line of the chart: seconds (ending now at 0, back to -600) and values.
    struct Line {
        QColor colour;
        Qt::PenStyle style = Qt::SolidLine;
        bool delta = false;  // a mean difference, on the axis of its own
        std::vector<std::pair<double, double>> points;
    };
    // An entry of the chart's legend.
    struct Key {
        QString name;
        QColor colour;
        Qt::PenStyle style = Qt::SolidLine;
    };
    // At most this many satellites are drawn; each has its line style.
    static constexpr int kMaxPicked = 4;
    static Qt::PenStyle PickStyle(int index);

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
    void SetChart(const std::vector<Line>& lines, const std::vector<Key>& keys,
                  const QString& title);
    // The satellites picked in the table, in the order picked: "GPS 12 L1".
    const QStringList& Picked() const { return m_picked; }
    // The family and speed the add row offers (remembered for the port).
    void SetChoice(std::optional<ReceiverFamily> family, int baud);
    std::optional<ReceiverFamily> FamilyChoice() const;
    int SpeedChoice() const;

    // Read back by tests.
    QComboBox* PortCombo() const { return m_portCombo; }
    QComboBox* FamilyCombo() const { return m_familyCombo; }
    QComboBox* SpeedCombo() const { return m_speedCombo; }
    QComboBox* ReferenceCombo() const { return m_referenceCombo; }
    QPushButton* AddButton() const { return m_addButton; }
    QPushButton* RestartButton() const { return m_restartButton; }
    QTableWidget* Table() const { return m_table; }
    QTableWidget* ReceiverTable() const { return m_receiverTable; }
    QChart* Chart() const { return m_chart; }
    QValueAxis* Cn0Axis() const { return m_valueAxis; }
    QValueAxis* DeltaAxis() const { return m_deltaAxis; }
    QString StatsText() const;
    QString FixesText() const;
    QString ReceiversText() const;
    int ChartLines() const { return m_nChartLines; }

signals:
    void AddRequested(const QString& port, std::optional<ReceiverFamily> family, int baud);
    // Another port picked in the add row.
    void PortPicked(const QString& port);
    // The user chose another family or speed for the port in the add row.
    void ChoiceChanged(const QString& port, std::optional<ReceiverFamily> family, int baud);
    // The log of receiver `index` (of SetReceivers' list) asked on or off.
    void LogToggled(int index, bool on);
    void ReferenceChosen(int index);
    void RestartRequested();
    void PickChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnAdd();
    void OnSelection();
    void OnChoice();
    void OnReceiverItem(QTableWidgetItem* item);
    void SelectPicked();
    // Lays the add row out in `width` pixels.
    void FitAddRow(int width);

    QComboBox* m_portCombo = nullptr;
    QComboBox* m_familyCombo = nullptr;
    QComboBox* m_speedCombo = nullptr;
    QPushButton* m_addButton = nullptr;
    QComboBox* m_referenceCombo = nullptr;
    QLabel* m_referenceLabel = nullptr;
    QWidget* m_content = nullptr;
    QBoxLayout* m_addRows = nullptr;
    QSpacerItem* m_addRowEnd = nullptr;
    QPushButton* m_restartButton = nullptr;
    QTableWidget* m_receiverTable = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_stats = nullptr;
    QLabel* m_fixes = nullptr;
    QChart* m_chart = nullptr;
    QChartView* m_chartView = nullptr;
    QValueAxis* m_timeAxis = nullptr;
    QValueAxis* m_valueAxis = nullptr;
    QValueAxis* m_deltaAxis = nullptr;
    std::vector<ReceiverView> m_receiverViews;
    QStringList m_picked;
    bool m_bFilling = false;
    int m_nChartLines = 0;
};
