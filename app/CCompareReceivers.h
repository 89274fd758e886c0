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
#include "ttff/CRunPairing.h"
#include "ttff/CTtffCampaign.h"
#include "ttff/TtffJson.h"
#include "ttff/TtffRun.h"

class CComparePage;
class CPortTable;
class CReceiverSession;
class CTtffCsvFile;
class ISerialLayer;
class QSocketNotifier;

// The receivers of the Compare tab: the top row's (handed in by the dialog)
// and those added on the tab, each a receiver session of its own with its
// colour; one of them the reference. Polls the sessions, compares each
// receiver with the reference (CReceiverComparison) and fills the page; runs
// the added receivers' TTFF campaigns beside the top row's, their resets
// going out together, and writes every receiver's runs to the campaign's
// CSV with their difference from the reference's. An added receiver is
// watched for its device going and coming back (as the top row's), writes
// its log when asked, and its family and speed are remembered for it as the
// Receiver tab remembers the top row's.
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
    // The campaign's CSV file, which the runs of every receiver go to.
    void SetRunFile(CTtffCsvFile* csv) { m_pCsv = csv; }
    // Writes a finished run of receiver `port` to the run file; in a
    // simultaneous campaign with its partner in the reference's campaign
    // (a run waits for the reference's run of its number). False when the
    // write failed.
    bool WriteRun(const QString& port, const TtffRun& run);
    // A simultaneous campaign is under way (receivers added): the file is to
    // have the reference columns.
    bool Simultaneous() const { return !m_added.empty(); }
    // Writes the JSON export of every receiver's campaign, each to a file of
    // its own (readable alone, as quenvar-report reads one): the top row's
    // to base.json (or base_2.json, ... when taken), an added one's to
    // base_COM2.json; a receiver beside the reference carries its
    // reference's runs and their differences. The files written, or false
    // with the reason. Without `others`, the top row's file alone.
    bool Export(const std::string& base, const TtffCampaignRecord& top, bool others, QStringList& files,
                QString& error) const;
    // Starts or stops the log of receiver `index` (an added one).
    void SetLog(int index, bool on);
    // The log of added receiver `added`: its path, empty when none.
    QString LogPath(int added) const;
    // The family and speed remembered for the receiver behind `port` go to
    // the add row; a choice made there is remembered.
    void LoadChoice(const QString& port);
    void SaveChoice(const QString& port, std::optional<ReceiverFamily> family, int baud);

    // Adds a receiver on `port`; false with the reason when it cannot be opened.
    bool Add(const QString& port, std::optional<ReceiverFamily> family, int baud, QString& error);
    int Added() const { return static_cast<int>(m_added.size()); }
    // An added receiver is on `port`.
    bool Holds(const QString& port) const;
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
    const CPortTable* Table() const;
    void LogStopped(const QString& name, const QString& path, const QString& reason);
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
    CTtffCsvFile* m_pCsv = nullptr;
    CRunPairing m_pairing;
};
