#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fix/CFixStream.h"
#include "fix/IFixSink.h"
#include "nmea/CReceiveCounters.h"
#include "nmea/CSentencePipeline.h"
#include "nmea/ISentenceSink.h"
#include "receivers/CReceiverIdentifier.h"
#include "receivers/CSpeedSearch.h"
#include "receivers/CUbloxOutput.h"
#include "receivers/ReceiverFamily.h"
#include "receivers/SentCommand.h"
#include "serial/CGpsPort.h"
#include "serial/IPortOwner.h"
#include "serial/ISerialLayer.h"
#include "session/CReceiveLink.h"
#include "session/CReceiverLog.h"
#include "session/IReceiverSessionEvents.h"
#include "session/SessionState.h"
#include "ttff/CTtffCampaign.h"

// One receiver: its port (opened through CGpsPort as the window opens it),
// the sentence pipeline over its bytes, the identification of its family and
// the search of its speed, the family in effect, the reopen when its device
// comes back, the counters of what it sent, its latest fix and a TTFF
// campaign. What happens is told through IReceiverSessionEvents; nothing here
// reads the outside world but the port and, when a path is given, whether the
// device is there.
//
// After Open the session finds what it needs, as the window does: with the
// speed left to it, the speed (CSpeedSearch's order, kTryMs each, until a
// sentence or UBX frame with a good checksum arrives; it gives up after one
// round); with
// the family left to it, the family (asked with every family's identify
// query and taken from what the receiver sends; SiRF when nothing tells
// within kIdentifySeconds). It is then Ready. Every reset and query is the
// family's in effect at that moment: the chosen one, or the latest detected.
// A u-blox receiver that has not said its version is asked for it once an
// open (MON-VER), as soon as its family and speed are known.
//
// A receiver in UBX: the first good frame turns the port's XON/XOFF off until
// it is closed (see CReceiveLink), so DC1 and DC3 inside frames arrive.
//
// A run's RMC count follows the window title's rule: counted by the sentence
// pipeline from kCountRestartSeconds after the reset (the window's 500 ms)
// up to and including the first RMC that reports a fix.
//
// An owner that opens the port it picks itself (the window: a port chosen in
// its list at each OPEN) makes the session with its own IPortOwner, which the
// reader thread tells of bytes received; it then takes them with
// TakeReceived. The session's records, lines and counts reach it as events.
// It opens through OpenPort and times what the session cannot wait for
// without a Poll: each speed of the search (SpeedTimeUp, round after round,
// never given up) and the count's restart after a reset (OnResetSent, then
// RestartCount), and has the device watched (WatchDevice). Its family
// choice may change at any time (SetFamilyChoice), and a campaign asks the
// receiver for its family first while it is neither chosen nor detected.
//
// The device is watched (WatchDevice; Poll does it) when a path or a locator
// is given, and always for an owner that opens the port: it is gone when its
// path leads nowhere, when the port hung up, or when another device is at
// the path than the one opened (replaced between two looks). Gone, the
// campaign's open run fails at once, or with DeviceWatch::runWaits only when
// it is still away at the run's timeout; when the path is there again the
// port is opened anew at the same speed, a marker line "# 12:00:05.120
// reopened COM3 (/dev/ttyUSB1)" is shown, and the campaign goes on. A search
// of the speed or an identification under way waits while the device is
// away and starts its step again when it is back. A locator, when given,
// says where the device is now (a receiver known by its by-id name may come
// back under another path).
//
// A log, when started, gets every line shown (received or marker) as it is
// shown: the lines of one poll in one write.
class CPortTable;

