#pragma once

#include "config/Config.h"
#include "config/ConfigFolders.h"
#include "library/Data_iTunesLibrary.h"
#include "library/Data_iTunesLibrary_DefaultLocation.h"
#include "server/Agent_iTunesZaqPoster.h"
#include "server/ServerReplyBounds.h"
#include "shell/ExternalMusicDrive.h"
#include "shell/ShellPrompts.h"
#include "shell/XmlStatus.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QTimer;
class TAgent_HttpToText;
class TAgent_iTunesXmlParser;
class TCliTool_ApplicationUpdate;
class TCliTool_DiscoverZAQ;
class TDOC_ApplicationConfig;
class TDOX_DiscoveredZAQ;
class TqelAutostart;
class TZAQ;

// What the controller takes from its surroundings, so tests can give their own.
struct TShellEnvironment
{
    TConfigFolders Folders;
    // The running program; its identity file is this path with ".xml".
    QString Executable_FQFilename;
    TMusicFolderLookup MusicFolder;
    // Local date and time.
    std::function<QDateTime()> Now;
    QLocale Locale;
    // False: nothing ticks by itself; tests call the tick handlers.
    bool RunTimers = true;
    // Makes the discovery client, owned by the controller.
    std::function<TCliTool_DiscoverZAQ*(QObject* AOwner)> MakeDiscovery;
    // Sends one discovery broadcast.
    std::function<void(TCliTool_DiscoverZAQ& AClient)> Broadcast;
    // The parser's pause after a read.
    int ParserPauseMs = 1000;
    // How long servers may think about the drive, rescan and dismount requests.
    TServerReplyBounds ReplyBounds;
    // When set, the library file to watch instead of the one the settings name
    // (the headless front end's --library); the settings stay as they are.
    QString LibraryFQFilename;

    // The running system's folders, clock, locale and network.
    static TShellEnvironment FromSystem();
};

// What the library status group shows.
struct TXmlStatusView
{
    TXmlStatus State = xsNone;
    TXmlStatusColors Colors;
    QString Location; // the watched file, empty when none
    QString StatusLine;
    QString CheckLine;
};

// One row of the server list, in list order.
struct TZAQRow
{
    QString IPAddress;
    QString SwSerialNo;
    QString HwSerialNo;
    QString Model; // the model's name from the model table
    QString SwVersion;
    QString Status;
    bool Posting = false;
    bool Success = false; // of the last post that reported
    bool DriveOK = false;
    // Of the post in flight (zero when none runs).
    TPosterProgress Progress;
};

// Which server actions are enabled for the selected row.
struct TZAQActions
{
    bool Configure = false;
    bool Dismount = false;
    bool ReSend = false;
    bool ReSendAll = false;
    bool RescanLMS = false;
};

// How a request to close the window came out.
enum class TCloseAnswer : std::uint8_t {
    Close,    // exit the application
    Minimize, // hide, keep monitoring and posting
    Stay,     // nothing changes
};

// How "Update..." came out.
enum class TUpdateAction : std::uint8_t {
    None,             // nothing to do
    InstallerStarted, // close without the closing question
    SaveArchive,      // ask where to save (SuggestedUpdateFilename), then SaveUpdate
};

