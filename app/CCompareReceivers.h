#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>

#include "compare/CCompareHistory.h"
#include "compare/CReceiverComparison.h"
#include "fix/FixRecord.h"
#include "nmea/GnssSky.h"
#include "receivers/ReceiverFamily.h"
#include "ttff/CTtffCampaign.h"
#include "ttff/TtffRun.h"

class CComparePage;
class CReceiverSession;
class ISerialLayer;
class QSocketNotifier;

// The receivers of the Compare tab: the top row's (handed in by the dialog)
// and those added on the tab, each a receiver session of its own with its
// colour; one of them the reference. Polls the sessions, compares each
// receiver with the reference (CReceiverComparison) and fills the page; runs
// the added receivers' TTFF campaigns beside the top row's, their resets
// going out together.
class CCompareReceivers : public QObject {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 250;

    CCompareReceivers(ISerialLayer& layer, CComparePage& page, QObject* pParent = nullptr);
    ~CCompareReceivers() override;

    // The top row's receiver: its port name, sky, fix and campaign.
    void SetTopRow(const QString& name, bool open, const GnssSky& sky);
    void SetTopFix(const FixRecord& fix) { m_topFix = fix; }
    void SetTopCampaign(CTtffCampaign* campaign) { m_pTopCampaign = campaign; }
    // The ports the tab offers.
    void SetPorts(const QStringList& ports);

    // Adds a receiver on `port`; false with the reason when it cannot be opened.
    bool Add(const QString& port, std::optional<ReceiverFamily> family, int baud, QString& error);
    int Added() const { return static_cast<int>(m_added.size()); }
    // Receivers: 0 the top row's, then the added ones.
    void SetReference(int index);
    int Reference() const { return m_nReference; }
    // Forgets what was compared so far.
    void Restart();

    // A campaign on every added receiver beside the top row's, resets together.
    void StartCampaigns(const CampaignSettings& settings);
    void StopCampaigns(const std::string& why);
    // An added receiver's campaign is under way.
    bool CampaignsRunning() const;
    // "COM2: 3 runs, 3 fixed, median 0.950 s; against COM1: 3 pairs, median
    // +0.190 s, p95 +0.230 s", a line per receiver; empty without added ones.
    QString CampaignText() const;
    const std::vector<TtffRun>& Runs(int added) const;

    // The overall comparison of receiver `index` (not the reference) so far.
    Cn0Stats Overall(int index) const;
    // Brings the page up to date now.
    void Refresh();
    // Closes every added receiver.
    void CloseAll();

signals:
    void RunEnded(const QString& port, const TtffRun& run);
    // The last of the added receivers' campaigns has ended.
    void CampaignsEnded();

private:
    struct Entry;
    void Rebuild();
    void Feed();
    std::vector<int> Devices() const;
    const GnssSky& SkyOf(int index) const;
    const FixRecord& FixOf(int index) const;
    QString NameOf(int index) const;
    const std::vector<TtffRun>* RunsOf(int index) const;

    ISerialLayer& m_layer;
    CComparePage& m_page;
    QTimer m_timer;
    QString m_topName;
    bool m_bTopOpen = false;
    GnssSky m_topSky;
    FixRecord m_topFix;
    CTtffCampaign* m_pTopCampaign = nullptr;
    std::vector<std::unique_ptr<Entry>> m_added;
    int m_nReference = 0;
    std::unique_ptr<CReceiverComparison> m_comparison;
    CCompareHistory m_history;
    double m_lastMoment = -1.0;
    bool m_bCampaign = false;
};
