/*
 * Runs further receivers beside the top row's and shows on the page how their satellites and fixes
 * differ. Several methods share one index: 0 is the top row, whose data is handed in, and n is
 * m_added[n - 1], whose session is owned here. Refresh is the centre: it polls the sessions, moves
 * the campaigns on, feeds m_comparison and then fills the page from it. m_comparison numbers the
 * receivers other than the reference from 0, and Devices() translates between the two. Rebuild has
 * to run when that numbering changes, as it does in Add and SetReference.
 */
#include "app/CCompareReceivers.h"

#include <algorithm>
#include <sys/stat.h>

#include <cmath>
#include <iostream>

#include <QMetaObject>
#include <QSocketNotifier>

#include "app/CReceiverSettings.h"
#include "app/ProgramVersion.h"
#include "compare/CompareReport.h"
#include "compare/CompareTable.h"
#include "compare/CompareVerdict.h"
#include "fix/FixText.h"
#include "nmea/GnssNumbering.h"
#include "pages/CComparePage.h"
#include "platform/CPortTable.h"
#include "platform/CPosixSerialLayer.h"
#include "platform/qt/AfxMessageBox.h"
#include "platform/qt/DocumentsFolder.h"
#include "session/CReceiverSession.h"
#include "ttff/CTtffCsvFile.h"
#include "ttff/CampaignGroup.h"
#include "ttff/TtffPairs.h"
#include "ttff/TtffStatistics.h"

namespace {

// Colours told apart by colour-blind readers too; the top row's first.
const QColor kColours[] = {QColor(0x00, 0x72, 0xB2), QColor(0xD5, 0x5E, 0x00),
                           QColor(0x00, 0x9E, 0x73), QColor(0xCC, 0x79, 0xA7),
                           QColor(0xE6, 0x9F, 0x00), QColor(0x56, 0xB4, 0xE9)};

// After six colours it starts again: index 7 gives 7 % 6 = 1, the colour of the first added
// receiver. The index must not be negative.
QColor ColourOf(int index) {
    return kColours[static_cast<std::size_t>(index) % (sizeof kColours / sizeof kColours[0])];
}

// NaN stands for no figure and becomes "-". With sign set, 1.26 gives "+1.3"; a negative number
// brings its own minus, and 0 gets no sign.
QString Figure(double v, int decimals = 1, bool sign = false) {
    if (std::isnan(v)) {
        return QStringLiteral("-");
    }
    return (sign && v > 0 ? QStringLiteral("+") : QString()) + QString::number(v, 'f', decimals);
}

// "3D", "2D", "no fix"; "no fix yet" before the receiver said.
QString ModeText(FixRecord::Mode mode) {
    return mode == FixRecord::Mode::Unknown ? QStringLiteral("no fix yet")
                                            : QString::fromStdString(FixText::Mode(mode));
}

// "Galileo 7 E1" as the legend has room for it: "E7 E1" (the letters of
// RINEX: G GPS, R GLONASS, E Galileo, C BeiDou, J QZSS, I NavIC, S SBAS).
QString ShortSatellite(const QString& picked) {
    static const std::pair<const char*, const char*> kLetters[] = {
        {"GPS", "G"},  {"GLONASS", "R"}, {"Galileo", "E"}, {"BeiDou", "C"},
        {"QZSS", "J"}, {"NavIC", "I"},   {"SBAS", "S"}};
    const QStringList parts = picked.split(QLatin1Char(' '));
    // Text that does not have exactly three parts, or whose system is not in the table, is
    // returned as it came. "GLONASS 12 L1" becomes "R12 L1".
    if (parts.size() != 3) {
        return picked;
    }
    for (const auto& [name, letter] : kLetters) {
        if (parts[0] == QLatin1String(name)) {
            return QLatin1String(letter) + parts[1] + QLatin1Char(' ') + parts[2];
        }
    }
    return picked;
}

}  // namespace

// One receiver added on the tab: its session, woken by its reader.
struct CCompareReceivers::Entry : IReceiverSessionEvents {
    // owner must outlive the entry, which calls back into it. Members are destroyed from last to
    // first, so the notifier goes before the session whose descriptor it watches; keep the fields
    // in this order.
    CCompareReceivers* owner = nullptr;
    QString name;
    std::unique_ptr<CReceiverSession> session;
    std::unique_ptr<QSocketNotifier> notifier;