// The application controller: watches the iTunes library file, keeps one entry
// per discovered server and posts every new library to all of them, and runs
// start-up and shutdown. The window is a view over it: it reads the state as
// values, redraws on the signals, and answers questions through TShellPrompts.
// Everything runs on the main thread.
class TShellController : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTimerInterval_ms = 1000;
    static constexpr int kProgressInterval_ms = 250;
    // The notification-area tip.
    static QString TrayTip();
    // The hint line under the server list.
    static QString ListHint();

    // APrompts is not owned and must outlive the controller.
    TShellController(TShellEnvironment AEnvironment, TShellPrompts* APrompts, QObject* AOwner = nullptr);
    // Shutdown: frees the library and the entries, detaches running agents.
    ~TShellController() override;

    // The start-up sequence up to the first broadcast; the location questions
    // come up from here, before the window is first shown.
    void Start();
    // The first showing of the window: true when it is to hide at once.
    bool FirstShow();
    // The closing question; Close also when no question is due.
    TCloseAnswer CloseQuery();
    // An installer has started: close without asking.
    bool VerifyClose() const { return FVerifyClose; }

    // --- state for the view -------------------------------------------------
    QString Caption() const;
    const TDOX_Configuration& Config() const { return *FConfig; }
    const TDOC_ApplicationConfig& AppConfig() const { return *FAppConfig; }
    TqelAutostart& Autostart() const { return *FTool_Autostart; }
    TCliTool_DiscoverZAQ& Discovery() const { return *FCliToolD; }
    TXmlStatusView XmlStatus() const;
    const QString& XmlFQFilename() const { return FXmlFQFilename; }
    std::int32_t XmlFileAge() const { return FXmlFileAge; }
    std::shared_ptr<const TDOC_iTunesLibrary> XmlLibrary() const;
    bool XmlReading() const { return FXmlParser != nullptr; }
    // The longest hand-over of a new library so far: taking it from the parser
    // and starting the posts, on the main thread.
    std::int64_t LongestHandOverNs() const { return FLongestHandOverNs; }
    std::int32_t SecondsTillCheck() const { return FXml_SecondsTillCheck; }
    int ZAQCount() const;
    std::vector<TZAQRow> ZAQRows() const;
    // ASelectedRow -1 (or out of range) when nothing is selected.
    TZAQActions ZAQActionsEnabled(int ASelectedRow) const;
    // The address of the entry at that row; empty without one.
    QString GetSelectedIPAddress(int ASelectedRow) const;
    const TServerReplyBounds& ReplyBounds() const { return FEnv.ReplyBounds; }
    // One line for the tray tooltip under the tip: the library state and the posts.
    QString Summary() const;
    bool UpdateAvailable() const;
    QString SuggestedUpdateFilename() const;

    // --- actions ------------------------------------------------------------
    // The settings dialog through the prompts; true when confirmed.
    bool ShowSettingsDialog();
    // Watches this file from now on (blanks and control characters trimmed)
    // and reads it at once; the start-up flow calls it with what it found.
    void SetXmlFQFilename(const QString& AValue);
    void RecheckNow();
    void ReparseNow();
    // Posts again to the entries at that address; to every entry.
    void ReSend(const QString& AIPAddress);
    void ReSendAll();
    // The drive wizard for a server, then a post to it when it finished with OK.
    void ConfigureExternalDrive(const QString& AIPAddress);
    // Adds an entry unless the address is listed, and posts to it; true when added.
    bool AddZAQ(const TDOX_DiscoveredZAQ* AData);
    // Asks the server at that address for its "/discover" document and adds it,
    // for networks that drop broadcasts. False, after telling the user, when
    // the text is no IPv4 address; nothing answering there is told later.
    bool AddZAQByAddress(const QString& AText);
    // Asks the server to dismount its music drive; a new request detaches the
    // older one. On success the server is posted to again.
    void DismountExternalDrive(const QString& AIPAddress);
    void StopDismountAgent();
    // Asks the server to rescan its music store; a new request detaches the
    // older one. The outcome comes as a Notice.
    void RequestRescanLMS(const QString& AIPAddress, bool AFull);
    void StopRescanLMSAgent();
    TUpdateAction PerformUpdate();
    // Saves the archive; tells the user when that failed.
    bool SaveUpdate(const QString& AFQFilename);

    // --- the timers (tests drive them) --------------------------------------
    void TimerMonitorXMLTimer();
    void TimerScanForZAQTimer();
    // Polls the running posts' progress.
    void ProgressTimer();