class CReceiverSession : public ITtffResetSender,
                         private ISentenceSink,
                         private IPortOwner,
                         private IFixSink {
public:
    static constexpr double kIdentifySeconds = 2.0;
    static constexpr double kCountRestartSeconds = 0.5;

    struct Receiver {
        std::optional<ReceiverFamily> family;  // none: detect it
        int baud = 9600;                       // 0: search for it
    };

    // The local time of day of a marker line: hour, minute, second, millisecond.
    struct TimeOfDay {
        int hour = 0;
        int minute = 0;
        int second = 0;
        int millisecond = 0;
    };
    using LocalClock = std::function<TimeOfDay()>;
    static TimeOfDay LocalNow();

    // What the receiver has sent since the port was opened: every line,
    // UBX frames (as their marker lines) included; those whose checksum
    // failed, bad frames included; the good frames among the lines.
    struct Counters {
        long lines = 0;
        long checksumFailures = 0;
        long frames = 0;
        double lastLineAt = -1.0;  // monotonic seconds; -1: none yet
    };

    // path: the device, watched for going away; empty: not watched.
    // comName: the name the serial layer knows the device by ("COM1").
    CReceiverSession(std::string path, std::u16string comName, Receiver receiver,
                     ISerialLayer& layer, CTtffMeter::Clock clock, CTtffMeter::WallClock wall);
    // For an owner told of received bytes through `notify` (from the reader
    // thread), which opens and closes the port through Port().
    CReceiverSession(ISerialLayer& layer, IPortOwner& notify, CTtffMeter::Clock clock,
                     CTtffMeter::WallClock wall);
    ~CReceiverSession() override;
    CReceiverSession(const CReceiverSession&) = delete;
    CReceiverSession& operator=(const CReceiverSession&) = delete;

    // Where the events go; nullptr: nowhere. Must outlive the session's use.
    void SetEvents(IReceiverSessionEvents* events) { m_events = events; }
    void SetLocalClock(LocalClock clock) { m_localClock = std::move(clock); }
    // Where the device is now; empty: not there. Replaces the path given.
    void SetLocator(std::function<std::string()> locator) { m_locator = std::move(locator); }

    // What the device going away does.
    struct DeviceWatch {
        // The port is opened again when the device is back.
        bool reopen = true;
        // The open run goes on while the device is away and fails only when
        // it is still away at the run's timeout (kGoneAtTimeout); otherwise
        // it fails at once with goneReason ("device gone: PATH" when empty).
        bool runWaits = false;
        std::string goneReason;
    };
    static constexpr const char* kGoneAtTimeout = "device gone and not back within the timeout";
    void SetDeviceWatch(DeviceWatch watch) { m_watch = std::move(watch); }
    // Looks at the device: gone, or back (then opened again); what was
    // received before it went is taken first. Poll does this; an owner that
    // opens the port calls it when it looks (its clock, a device event).
    void WatchDevice();
    // The device went away and the port is not open on it again yet.
    bool DeviceGone() const { return m_bDeviceGone; }
    // The campaign's clock: a run whose device is away past its timeout
    // fails (with runWaits), then the campaign's own steps. Poll does this
    // once ready.
    void TickCampaign();

    // Starts a log in `folder` (which exists), named after the local clock's
    // time, its first line the receiver as known now; false with the reason.
    bool StartLog(const std::string& folder, std::string& error);
    void StopLog();
    const CReceiverLog& Log() const { return m_log; }

    // Opens the port and starts preparing; false with the reason when the
    // port cannot be opened. With a log folder, the log starts as the port
    // opens, before anything is sent (false when it cannot be made).
    bool Open(std::string& error, const std::string& logFolder = {});
    // Takes what was received, watches the device, prepares and ticks the
    // campaign.
    void Poll();
    // Ends the campaign (the open run recorded as stopped; preparing gives up
    // with `why`) and closes the port, its settings restored.
    void Close(const std::string& why);

    SessionState State() const;
    // Searching the speed or identifying, the device there or not.
    bool Preparing() const { return m_phase == Phase::Speed || m_phase == Phase::Identifying; }
    // "searching the speed: 38400 baud", "identifying the receiver"; empty
    // once ready.
    std::string PreparingText() const;
    // Why the session gave up: "no valid sentences at any speed", or the
    // reason given to Close while preparing.
    const std::string& GiveUpReason() const { return m_giveUpReason; }
    // "MediaTek (detected), 38400 baud AXN_2.10_3.0" or "SiRF assumed: not
    // identified, 9600 baud": how the family in effect was found.
    std::string FamilyNote() const;
    // What is tested, for the runs' records and the summary; the program's
    // name and version, and the COM name when it means something to the
    // user, are the owner's to give.
    ReceiverDescription DescribeReceiver() const override;
    void SetProgram(std::string program) { m_program = std::move(program); }
    // For an owner that opens the port: the table its COM names are in,
    // which gives the records the device path and by-id name of the port
    // opened last; nullptr: none. While the port is not open, the speed
    // described is 0. Must outlive the session's use.
    void SetPortTable(const CPortTable* table) { m_table = table; }
    void SetShownComName(std::string comName) { m_shownComName = std::move(comName); }

    ReceiverFamily FamilyInEffect() const;
    std::optional<ReceiverFamily> DetectedFamily() const { return m_identifier.Detected(); }
    const CReceiverIdentifier& Identifier() const { return m_identifier; }
    CReceiverIdentifier& Identifier() { return m_identifier; }
    int Baud() const { return m_nBaud; }
    bool IsOpen() const { return m_bOpen; }

    const std::string& Path() const { return m_path; }
    const std::u16string& ComName() const { return m_comName; }
    const GnssSky& Sky() const { return m_pipeline.Sky(); }
    // The latest navigation epoch's fix (an empty record before the first).
    const FixRecord& Fix() const { return m_fix; }
    const Counters& GetCounters() const { return m_counters; }
    // What the status line says: good sentences and frames and their rates,
    // failures, lost bytes, since the port opened or, when the speed was
    // searched, since the line that found it.
    const CReceiveCounters& Received() const { return m_link.Counters(); }
    // Whether the port runs with XON/XOFF (off from the first good frame).
    bool XonXoff() const { return m_port.XonXoff(); }
    // Received() starts again now (and tells it).
    void RestartReceiveCounters();
    // The port and the pipeline over its bytes, for an owner that opens the
    // port itself.
    CGpsPort& Port() { return m_port; }
    const CGpsPort& Port() const { return m_port; }
    CSentencePipeline& Pipeline() { return m_pipeline; }
    const CSentencePipeline& Pipeline() const { return m_pipeline; }
    // Runs what the port has received through the pipeline, the family
    // identified from the bytes as they pass.
    void TakeReceived();
    // Forgets the fixes so far: the next epoch starts anew.
    void ClearFix();

    // For an owner that opens the port itself. Opens `comName` at `baud`, or
    // with baud 0 at the first speed of the search, which the owner times:
    // SpeedTimeUp each CSpeedSearch::kTryMs, round after round, until a
    // sentence or UBX frame with a good checksum comes (the state goes from
    // Speed to Ready, the receive counters start again). The counters, the
    // fix and the identification start anew. With the family not chosen, the
    // receiver is asked in every family's way at the first such sentence at
    // a known speed, unless it has told its family by then.
    bool OpenPort(const std::u16string& comName, int baud);
    // The owner closed the port: nothing more to search or ask.
    void PortClosed();
    // The speed's time is up: the next speed, true while still searching.
    bool SpeedTimeUp();
    // The open port follows the speed chosen at once; 0 searches anew.
    void ChooseSpeed(int baud);
    bool SearchingSpeed() const { return m_speedSearch.Searching(); }
    bool SpeedSearchFoundNothing() const { return m_speedSearch.RoundDone(); }
    // The family chosen by the owner; none: detect it.
    void SetFamilyChoice(std::optional<ReceiverFamily> family) { m_receiver.family = family; }
    std::optional<ReceiverFamily> FamilyChoice() const { return m_receiver.family; }
    bool FamilyChosenOrDetected() const { return m_receiver.family || m_identifier.Detected(); }
    // Asks the receiver in every family's way.
    void SendIdentifyQueries();
    // The RMC count towards the first fix since it last restarted: one more,
    // or none again (the fixed flag cleared, the campaign's run count too).
    int Count() const { return m_nCount; }
    void AdvanceCount();
    void RestartCount();
    // ITtffResetSender: for an owner that opens the port itself, the family
    // is known when chosen or detected, and a campaign asks for it first.
    bool FamilyKnown() const override;
    void SendIdentify() override;
    std::uint64_t LostBytes() const { return m_port.LostBytes(); }
    const CTtffCampaign& Campaign() const { return m_campaign; }
    CTtffCampaign& Campaign() { return m_campaign; }

    // Written to by the reader thread when bytes arrive: poll it to wake up.
    int WakeFd() const { return m_wakeFd; }

    // Sets the Output of a u-blox receiver (NMEA, UBX or both): its commands
    // go out for the receiver's protocol version (MON-VER asked first when
    // it is not known; without an answer in time the receiver is taken for
    // an older one), and their answers are awaited. The owner times each
    // wait (told OnOutputAwaited, it calls OutputTimeUp kOutputAnswerMs
    // later) and is told how it ended (OnOutputOutcome).
    static constexpr int kOutputAnswerMs = 3000;
    void SetUbloxOutput(CUbloxOutput::Output output);
    void OutputTimeUp();
    // Nothing awaited any more (the owner's end).
    void ForgetOutput();
    CUbloxOutput::Output OutputChosen() const { return m_outputChosen; }

    // Writes a command; when all of it was written, shows its marker line.
    bool SendCommand(const SentCommand& command);
    // ITtffResetSender: the reset of the family in effect, through SendCommand.
    std::optional<SentCommand> SendReset(ResetKind kind) override;

private:
    void XonXoffForTheFamily();
    enum class Phase { Closed, Speed, Identifying, Ready, GaveUp };

    CReceiverSession(std::string path, std::u16string comName, Receiver receiver,
                     ISerialLayer& layer, IPortOwner* notify, CTtffMeter::Clock clock,
                     CTtffMeter::WallClock wall);

    // ISentenceSink: the lines, the sky; the GPS records go on for pages
    // (the Signal page's and the Satellite page's calls come in pairs).
    void SignalUpdateGsa(const GsaInfo& gsa) override;
    void SignalUpdateGsv(const GsvInfo& gsv) override;
    void SatelliteUpdateGsa(const GsaInfo&) override {}
    void SatelliteUpdateGsv(const GsvInfo&) override {}
    void SatelliteUpdateRmc(const RmcInfo& rmc) override;
    void AdvanceTtff() override { AdvanceCount(); }
    void UpdateSky(const GnssSky& sky) override;
    void UpdateUbx(const CUbxDecoder& ubx, unsigned change) override;
    void AppendLine(std::string_view line) override;
    void AppendText(const std::u16string& line) override;
    void ShowMessage(const std::u16string& text) override;
    // The message held for the line just shown, now that the line is shown
    // and logged.
    void TellHeldMessage();
    void LineShown(const std::u16string& line);
    void OwnersLineShown(const std::u16string& line, bool ok);
    // IPortOwner, from the reader thread.
    void PostNotify(unsigned nMsg) override;
    void PostReaderError(const std::u16string& text) override;
    // IFixSink.
    void OnFix(const FixRecord& fix) override;

    std::string DevicePath() const;
    bool DeviceThere() const;
    bool Watched() const { return m_bOwnerOpens || !m_path.empty() || m_locator; }
    // The file at a path (after links): device and inode, zero when none.
    static std::pair<std::uint64_t, std::uint64_t> NodeAt(const std::string& path);
    void DeviceWent(bool tell);
    void ReopenWhenBack();
    static std::string ByIdAt(const std::string& path);
    // Whether the device back at `path` is known to be the one opened (by its
    // by-id name); it is the one opened from now on.
    bool SameReceiverBack(const std::string& path);
    // A line shown: into the log when one is kept, then to the owner (a
    // marker line of the session's own as such).
    void Show(const std::u16string& line, bool marker = false);
    void WritePendingLog();
    void ShowReopened(const std::string& devicePath);
    void Drain();
    void Prepare(double now);
    void SpeedFound();
    void AskUbloxVersion();
    void RestartPreparing();
    void BecomeReady();
    void GiveUp(const std::string& why);
    bool WriteBytes(const std::vector<std::uint8_t>& bytes);
    void Changed();
    std::optional<double> UbloxProtocolVersion() const;
    void SendOutputCommands(std::optional<double> protocolVersion);
    void OutputAnswered(const CUbxDecoder& ubx, unsigned change);
    void OutputAwaited();
    void OutputOutcome(const char* outcome);

    std::string m_path;
    std::u16string m_comName;
    Receiver m_receiver;
    int m_nBaud;
    int m_wakeFd = -1;
    CTtffMeter::Clock m_clock;
    LocalClock m_localClock = LocalNow;
    std::function<std::string()> m_locator;
    const CPortTable* m_table = nullptr;
    ISerialLayer& m_layer;
    DeviceWatch m_watch;
    bool m_bDeviceGone = false;
    std::pair<std::uint64_t, std::uint64_t> m_openNode;  // the device opened; zero: unknown
    std::string m_openById;  // its by-id name, "" when it has none
    CReceiverLog m_log;
    std::string m_pendingLog;  // the lines of the poll under way
    bool m_bDraining = false;
    std::optional<std::u16string> m_heldMessage;  // a decoder's, until its line is shown
    bool m_bMessageOpen = false;                   // the owner is showing one
    bool m_bLogFamilyPending = false;  // the log's header said "family not known yet"
    IReceiverSessionEvents* m_events = nullptr;
    CGpsPort m_port;
    CSentencePipeline m_pipeline{*this};
    CTtffCampaign m_campaign;
    CReceiverIdentifier m_identifier;
    CSpeedSearch m_speedSearch;
    CFixStream m_fixStream{*this};
    FixRecord m_fix;
    bool m_bFixSeen = false;       // m_fix is a record handed on, not a cleared one
    bool m_bOtherLeftOut = false;  // the other protocol's copy of m_fix's epoch was left out
    Counters m_counters;
    CReceiveLink m_link;
    Phase m_phase = Phase::Closed;
    SessionState m_shownState = SessionState::Closed;
    double m_phaseSince = 0.0;
    std::size_t m_nSpeedsTried = 0;
    bool m_bValidSentence = false;  // a good sentence or frame since the last speed change
    std::string m_giveUpReason;
    bool m_bOpen = false;
    bool m_bOwnerOpens = false;     // the second constructor's owner
    bool m_bIdentifyAtOpen = false;  // its queries wait for a sentence at a known speed
    bool m_bAskVersion = false;      // a u-blox receiver's MON-VER, asked once an OPEN
    std::string m_program;
    std::string m_shownComName;
    std::string m_host;
    std::string m_byId;
    // The Output commands sent and not yet answered, and what was chosen.
    std::vector<std::vector<std::uint8_t>> m_outputPending;
    bool m_bOutputRefused = false;
    bool m_bOutputAwaitsVersion = false;  // MON-VER asked first
    CUbloxOutput::Output m_outputChosen = CUbloxOutput::Output::Nmea;
    int m_nCount = 0;              // the pipeline's RMC count since its restart
    double m_countRestartAt = -1;  // when it restarts next; negative: not pending
};