    void OnLogStopped(const std::string& path, const std::string& reason) override {
        owner->LogStopped(name, QString::fromStdString(path), QString::fromStdString(reason));
    }
};

// Rebuild gives m_comparison its first object, for no added receivers, since Feed and Refresh use
// it without a null test. The timer stays off until the first Add.
CCompareReceivers::CCompareReceivers(ISerialLayer& layer, CComparePage& page, QObject* pParent)
    : QObject(pParent), m_layer(layer), m_page(page) {
    connect(&m_timer, &QTimer::timeout, this, &CCompareReceivers::Refresh);
    connect(&m_page, &CComparePage::LogToggled, this, &CCompareReceivers::SetLog);
    connect(&m_page, &CComparePage::PortPicked, this, &CCompareReceivers::LoadChoice);
    connect(&m_page, &CComparePage::ChoiceChanged, this, &CCompareReceivers::SaveChoice);
    Rebuild();
}

CCompareReceivers::~CCompareReceivers() {
    CloseAll();
}

// Each notifier goes before its session is closed, so it cannot call Poll() on a session that is
// closing. A second call, such as the destructor's after an earlier one, finds an empty list and
// has nothing left to close.
void CCompareReceivers::CloseAll() {
    m_timer.stop();
    for (auto& a : m_added) {
        a->notifier.reset();
        a->session->Close("the window was closed");
    }
    m_added.clear();
}

void CCompareReceivers::SetPorts(const QStringList& ports) {
    m_page.SetPorts(ports);
}

// Null when the layer is not the POSIX one; Add then creates the session with an empty path and
// sets no locator.
const CPortTable* CCompareReceivers::Table() const {
    const auto* posix = dynamic_cast<const CPosixSerialLayer*>(&m_layer);
    return posix ? &posix->Table() : nullptr;
}

// A port with nothing saved is shown with no family chosen and 9600 baud. The key is built as in
// SaveChoice, so both reach the same record.
void CCompareReceivers::LoadChoice(const QString& port) {
    const std::optional<CReceiverSettings::Choice> saved =
        CReceiverSettings::Load(CReceiverSettings::Key(Table(), port));
    m_page.SetChoice(saved ? saved->family : std::nullopt, saved ? saved->baud : 9600);
}

void CCompareReceivers::SaveChoice(const QString& port, std::optional<ReceiverFamily> family,
                                   int baud) {
    CReceiverSettings::Choice choice;
    choice.family = family;
    choice.baud = baud;
    CReceiverSettings::Save(CReceiverSettings::Key(Table(), port), choice);
}

void CCompareReceivers::SetLog(int index, bool on) {
    // Index 0, the top row, is refused, as it has no session in m_added. Index 1 is m_added[0].
    if (index < 1 || index > Added()) {
        return;
    }
    Entry& e = *m_added[static_cast<std::size_t>(index - 1)];
    if (!on) {
        e.session->StopLog();
    } else if (!e.session->Log().IsOpen()) {
        // As RawData's Start: the folder made when missing, the reason of a
        // failure on standard error beside the box.
        const QString folder = DocumentsFolder();
        QString reason;
        std::string error;
        if (folder.isEmpty()) {
            error = "cannot open a log: no documents folder is known";
        } else if (!MakeDocumentsFolder(folder, reason)) {
            error = "cannot make the documents folder " + folder.toStdString() + ": " +
                    reason.toStdString();
        } else if (e.session->StartLog(folder.toStdString(), error)) {
            error.clear();
        }
        // error is the outcome of the steps above: text in it means that one of them failed. The
        // box is queued, so it opens after this call and its Refresh have finished, not in the
        // middle of the page's signal.
        if (!error.empty()) {
            std::cerr << "quenvar: " << e.name.toStdString() << ": " << error << std::endl;
            QMetaObject::invokeMethod(
                this, [] { AfxMessageBox(QStringLiteral("File open fail !!!")); },
                Qt::QueuedConnection);
        }
    }
    Refresh();
}

// Here added counts from 0 into m_added, unlike the index in SetLog. The result is empty when no
// log is open.
QString CCompareReceivers::LogPath(int added) const {
    const CReceiverSession& s = *m_added[static_cast<std::size_t>(added)]->session;
    return s.Log().IsOpen() ? QString::fromStdString(s.Log().Path()) : QString();
}