Q_SIGNALS:
    // State, colours, status line or location changed.
    void XmlStatusChanged();
    // The check line changed (every monitor tick).
    void CheckLineChanged(const QString& AText);
    // An entry was added or an entry's status changed: redraw the rows.
    void ZAQListChanged();
    // Progress of running posts moved on.
    void ZAQProgressChanged();
    // A post reported back for the entry at that row.
    void ZAQFinished(int ARow);
    void SummaryChanged(const QString& AText);
    // A finished update check; UpdateAvailable tells whether to show the button.
    void UpdateAvailableChanged(bool AAvailable);
    void CaptionChanged(const QString& ACaption);
    // A short line for the user about a request that ended (a rescan asked for
    // or refused).
    void Notice(const QString& AText);

private:
    QString GetXmlLocation() const;
    bool LocateXml();
    void StartXmlParser();
    void StopXmlParser();
    void XmlParserTerminated(TAgent_iTunesXmlParser& ASender);
    void SetXmlStatus(TXmlStatus AStatus, const QString& AErrorMsg = QString());
    void WriteCheckLine();
    void LoadConfig();
    bool SaveConfig();
    void PostToAll();
    void PostTo(TZAQ& AEntry);
    void CliToolDDiscovered();
    void ZAQStatusChanged(TZAQ* ASender);
    void ZAQFinishedHandler(TZAQ* ASender);
    void ClearZAQList();
    void DismountAgentTerminated(TAgent_ExternalMusicDrive& ASender);
    void RescanLMSAgentTerminated(TAgent_HttpToText& ASender);
    void AskConfigureDrive(const QString& AIPAddress);
    void DiscoveryBusyChange(bool AIsBusy);
    void EmitSummary();
    QDateTime Now() const;
    TDateTime NowDTS() const;

    TShellEnvironment FEnv;
    TShellPrompts* FPrompts;

    mutable std::recursive_mutex FCS;
    std::unique_ptr<TDOX_Configuration> FConfig;
    bool FFirstTime = true;
    bool FVerifyClose = true;
    TqelAutostart* FTool_Autostart = nullptr;
    std::unique_ptr<TDOC_ApplicationConfig> FAppConfig;
    TCliTool_ApplicationUpdate* FAppUpdate = nullptr;
    TCliTool_DiscoverZAQ* FCliToolD = nullptr;

    QString FXmlFQFilename;
    std::int32_t FXmlFileAge = 0;
    std::shared_ptr<const TDOC_iTunesLibrary> FXmlLibrary;
    // The document of FXmlLibrary while a post of it runs; built by the first
    // post that needs it.
    std::weak_ptr<const TSharedLibraryDocument> FXmlDocument;
    TAgent_iTunesXmlParser* FXmlParser = nullptr;
    std::int32_t FXml_SecondsTillCheck = 0;
    TDateTime FXml_LastCheckDTS = 0;
    // The file's age when the running read started, and when a read that
    // failed started (0 once a read has succeeded).
    std::int32_t FXml_ReadStartAge = 0;
    std::int32_t FXml_FailedAge = 0;

    std::int64_t FLongestHandOverNs = 0;

    TXmlStatus FXmlStatus = xsNone;
    QString FXmlLocationLine;
    QString FXmlStatusLine;
    QString FCheckLine;

    std::vector<std::unique_ptr<TZAQ>> FZAQ;
    TAgent_ExternalMusicDrive* FDismountAgent = nullptr;
    TAgent_HttpToText* FRescanLMSAgent = nullptr;
    // Servers whose drive question is queued or open, or whose wizard runs:
    // further posts ending without a drive ask nothing more meanwhile.
    QSet<QString> FDriveQuestions;
    // The address being added by "/discover" fetch, empty when none.
    QString FAddByAddress;

    QTimer* FTimerMonitorXML = nullptr;
    QTimer* FTimerScanForZAQ = nullptr;
    QTimer* FTimerProgress = nullptr;
};