// The lambda copies path and reason, as it runs after the arguments may be gone. With this object
// as its context, the queued call is dropped if the object is destroyed first.
void CCompareReceivers::LogStopped(const QString& name, const QString& path,
                                   const QString& reason) {
    std::cerr << "quenvar: " << name.toStdString() << ": log " << path.toStdString()
              << " stopped: " << reason.toStdString() << std::endl;
    // Shown once the poll that found it has returned.
    QMetaObject::invokeMethod(
        this,
        [path, reason] {
            AfxMessageBox(QStringLiteral("Error : log write failed, logging stopped!!\n%1\n%2")
                              .arg(path, reason));
        },
        Qt::QueuedConnection);
}

// True also when no CSV file is open, as there is nothing to write. During a campaign m_pairing
// calls write itself, so the result covers just the rows appended during this call.
bool CCompareReceivers::WriteRun(const QString& port, const TtffRun& run) {
    if (!m_pCsv || !m_pCsv->IsOpen()) {
        return true;
    }
    bool ok = true;
    const CRunPairing::Write write = [this, &ok](const std::string& p, const TtffRun& r,
                                                 const TtffPairedRun& pair) {
        // Append stands before "&& ok", so one failed row does not keep later ones from being
        // written, while ok stays false.
        ok = m_pCsv->Append(p, r, pair) && ok;
    };
    if (m_bCampaign) {
        m_pairing.Finished(port.toStdString(), run, write);
    } else {
        write(port.toStdString(), run, {});
    }
    return ok;
}

// Writes one JSON document per receiver: top under base, the added ones under base_NAME when
// others is set. Files written before a failure stay on disk and listed in files.
bool CCompareReceivers::Export(const std::string& base, const TtffCampaignRecord& top,
                               bool others, QStringList& files, QString& error) const {
    std::vector<std::pair<std::string, TtffCampaignRecord>> records = {{base, top}};
    for (std::size_t i = 0; others && i < m_added.size(); ++i) {
        const CTtffCampaign& c = m_added[i]->session->Campaign();
        if (c.Runs().empty() && !c.Active()) {
            continue;  // never in a campaign
        }
        records.push_back({base + "_" + m_added[i]->name.toStdString(),
                           {m_added[i]->name.toStdString(), c.Settings(), c.Runs(),
                            c.EndMessage(), {}, {}}});
    }
    if (records.size() > 1) {
        // Each beside the reference carries the reference's runs.
        const std::string reference = NameOf(m_nReference).toStdString();
        const std::vector<TtffRun>* referenceRuns = RunsOf(m_nReference);
        for (auto& [name, record] : records) {
            // The reference's own record carries no second set of runs. No record gets one when
            // the reference is the top row and it has no campaign object, as RunsOf is then null.
            if (record.port != reference && referenceRuns) {
                record.reference = reference;
                record.referenceRuns = *referenceRuns;
            }
        }
    }
    for (const auto& [name, record] : records) {
        const std::string text = TtffJsonDocument({record});
        std::string why;
        bool written = false;
        // Takes the first free name: with base.json and base_2.json present it writes base_3.json,
        // going up to base_999.json. A failed write ends the search instead of trying the next
        // number, and an empty why after the loop is read as no number being free.
        for (int n = 1; n < 1000 && !written; ++n) {
            const std::string file = name + (n == 1 ? "" : "_" + std::to_string(n)) + ".json";
            struct stat st {};
            if (stat(file.c_str(), &st) == 0) {
                continue;
            }
            if (!WriteNewFile(file, text, why)) {
                break;
            }
            files << QString::fromStdString(file);
            written = true;
        }
        if (!written) {
            error = QString::fromStdString(why.empty() ? name + ".json: every numbered name taken"
                                                       : why);
            return false;
        }
    }
    return true;
}

void CCompareReceivers::SetTopRow(const QString& name, bool open, const GnssSky& sky) {
    // After a change of port, or an open or close, the last fix belongs to something else and is
    // dropped. The sky needs no such test, as it is replaced on each call, by an empty one for a
    // closed port.
    if (name != m_topName || open != m_bTopOpen) {
        m_topFix = {};
    }
    m_topName = name;
    m_bTopOpen = open;
    m_topSky = open ? sky : GnssSky();
}

bool CCompareReceivers::Holds(const QString& port) const {
    return std::any_of(m_added.begin(), m_added.end(),
                       [&](const auto& a) { return a->name == port; });
}

// The session is set up completely before Open and joins m_added once it is open. On a failed open
// the entry is destroyed on return, so the list and the comparison stay as they were.
bool CCompareReceivers::Add(const QString& port, std::optional<ReceiverFamily> family, int baud,
                            QString& error) {
    if (port.isEmpty()) {
        error = QStringLiteral("no port selected");
        return false;
    }
    if (port == m_topName && m_bTopOpen) {
        error = port + QStringLiteral(" is the top row's receiver");
        return false;
    }
    for (const auto& a : m_added) {
        if (a->name == port) {
            error = port + QStringLiteral(" is added already");
            return false;
        }
    }
    auto added = std::make_unique<Entry>();
    added->owner = this;
    added->name = port;
    // Watched for its device going away and coming back, where it is now
    // (a receiver known by its by-id name may come back under another path).
    const CPortTable* table = Table();
    const std::u16string com = port.toStdU16String();
    const std::string path = table ? table->Lookup(com).value_or(std::string()) : std::string();
    added->session = std::make_unique<CReceiverSession>(
        path, com, CReceiverSession::Receiver{family, baud}, m_layer, CTtffMeter::SteadySeconds,
        CTtffMeter::SystemMs);
    if (table) {
        // The lambda keeps the table's address, so the serial layer must outlive the session. A
        // port that is no longer listed gives an empty path.
        added->session->SetLocator(
            [table, com] { return table->Lookup(com).value_or(std::string()); });
    }
    added->session->SetProgram(std::string("Quenvar ") + ProgramVersion());
    added->session->SetShownComName(port.toStdString());
    added->session->SetEvents(added.get());
    std::string why;
    if (!added->session->Open(why)) {
        error = port + QStringLiteral(": port open failed");
        return false;
    }
    // added is moved from below, so the lambdas hold the session's own address, which the move
    // does not change. Entry drops its notifier before its session, so the poll lambda cannot run
    // on a destroyed one.
    CReceiverSession* session = added->session.get();
    const QString name = port;
    session->Campaign().SetRunFinished([this, name](const TtffRun& run) { emit RunEnded(name, run); });
    added->notifier =
        std::make_unique<QSocketNotifier>(session->WakeFd(), QSocketNotifier::Read);
    connect(added->notifier.get(), &QSocketNotifier::activated, this,
            [session] { session->Poll(); });
    m_added.push_back(std::move(added));
    // Has to follow push_back, as it sizes the comparison by Added(). What was gathered so far is
    // dropped with each receiver added.
    Rebuild();
    m_timer.start(kRefreshMs);
    Refresh();
    return true;
}

void CCompareReceivers::SetReference(int index) {
    // Picking the current reference again is ignored, as Rebuild would throw away what has been
    // gathered. Added() itself is a valid index, since the top row takes 0.
    if (index >= 0 && index <= Added() && index != m_nReference) {
        m_nReference = index;
        Rebuild();
        Refresh();
    }
}

void CCompareReceivers::Restart() {
    Rebuild();
    Refresh();
}

// There is room for Added() devices, as one of the Added() + 1 receivers is the reference. With a
// receiver added, m_lastMoment below 0 makes the next Refresh record a moment at once.
void CCompareReceivers::Rebuild() {
    m_comparison = std::make_unique<CReceiverComparison>(Added());
    m_comparison->SetRecording(true);
    m_history.Clear();
    m_lastMoment = -1.0;
}

// The position in this list is the device number in m_comparison. With two added receivers and
// reference 1 the list is {0, 2}, so device 1 is index 2, the receiver in m_added[1].
std::vector<int> CCompareReceivers::Devices() const {
    std::vector<int> devices;
    for (int i = 0; i <= Added(); ++i) {
        if (i != m_nReference) {
            devices.push_back(i);
        }
    }
    return devices;
}

// The index must lie from 0 to Added(), here as in FixOf, NameOf and RunsOf. The reference
// returned is to live data, which a later SetTopRow or poll may change.
const GnssSky& CCompareReceivers::SkyOf(int index) const {
    return index == 0 ? m_topSky : m_added[static_cast<std::size_t>(index - 1)]->session->Sky();
}

const FixRecord& CCompareReceivers::FixOf(int index) const {
    return index == 0 ? m_topFix : m_added[static_cast<std::size_t>(index - 1)]->session->Fix();
}

QString CCompareReceivers::NameOf(int index) const {
    if (index == 0) {
        return m_topName.isEmpty() ? QStringLiteral("top row") : m_topName;
    }
    return m_added[static_cast<std::size_t>(index - 1)]->name;
}

// Null for the top row while it has no campaign object, so callers test for it. For an added
// receiver the pointer holds as long as that receiver stays in m_added.
const std::vector<TtffRun>* CCompareReceivers::RunsOf(int index) const {
    if (index == 0) {
        return m_pTopCampaign ? &m_pTopCampaign->Runs() : nullptr;
    }
    return &m_added[static_cast<std::size_t>(index - 1)]->session->Campaign().Runs();
}

const std::vector<TtffRun>& CCompareReceivers::Runs(int added) const {
    return m_added[static_cast<std::size_t>(added)]->session->Campaign().Runs();
}

void CCompareReceivers::Feed() {
    m_comparison->Reference(SkyOf(m_nReference), FixOf(m_nReference));
    const std::vector<int> devices = Devices();
    for (std::size_t k = 0; k < devices.size(); ++k) {
        m_comparison->Device(static_cast<int>(k), SkyOf(devices[k]), FixOf(devices[k]));
    }
}

// The reference has no figures against itself, so its index ends in an empty result.
Cn0Stats CCompareReceivers::Overall(int index) const {
    const std::vector<int> devices = Devices();
    for (std::size_t k = 0; k < devices.size(); ++k) {
        if (devices[k] == index) {
            return m_comparison->Cn0(static_cast<int>(k)).overall;
        }
    }
    return {};
}

void CCompareReceivers::StartCampaigns(const CampaignSettings& settings) {
    // With nothing added the pairing gets an empty name, the top row's campaign is not held, and
    // WriteRun writes its rows directly. The reference's name is fixed here for the whole
    // campaign: a later SetReference does not reach m_pairing.
    m_bCampaign = !m_added.empty();
    m_pairing = CRunPairing(m_bCampaign ? NameOf(m_nReference).toStdString() : std::string());
    if (m_pTopCampaign) {
        m_pTopCampaign->SetHeld(m_bCampaign);
    }
    for (auto& a : m_added) {
        a->session->Campaign().SetHeld(true);
        a->session->Campaign().Start(settings);
    }
}

void CCompareReceivers::StopCampaigns(const std::string& why) {
    for (auto& a : m_added) {
        a->session->Campaign().Stop(why);
    }
    // Cleared after the stops, so a WriteRun made during them still goes through m_pairing; Flush
    // then hands over what is left. The old value is kept so that CampaignsEnded is sent once: a
    // second call finds false and stays silent.
    const bool was = m_bCampaign;
    m_bCampaign = false;
    if (m_pCsv && m_pCsv->IsOpen()) {
        m_pairing.Flush([this](const std::string& p, const TtffRun& r, const TtffPairedRun& pair) {
            m_pCsv->Append(p, r, pair);
        });
    }
    if (m_pTopCampaign) {
        m_pTopCampaign->SetHeld(false);
    }
    if (was) {
        emit CampaignsEnded();
    }
}

bool CCompareReceivers::CampaignsRunning() const {
    for (const auto& a : m_added) {
        if (a->session->Campaign().Active()) {
            return true;
        }
    }
    return false;
}

QString CCompareReceivers::CampaignText() const {
    QStringList lines;
    const std::vector<TtffRun>* reference = RunsOf(m_nReference);
    for (int i = 0; i <= Added() && !m_added.empty(); ++i) {
        const std::vector<TtffRun>* runs = RunsOf(i);
        if (!runs) {
            continue;
        }
        // A line reads, for example, "COM3: 10 runs, 9 fixed, median 32.100 s; against COM1: 9
        // pairs, median +1.200 s, p95 +4.000 s". The reference's line ends in "(reference)"
        // instead.
        const TtffSummary s = Summarise(*runs);
        QString line = NameOf(i) + QStringLiteral(": %1 runs, %2 fixed, median %3 s")
                                        .arg(s.runs)
                                        .arg(s.fixed)
                                        .arg(Figure(s.median, 3));
        if (i != m_nReference && reference) {
            const TtffPairs p = PairTtff(*runs, *reference);
            line += QStringLiteral("; against %1: %2 pairs, median %3 s, p95 %4 s")
                        .arg(NameOf(m_nReference))
                        .arg(p.pairs)
                        .arg(Figure(p.median, 3, true), Figure(p.p95, 3, true));
        } else if (i == m_nReference) {
            line += QStringLiteral(" (reference)");
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

void CCompareReceivers::Refresh() {
    for (auto& a : m_added) {
        a->session->Poll();
    }
    if (m_bCampaign) {
        std::vector<CTtffCampaign*> campaigns;
        if (m_pTopCampaign) {
            campaigns.push_back(m_pTopCampaign);
        }
        bool active = m_pTopCampaign && m_pTopCampaign->Active();
        for (auto& a : m_added) {
            campaigns.push_back(&a->session->Campaign());
            active = active || a->session->Campaign().Active();
        }
        ResetTogether(campaigns);
        // StopCampaigns clears m_bCampaign, so this block is not entered again before the next
        // StartCampaigns.
        if (!active) {
            StopCampaigns("complete");
        }
    }
    Feed();

    std::vector<CComparePage::ReceiverView> views;
    views.push_back({NameOf(0), ColourOf(0),
                     m_bTopOpen ? QStringLiteral("the top row's, ") +
                                      ModeText(m_topFix.mode)
                                : QStringLiteral("the top row's, closed"),
                     false, QString()});
    for (std::size_t i = 0; i < m_added.size(); ++i) {
        const CReceiverSession& s = *m_added[i]->session;
        QString state = QString::fromStdString(s.PreparingText());
        if (state.isEmpty()) {
            state = QString::fromLatin1(SessionStateName(s.State())) + QStringLiteral(", ") +
                    QString::fromStdString(s.FamilyNote());
        }
        views.push_back({m_added[i]->name, ColourOf(static_cast<int>(i) + 1),
                         state + QStringLiteral(", ") + ModeText(s.Fix().mode),
                         true, LogPath(static_cast<int>(i))});
    }
    m_page.SetReceivers(views, m_nReference);

    const std::vector<int> devices = Devices();
    std::vector<std::vector<Cn0Row>> latest;
    QStringList stats;
    QStringList fixes;
    // Indexed by receiver, not by device number. The reference's place stays at kNoValue, as it
    // has no difference from itself.
    std::vector<double> means(static_cast<std::size_t>(Added()) + 1, kNoValue);
    const QString reference = NameOf(m_nReference);
    for (std::size_t k = 0; k < devices.size(); ++k) {
        const int d = static_cast<int>(k);
        latest.push_back(m_comparison->LatestRows(d));
        const Cn0Comparison c = m_comparison->Cn0(d);
        // The chart's mean comes from the latest rows alone, while the figures in the text below
        // come from c.
        means[static_cast<std::size_t>(devices[k])] = SummariseCn0(latest.back()).mean;
        stats << NameOf(devices[k]) + QStringLiteral(" against ") + reference +
                     QStringLiteral(" over %1 s:").arg(m_comparison->Moments(d));
        if (!std::isnan(m_comparison->ClockOffset(d))) {
            // On two short lines, after its first colon.
            QString note = QString::fromStdString(ClockOffsetNote(
                NameOf(devices[k]).toStdString(), reference.toStdString(),
                m_comparison->ClockOffset(d)));
            const qsizetype colon = note.indexOf(QLatin1Char(':'));
            stats << QStringLiteral("  ") + note.left(colon + 1);
            stats << QStringLiteral("  ") + note.mid(colon + 2);
        }
        // Short lines: the tab is readable on a small screen.
        QString line = QStringLiteral(" ");
        for (const Cn0SystemStats& s : c.systems) {
            // A string_view need not end in a null character, so its length is passed along.
            const std::string_view name = GnssSystemName(s.system);
            line += QStringLiteral(" %1 %2 (%3)")
                        .arg(QString::fromLatin1(name.data(), static_cast<int>(name.size())),
                             Figure(s.stats.mean, 1, true))
                        .arg(s.stats.satellites);
        }
        stats << line;
        stats << QStringLiteral("  overall: mean %1 dB, median %2 dB, %3 compared;")
                     .arg(Figure(c.overall.mean, 1, true), Figure(c.overall.median, 1, true),
                          QString::fromStdString(SatelliteCount(c.overall)));
        stats << QStringLiteral("  %1 only by %2, %3 only by %4")
                     .arg(c.overall.deviceOnly)
                     .arg(NameOf(devices[k]))
                     .arg(c.overall.referenceOnly)
                     .arg(reference);
        const FixDelta& f = m_comparison->LatestFix(d);
        // Nothing compared yet: the receiver's own fix, not "no fix yet".
        FixDelta own = f;
        if (!f.compared) {
            own.mode = FixOf(devices[k]).mode;
            own.used = FixOf(devices[k]).used;
        }
        fixes << NameOf(devices[k]) + QStringLiteral(": ") +
                     (f.compared ? QStringLiteral("%1 m from %2, altitude %3 m, ")
                                       .arg(Figure(f.horizontal, 1), reference,
                                            Figure(f.altitude, 1, true))
                                 : QStringLiteral("no fix of both to compare, ")) +
                     ModeText(own.mode) +
                     (own.used >= 0 ? QStringLiteral(", %1 used").arg(own.used) : QString());
        if (f.compared) {
            const std::string far = FarFixesNote(NameOf(devices[k]).toStdString(),
                                                 reference.toStdString(), f.horizontal);
            if (!far.empty()) {
                fixes << QString::fromStdString(far);
            }
        }
    }
    m_page.SetTable(MakeCompareTable(latest), devices);
    m_page.SetStats(m_added.empty() ? QStringLiteral("Add a receiver to compare it with the "
                                                     "top row's.")
                                    : stats.join(QLatin1Char('\n')));
    m_page.SetFixes(fixes.join(QLatin1Char('\n')));

    const double now = CTtffMeter::SteadySeconds();
    // However often Refresh runs, moments lie at least a second apart unless Rebuild came between:
    // after one at 10.0, a call at 10.9 is skipped and one at 11.0 is recorded.
    if (!m_added.empty() && (m_lastMoment < 0 || now - m_lastMoment >= 1.0)) {
        m_lastMoment = now;
        std::vector<const GnssSky*> skies;
        for (int i = 0; i <= Added(); ++i) {
            skies.push_back(&SkyOf(i));
        }
        m_history.Add(now, skies, means);
    }
    // A line per picked satellite and receiver: the receiver's colour, the
    // satellite's style; each receiver's mean difference dashed.
    std::vector<CComparePage::Line> lines;
    std::vector<CComparePage::Key> keys;
    const QStringList& picked = m_page.Picked();
    // More satellites can be picked than are drawn. Picks past kMaxPicked get neither a line nor a
    // key, and the title then says how many are shown.
    const int shown = std::min<int>(static_cast<int>(picked.size()), CComparePage::kMaxPicked);
    if (!m_added.empty()) {
        for (int i = 0; i <= Added(); ++i) {
            keys.push_back({NameOf(i), ColourOf(i), Qt::SolidLine});
            for (int j = 0; j < shown; ++j) {
                lines.push_back({ColourOf(i), CComparePage::PickStyle(j), false,
                                 m_history.Cn0(i, picked[j].toStdString(), now)});
            }
            // The reference has solid or styled C/N0 lines like the others, but no dashed line of
            // differences.
            if (i != m_nReference) {
                lines.push_back({ColourOf(i), Qt::DashLine, true, m_history.MeanDelta(i, now)});
            }
        }
        for (int j = 0; j < shown; ++j) {
            keys.push_back({ShortSatellite(picked[j]), Qt::darkGray, CComparePage::PickStyle(j)});
        }
        keys.push_back({QStringLiteral("\u0394"), Qt::darkGray, Qt::DashLine});
    }
    QString title = shown == 0 ? QStringLiteral("Mean \u0394 dB; click satellites in the table")
                               : QStringLiteral("C/N0 dB-Hz, mean \u0394 dB (dashed)");
    if (picked.size() > shown) {
        title += QStringLiteral("; the first %1 of %2 picked").arg(shown).arg(picked.size());
    }
    m_page.SetChart(lines, keys, title);
}
