/*
 * Runs the desktop shell: it finds and reads the music library XML, keeps a list of discovered
 * servers, posts the read library to each, and turns server and update events into signals and
 * prompts for the view. The constructor wires the discovery client, the update checker and three
 * timers; Start then loads settings, locates the library and broadcasts. A parser agent hands a
 * read library to XmlParserTerminated, which shares it and posts it to every entry through PostTo,
 * reusing one document per library. FCS guards the entry list, the library pointer and the
 * settings, and is taken again on the same thread, as PostToAll is called with it held. Any prompt
 * may outlive this object, so code after one checks a QPointer before touching members.
 */
#include "shell/ShellController.h"

#include "config/Data_ApplicationConfig.h"
#include "config/Util_Application_Autostart.h"
#include "core/FileAge.h"
#include "dataobject/Zyph_XML_DataObject_Base.h"
#include "discovery/CliTool_DiscoverZAQ.h"
#include "discovery/Zyph_Network_Calculator.h"
#include "library/Agent_iTunesXmlParser.h"
#include "server/Constants.h"
#include "shell/SharedLibrary.h"
#include "shell/ShellTexts.h"
#include "shell/ZAQ.h"
#include "update/CliTool_FetchAppUpdate.h"
#include "update/Zyph_Application_Version.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace {

const QString kTrayTip = QStringLiteral("dOredi Dorodi");
const QString kDefaultCaption = QStringLiteral("Arvelle for Corvana");

const QString kLocateAutodiscover = QStringLiteral("I could not find the iTunes Music Library (XML) at it's usual location.\r\n\r\n"
                                                   "Would you like to specify the correct location now?");
const QString kStillMissing = QStringLiteral("I still can not find the iTunes Music Library (XML).\r\n\r\n"
                                             "Please verify iTunes is installed correctly and try again.");
const QString kSaveConfigFailed = QStringLiteral("Unable to save configuration");
const QString kCloseQuery = QStringLiteral("Closing this application will stop iTunes monitoring and updating.\r\n\r\n"
                                           "Choose \"No\" to minimize and continue monitoring iTunes.\r\n"
                                           "Choose \"Yes\" to exit and stop monitoring iTunes.\r\n\r\n"
                                           "Close Now?");
const QString kConfigureDrive = QStringLiteral("Your device must be configured...\r\nConfigure now?");
const QString kSaveUpdateFailed = QStringLiteral("Unable to save update archive.\r\nPlease download manually.");

QString LocateSpecified(const QString& ALocation)
{
    return QStringLiteral("I could not find the iTunes Music Library (XML) at the location specified \r\n(") + ALocation
        + QStringLiteral(").") + QStringLiteral("\r\n") + QStringLiteral("\r\n")
        + QStringLiteral("Would you like to specify the correct location now?");
}

// Empty paths and existing directories both count as missing, so only an actual file is handed to
// the parser.
bool FileExists(const QString& APath)
{
    return !APath.isEmpty() && QFileInfo(APath).isFile();
}

} // namespace

// The production environment: the real clock, the system locale and music folder, a discovery
// client with its default arguments, and a broadcast on each call.
TShellEnvironment TShellEnvironment::FromSystem()
{
    TShellEnvironment env;
    env.Folders = TConfigFolders::FromSystem();
    env.Executable_FQFilename = QCoreApplication::applicationFilePath();
    env.MusicFolder = SystemMusicFolder;
    env.Now = [] { return QDateTime::currentDateTime(); };
    env.Locale = QLocale::system();
    env.MakeDiscovery = [](QObject* AOwner) { return new TCliTool_DiscoverZAQ(AOwner); };
    env.Broadcast = [](TCliTool_DiscoverZAQ& AClient) { AClient.BroadcastForZAQ(); };
    return env;
}

QString TShellController::TrayTip()
{
    return kTrayTip;
}

QString TShellController::ListHint()
{
    return QStringLiteral("Please right-click on the list above for options.");
}

TShellController::TShellController(TShellEnvironment AEnvironment, TShellPrompts* APrompts, QObject* AOwner)
    : QObject(AOwner)
    , FEnv(std::move(AEnvironment))
    , FPrompts(APrompts)
{
    // Now is called from NowDTS and by every entry, and MakeDiscovery is called below, so neither
    // may stay empty.
    if (!FEnv.Now)
        FEnv.Now = [] { return QDateTime::currentDateTime(); };
    // Without a given client, one that listens on the wildcard address only;
    // without a given broadcast, none is sent.
    if (!FEnv.MakeDiscovery)
        FEnv.MakeDiscovery = [](QObject* AOwner) { return new TCliTool_DiscoverZAQ(AOwner, {}); };

    FConfig = std::make_unique<TDOX_Configuration>();
    FFirstTime = true;
    FVerifyClose = true;

    FAppConfig = std::make_unique<TDOC_ApplicationConfig>();
    // The settings file beside the executable supplies the caption and the update URL used below.
    FAppConfig->LoadBesideExecutable(FEnv.Executable_FQFilename);

    FTool_Autostart = new TqelAutostart(this, kTrayTip, FEnv.Executable_FQFilename);
    FTool_Autostart->SetPerUser(true);
    FTool_Autostart->SetFolders(FEnv.Folders);

    FCliToolD = FEnv.MakeDiscovery(this);
    FCliToolD->SetOnDiscovered([this](QObject*) { CliToolDDiscovered(); });
    FCliToolD->SetOnBusyChange([this](QObject*, bool AIsBusy) { DiscoveryBusyChange(AIsBusy); });

    QString version;
    try {
        version = TqelUtil_ApplicationVersion::Version_AsString();
    } catch (const TApplicationVersionError&) {
        // No version: the checker then never offers an update.
    }
    FAppUpdate = new TCliTool_ApplicationUpdate(this, version);
    FAppUpdate->SetOnUpdateAvailable([this](TCliTool_ApplicationUpdate* ASender) {
        // Reports from a checker other than the current one are ignored.
        if (ASender == FAppUpdate)
            Q_EMIT UpdateAvailableChanged(FAppUpdate->UpdateAvailable());
    });
    FAppUpdate->CheckForUpdate(FAppConfig->UpdateUrl());

    FXmlFQFilename.clear();
    FXmlFileAge = 0;
    FXmlLibrary.reset();
    SetXmlStatus(xsNone);
    FXml_SecondsTillCheck = 0;
    FXml_LastCheckDTS = 0;
    FCheckLine = TShellTexts::XmlCheckLine_Initial();

    // The timers are created stopped; Start runs them only when the environment sets RunTimers, so
    // without it nothing here ticks on its own.
    FTimerMonitorXML = new QTimer(this);
    FTimerMonitorXML->setInterval(kTimerInterval_ms);
    connect(FTimerMonitorXML, &QTimer::timeout, this, &TShellController::TimerMonitorXMLTimer);
    FTimerScanForZAQ = new QTimer(this);
    FTimerScanForZAQ->setInterval(kTimerInterval_ms);
    connect(FTimerScanForZAQ, &QTimer::timeout, this, &TShellController::TimerScanForZAQTimer);
    FTimerProgress = new QTimer(this);
    FTimerProgress->setInterval(kProgressInterval_ms);
    connect(FTimerProgress, &QTimer::timeout, this, &TShellController::ProgressTimer);
}

TShellController::~TShellController()
{
    // Timers and callbacks are cut first, so no tick or report reaches a controller that is being
    // torn down; the agents are abandoned next.
    FTimerMonitorXML->stop();
    FTimerScanForZAQ->stop();
    FTimerProgress->stop();
    FCliToolD->SetOnDiscovered(nullptr);
    FCliToolD->SetOnBusyChange(nullptr);
    FAppUpdate->SetOnUpdateAvailable(nullptr);
    StopDismountAgent();
    StopRescanLMSAgent();
    {
        // ClearZAQList takes FCS again on this thread while it is held here.
        std::lock_guard lock(FCS);
        FXmlLibrary.reset();
        ClearZAQList();
    }
    StopXmlParser();
    // The components are freed with this object; their agents are detached.
}

void TShellController::Start()
{
    Q_EMIT CaptionChanged(Caption());
    if (FEnv.RunTimers) {
        // They tick while the location questions below are open.
        FTimerMonitorXML->start();
        FTimerScanForZAQ->start();
        FTimerProgress->start();
    }
    LoadConfig();
    // LocateXml can open prompts and the settings dialog, during which this controller may be
    // destroyed; the broadcast runs only if it survived.
    QPointer<TShellController> self(this);
    LocateXml();
    if (!self)
        return;
    if (FEnv.Broadcast)
        FEnv.Broadcast(*FCliToolD);
}

bool TShellController::FirstShow()
{
    // Only the first call can return true, and then only when the settings ask to start minimized;
    // every later call returns false.
    if (!FFirstTime)
        return false;
    FFirstTime = false;
    return FConfig->StartMinimized();
}

TCloseAnswer TShellController::CloseQuery()
{
    // FVerifyClose is cleared once the update installer has started, so that exit is never
    // questioned.
    if (!FVerifyClose)
        return TCloseAnswer::Close;
    const TPromptAnswer answer
        = FPrompts->Ask({TPromptId::CloseQuery, TPromptKind::Confirmation, TPromptButtons::YesNoCancel, kCloseQuery, {}});
    // Yes closes, No minimizes, and Cancel or any other answer keeps the window open.
    switch (answer) {
    case TPromptAnswer::Yes: return TCloseAnswer::Close;
    case TPromptAnswer::No: return TCloseAnswer::Minimize;
    default: return TCloseAnswer::Stay;
    }
}

// --- state for the view ------------------------------------------------------

QString TShellController::Caption() const
{
    return FAppConfig ? FAppConfig->ApplicationName() : kDefaultCaption;
}

TXmlStatusView TShellController::XmlStatus() const
{
    TXmlStatusView view;
    view.State = FXmlStatus;
    view.Colors = TXmlStatusHelper::Colors(FXmlStatus);
    view.Location = FXmlLocationLine;
    view.StatusLine = FXmlStatusLine;
    view.CheckLine = FCheckLine;
    return view;
}

std::shared_ptr<const TDOC_iTunesLibrary> TShellController::XmlLibrary() const
{
    std::lock_guard lock(FCS);
    return FXmlLibrary;
}

int TShellController::ZAQCount() const
{
    std::lock_guard lock(FCS);
    return int(FZAQ.size());
}

std::vector<TZAQRow> TShellController::ZAQRows() const
{
    std::lock_guard lock(FCS);
    // A copy taken under FCS, so the view can lay out rows without holding the lock while entries
    // change.
    std::vector<TZAQRow> rows;
    rows.reserve(FZAQ.size());
    for (const auto& entry : FZAQ) {
        TZAQRow row;
        const TDOX_DiscoveredZAQ& data = entry->Data();
        row.IPAddress = data.IPAddress();
        row.SwSerialNo = data.SwSerialNo();
        row.HwSerialNo = data.HwSerialNo();
        row.Model = TZAQModelHelper::ToPrettyString(data.Model());
        row.SwVersion = data.SwVersion();
        row.Status = entry->Status();
        row.Success = entry->Success();
        row.DriveOK = entry->Status_DriveOK();
        // An entry with a progress value is in the middle of a post; without one the row keeps
        // Posting false.
        if (const auto progress = entry->Progress()) {
            row.Posting = true;
            row.Progress = *progress;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

TZAQActions TShellController::ZAQActionsEnabled(int ASelectedRow) const
{
    std::lock_guard lock(FCS);
    const int count = int(FZAQ.size());
    // A row outside the list, such as -1, counts as no selection and disables every action.
    const bool selected = ASelectedRow >= 0 && ASelectedRow < count;
    const bool driveOK = selected && FZAQ[std::size_t(ASelectedRow)]->Status_DriveOK();
    TZAQActions a;
    // Configure and the drive actions exclude each other: a selected server with a working drive
    // gets Dismount, ReSend, ReSendAll and RescanLMS, one without gets Configure and RescanLMS.
    a.Configure = selected && !driveOK;
    a.Dismount = driveOK;
    a.ReSend = driveOK;
    a.ReSendAll = count > 0 && driveOK;
    a.RescanLMS = selected;
    return a;
}

QString TShellController::GetSelectedIPAddress(int ASelectedRow) const
{
    std::lock_guard lock(FCS);
    if (ASelectedRow < 0 || ASelectedRow >= int(FZAQ.size()))
        return QString();
    return FZAQ[std::size_t(ASelectedRow)]->Data().IPAddress();
}

QString TShellController::Summary() const
{
    int posting = 0;
    int failed = 0;
    int count = 0;
    {
        std::lock_guard lock(FCS);
        count = int(FZAQ.size());
        for (const auto& entry : FZAQ) {
            // An entry with a running poster counts as updating even if its last status was a
            // failure; an entry with an empty status counts as neither.
            if (entry->Poster())
                ++posting;
            else if (!entry->Success() && !entry->Status().isEmpty())
                ++failed;
        }
    }
    QString library;
    switch (FXmlStatus) {
    case xsNone: library = QStringLiteral("No iTunes library watched"); break;
    case xsReading: library = QStringLiteral("Reading the iTunes library"); break;
    case xsRead: library = QStringLiteral("iTunes library read"); break;
    case xsError: library = QStringLiteral("iTunes library not readable"); break;
    }
    // For example, three entries with one posting and one failed give the plural count followed by
    // ", 1 updating, 1 with errors"; the singular form is used only for exactly one entry.
    QString servers = count == 1 ? QStringLiteral("1 Corvana") : QStringLiteral("%1 Corvanas").arg(count);
    if (posting > 0)
        servers += QStringLiteral(", %1 updating").arg(posting);
    if (failed > 0)
        servers += QStringLiteral(", %1 with errors").arg(failed);
    return library + QStringLiteral("; ") + servers;
}

bool TShellController::UpdateAvailable() const
{
    return FAppUpdate->UpdateAvailable();
}

QString TShellController::SuggestedUpdateFilename() const
{
    // Empty while the update checker holds no update data.
    return FAppUpdate->Data() ? FAppUpdate->Data()->Setup_Filename() : QString();
}

// --- settings and location ---------------------------------------------------

void TShellController::LoadConfig()
{
    // A missing folder stops the load early, so the countdown stays at 0 and
    // the first tick checks the file.
    const bool folderUsable = !FEnv.Folders.User.isEmpty() && QFileInfo(FEnv.Folders.User).isDir();
    std::lock_guard lock(FCS);
    ::LoadConfig(*FConfig, FEnv.Folders);
    if (folderUsable)
        FXml_SecondsTillCheck = FConfig->iTunesXML_CheckInterval_InSeconds();
}

bool TShellController::SaveConfig()
{
    std::lock_guard lock(FCS);
    // Only the save result is returned; reporting a failure is left to the caller, as
    // ShowSettingsDialog does.
    return ::SaveConfig(*FConfig, FEnv.Folders);
}

bool TShellController::ShowSettingsDialog()
{
    // The dialog edits a copy, so a cancelled dialog, or one closed after this controller is gone,
    // leaves the live settings untouched.
    TDOX_Configuration edited(*FConfig);
    QPointer<TShellController> self(this);
    const bool confirmed = FPrompts->EditSettings(edited);
    if (!self || !confirmed)
        return false;
    {
        std::lock_guard lock(FCS);
        FConfig->Duplicate(&edited);
        // The countdown restarts from the new interval, so a changed interval applies from now
        // rather than after the old countdown runs out.
        FXml_SecondsTillCheck = FConfig->iTunesXML_CheckInterval_InSeconds();
    }
    // The login entry follows the confirmed wish at once, so the two never differ
    // for longer than the dialog is open.
    FTool_Autostart->SetAutostart(FConfig->StartAutomatic());
    if (!SaveConfig())
        FPrompts->Ask({TPromptId::SaveConfigFailed, TPromptKind::Warning, TPromptButtons::OK, kSaveConfigFailed, {}});
    // True means the settings were taken; a failed save is shown but does not change the result.
    return true;
}

QString TShellController::GetXmlLocation() const
{
    // A path from the environment wins over both settings; then autodiscovery looks in the default
    // place under the music folder, and only without autodiscovery is the configured location
    // used.
    if (!FEnv.LibraryFQFilename.isEmpty())
        return FEnv.LibraryFQFilename;
    if (FConfig->iTunesXML_Autodiscover()) {
        QString ignored;
        return TDOC_iTunesLibrary::FindMusicLibrary_DefaultLocation(FEnv.MusicFolder, ignored);
    }
    return FConfig->iTunesXML_Location();
}

bool TShellController::LocateXml()
{
    // Cleared first, so a failed search leaves no stale path for the monitor to check.
    FXmlFQFilename.clear();
    QString location = GetXmlLocation();
    if (FileExists(location)) {
        SetXmlFQFilename(location);
        // The result reflects the name SetXmlFQFilename stored after TrimControl, not the raw
        // location.
        return !FXmlFQFilename.isEmpty();
    }
    // With autodiscovery the text says the usual place was searched; otherwise it names the
    // configured path.
    const QString text = FConfig->iTunesXML_Autodiscover() ? kLocateAutodiscover : LocateSpecified(location);
    QPointer<TShellController> self(this);
    const TPromptAnswer answer = FPrompts->Ask({TPromptId::LocateLibrary, TPromptKind::Error, TPromptButtons::YesNo, text, {}});
    if (!self || answer != TPromptAnswer::Yes)
        return false;
    // After a confirmed dialog the location is looked up again with the new settings; a file that
    // is still missing gets one more message and no further round.
    if (!ShowSettingsDialog() || !self)
        return false;
    location = GetXmlLocation();
    if (FileExists(location))
        SetXmlFQFilename(location);
    else
        FPrompts->Ask({TPromptId::LibraryStillMissing, TPromptKind::Error, TPromptButtons::OK, kStillMissing, {}});
    return self && !FXmlFQFilename.isEmpty();
}

// --- the library monitor -----------------------------------------------------

void TShellController::SetXmlFQFilename(const QString& AValue)
{
    // Setting a name always starts a fresh read, even for the same file.
    FXmlFQFilename = TrimControl(AValue);
    StartXmlParser();
}

void TShellController::StartXmlParser()
{
    // Any running read is abandoned first, so FXmlParser names at most one parser.
    StopXmlParser();
    SetXmlStatus(xsReading);
    {
        std::lock_guard lock(FCS);
        FXmlLibrary.reset(); // freed off this thread once no poster holds it
    }
    // The file's age as the read starts; a failed read keeps it, so the monitor can tell a later
    // change from the file that failed.
    FXml_ReadStartAge = FileAge(FXmlFQFilename);
    // FXmlParser is only a pointer here: StopXmlParser and XmlParserTerminated clear it, and the
    // monitor skips a due read while it is set.
    auto* agent = new TAgent_iTunesXmlParser(FXmlFQFilename, FEnv.ParserPauseMs);
    FXmlParser = agent;
    agent->SetOnTerminate(this, [this](TAgent_iTunesXmlParser& A) { XmlParserTerminated(A); });
    agent->start();
}

void TShellController::StopXmlParser()
{
    if (!FXmlParser)
        return;
    FXmlParser->Abandon();
    FXmlParser = nullptr;
}

void TShellController::XmlParserTerminated(TAgent_iTunesXmlParser& ASender)
{
    // A parser that was replaced or abandoned does not clear the pointer to the current one.
    if (FXmlParser == &ASender)
        FXmlParser = nullptr;
    if (!ASender.Success()) {
        // Until a read has succeeded, the file is read again once it is newer
        // than it was when this read started (see TimerMonitorXMLTimer).
        FXml_FailedAge = FXml_ReadStartAge;
        SetXmlStatus(xsError, ASender.ErrorMsg());
        return;
    }
    QElapsedTimer handOver;
    handOver.start();
    // A good read counts as a check, so the check line shows its time.
    FXml_LastCheckDTS = NowDTS();
    {
        std::lock_guard lock(FCS);
        // FXmlFileAge is the age the agent read, which the monitor compares with the file's age at
        // each check.
        FXmlFileAge = ASender.DataAge();
        FXml_FailedAge = 0;
        // Moved out of the agent, not copied; the posters share it.
        FXmlLibrary = ShareFreedOffThread(ASender.TakeData());
    }
    SetXmlStatus(xsRead);
    // Posting runs under FCS, so the list cannot change while each entry is given the new library;
    // the hand-over time covers sharing, status and posting, and only the longest is kept.
    std::lock_guard lock(FCS);
    PostToAll();
    FLongestHandOverNs = std::max(FLongestHandOverNs, std::int64_t(handOver.nsecsElapsed()));
}

void TShellController::SetXmlStatus(TXmlStatus AStatus, const QString& AErrorMsg)
{
    // Each status change also refreshes the location and status lines from the current filename
    // and file age, then emits both the status and the summary.
    FXmlStatus = AStatus;
    FXmlLocationLine = FXmlFQFilename;
    FXmlStatusLine = TShellTexts::XmlStatusLine(AStatus, FXmlFileAge, AErrorMsg, FEnv.Locale);
    Q_EMIT XmlStatusChanged();
    EmitSummary();
}

void TShellController::TimerMonitorXMLTimer()
{
    // Counts down once per tick; at zero or below it restarts from the configured interval and
    // compares the file's age with the known one.
    --FXml_SecondsTillCheck;
    if (FXml_SecondsTillCheck <= 0) {
        FXml_SecondsTillCheck = FConfig->iTunesXML_CheckInterval_InSeconds();
        FXml_LastCheckDTS = NowDTS();
        const std::int32_t age = FileAge(FXmlFQFilename);
        // The age of the last good read; before any, that of a failed read,
        // so a file that failed the first time is read again once it changes.
        const std::int32_t known = FXmlFileAge > 0 ? FXmlFileAge : FXml_FailedAge;
        // For example, a known age of 100 and a file age of 120 start a new read; a file age of 0
        // or less, no known age, an age not above the known one or a read already running skip it.
        if (age > 0 && known > 0 && age > known && !FXmlParser)
            StartXmlParser();
    }
    // The check line is rewritten on every tick, so its countdown moves even when no check is due.
    WriteCheckLine();
}

void TShellController::WriteCheckLine()
{
    FCheckLine = TShellTexts::XmlCheckLine(FXml_LastCheckDTS, FXml_SecondsTillCheck);
    Q_EMIT CheckLineChanged(FCheckLine);
}

void TShellController::RecheckNow()
{
    // The next tick decrements below one and checks, instead of checking here.
    FXml_SecondsTillCheck = 0;
}

void TShellController::ReparseNow()
{
    // Reads again even if the file has not changed.
    StartXmlParser();
}

// --- server entries ----------------------------------------------------------

void TShellController::PostTo(TZAQ& AEntry)
{
    // The document is held weakly, so it lives only while some post holds it; a new one is made
    // when none is alive or the live one wraps an older library.
    std::shared_ptr<const TSharedLibraryDocument> document = FXmlDocument.lock();
    if (FXmlLibrary && (!document || document->Library() != FXmlLibrary.get())) {
        document = std::make_shared<const TSharedLibraryDocument>(FXmlLibrary);
        FXmlDocument = document;
    }
    // Every caller here holds FCS, as this reads FXmlLibrary and FXmlDocument; with no library
    // read yet, no new document is made.
    AEntry.Post(AEntry.Data().IPAddress(), FXmlLibrary, FConfig->FileExtensions(), std::move(document));
}

void TShellController::PostToAll()
{
    std::lock_guard lock(FCS);
    // By index: a status handler may look at the list, never shorten it.
    for (std::size_t i = 0; i < FZAQ.size(); ++i)
        PostTo(*FZAQ[i]);
}

void TShellController::ReSend(const QString& AIPAddress)
{
    // Every entry with the address is posted to, which is at most one, since AddZAQ keeps
    // addresses unique.
    if (AIPAddress.isEmpty())
        return;
    std::lock_guard lock(FCS);
    for (std::size_t i = 0; i < FZAQ.size(); ++i)
        if (FZAQ[i]->Data().IPAddress() == AIPAddress)
            PostTo(*FZAQ[i]);
}

void TShellController::ReSendAll()
{
    PostToAll();
}

void TShellController::ConfigureExternalDrive(const QString& AIPAddress)
{
    if (AIPAddress.trimmed().isEmpty())
        return;
    QPointer<TShellController> self(this);
    // Posts ending meanwhile ask no drive question: the wizard is open for it.
    const bool asking = FDriveQuestions.contains(AIPAddress);
    // asking is true when the address was already marked, as ZAQFinishedHandler does before
    // AskConfigureDrive runs; the mark is then left for that caller to remove.
    FDriveQuestions.insert(AIPAddress);
    const bool finished = FPrompts->RunDriveWizard(AIPAddress);
    if (!self)
        return;
    if (!asking)
        FDriveQuestions.remove(AIPAddress);
    // A finished wizard posts the library to that server again.
    if (finished)
        ReSend(AIPAddress);
}

bool TShellController::AddZAQ(const TDOX_DiscoveredZAQ* AData)
{
    if (!AData)
        return false;
    bool added = false;
    {
        std::lock_guard lock(FCS);
        const QString& address = AData->IPAddress();
        // Entries are unique by IP address; a server found again is ignored and false is returned.
        const bool listed = std::any_of(FZAQ.begin(), FZAQ.end(), [&](const auto& AE) { return AE->Data().IPAddress() == address; });
        if (!listed) {
            auto entry = std::make_unique<TZAQ>(*AData, FEnv.Now);
            entry->SetOnStatusChanged([this](TZAQ* ASender) { ZAQStatusChanged(ASender); });
            entry->SetOnFinished([this](TZAQ* ASender) { ZAQFinishedHandler(ASender); });
            FZAQ.push_back(std::move(entry));
            // A new entry is posted to at once, with the current library if one has been read.
            PostTo(*FZAQ.back());
            added = true;
        }
    }
    // The signals go out after FCS is released.
    if (added) {
        Q_EMIT ZAQListChanged();
        EmitSummary();
    }
    return added;
}

void TShellController::CliToolDDiscovered()
{
    const auto& discovered = FCliToolD->Discovered();
    // Every discovered server is offered on each report; ones already listed are skipped by
    // AddZAQ.
    for (std::size_t i = 0; i < discovered.size(); ++i)
        AddZAQ(discovered[i].get());
}

void TShellController::ZAQStatusChanged(TZAQ* ASender)
{
    if (!ASender)
        return;
    Q_EMIT ZAQListChanged();
    EmitSummary();
}

void TShellController::ZAQFinishedHandler(TZAQ* ASender)
{
    if (!ASender)
        return;
    // row stays -1 if the sender is no longer listed; the signals go out all the same.
    int row = -1;
    {
        std::lock_guard lock(FCS);
        for (std::size_t i = 0; i < FZAQ.size(); ++i)
            if (FZAQ[i].get() == ASender)
                row = int(i);
    }
    Q_EMIT ZAQListChanged();
    Q_EMIT ZAQFinished(row);
    // A working drive needs no question.
    if (ASender->Status_DriveOK())
        return;
    // One question per server at a time: posts that end while it is queued or
    // open, or while its wizard runs, would only stack up identical boxes.
    const QString address = ASender->Data().IPAddress();
    if (FDriveQuestions.contains(address))
        return;
    // The mark is set before queueing, so a second finish before the question opens is dropped;
    // AskConfigureDrive clears it once answered.
    FDriveQuestions.insert(address);
    // Asked from the event loop rather than inside the poster's report, with no lock held.
    QMetaObject::invokeMethod(
        this, [this, address] { AskConfigureDrive(address); }, Qt::QueuedConnection);
}

void TShellController::AskConfigureDrive(const QString& AIPAddress)
{
    QPointer<TShellController> self(this);
    const TPromptAnswer answer
        = FPrompts->Ask({TPromptId::ConfigureDrive, TPromptKind::Confirmation, TPromptButtons::YesNo, kConfigureDrive, AIPAddress});
    // A Yes runs the drive wizard; the mark is removed only after both, so posts that end during
    // the wizard still ask nothing.
    if (self && answer == TPromptAnswer::Yes)
        ConfigureExternalDrive(AIPAddress);
    if (self)
        FDriveQuestions.remove(AIPAddress);
}

bool TShellController::AddZAQByAddress(const QString& AText)
{
    // The typed text goes through TrimControl before the IPv4 check; an invalid entry is reported
    // and nothing is sent.
    const QString trimmed = TrimControl(AText);
    if (!TqelNetwork_Calculator::IsAddressValid(trimmed)) {
        FPrompts->Ask({TPromptId::AddByAddressFailed,
                       TPromptKind::Error,
                       TPromptButtons::OK,
                       QStringLiteral("\"%1\" is not an IPv4 address.").arg(trimmed),
                       {}});
        return false;
    }
    // The form the discovery client lists it under (no leading zeros).
    FAddByAddress = TqelNetwork_Calculator::BytesToString(TqelNetwork_Calculator::StringToBytes(trimmed));
    // FAddByAddress stays set until discovery next stops being busy, when DiscoveryBusyChange
    // reports a failed attempt.
    return FCliToolD->AddZAQ(FAddByAddress);
}

void TShellController::DiscoveryBusyChange(bool AIsBusy)
{
    // Only the end of a busy spell matters, and only after a manual add; automatic discovery
    // reports nothing here.
    if (AIsBusy || FAddByAddress.isEmpty())
        return;
    // The pending address is taken and cleared together, so one add is reported at most once.
    const QString address = std::exchange(FAddByAddress, QString());
    // The busy state ends just before an answer is listed (and posted to).
    const int code = FCliToolD->Agent_LastResponseCode();
    // Any code from 200 to 299 counts as an answer and shows no message.
    if (code >= 200 && code <= 299)
        return;
    QString text = QStringLiteral("No Corvana answered at %1.").arg(address);
    const QString reason = FCliToolD->Agent_LastResponseText();
    if (!reason.isEmpty())
        text += QStringLiteral("\r\n\r\n") + reason;
    // Not from inside the fetch's report.
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            FPrompts->Ask({TPromptId::AddByAddressFailed, TPromptKind::Error, TPromptButtons::OK, text, {}});
        },
        Qt::QueuedConnection);
}

void TShellController::StopDismountAgent()
{
    if (!FDismountAgent)
        return;
    FDismountAgent->Abandon();
    FDismountAgent = nullptr;
}

void TShellController::DismountExternalDrive(const QString& AIPAddress)
{
    // Only one dismount runs at a time: a new request abandons the previous one, and an empty
    // address only cancels.
    StopDismountAgent();
    if (AIPAddress.isEmpty())
        return;
    auto* agent = TExternalMusicDrive::MakeAgent(AIPAddress, QStringLiteral("dismount"), QString(), FEnv.ReplyBounds);
    FDismountAgent = agent;
    agent->SetOnTerminate(this, [this](TAgent_ExternalMusicDrive& A) { DismountAgentTerminated(A); });
    // The tag MakeAgent set to the action is replaced by the address, which the terminate handler
    // reads.
    agent->SetTagString(AIPAddress);
    agent->start();
}

void TShellController::DismountAgentTerminated(TAgent_ExternalMusicDrive& ASender)
{
    if (FDismountAgent == &ASender)
        FDismountAgent = nullptr;
    if (ASender.Success()) {
        // The new post finds the drive gone, so the drive question follows.
        ReSend(ASender.TagString());
        return;
    }
    // A failure shows the server's reply beneath the fixed text and passes the address with the
    // prompt.
    FPrompts->Ask({TPromptId::DismountFailed, TPromptKind::Error, TPromptButtons::OK,
                   TExternalMusicDrive::DismountFailed(ASender.ResponseText()), ASender.TagString()});
}

void TShellController::StopRescanLMSAgent()
{
    if (!FRescanLMSAgent)
        return;
    FRescanLMSAgent->Abandon();
    FRescanLMSAgent = nullptr;
}

void TShellController::RequestRescanLMS(const QString& AIPAddress, bool AFull)
{
    // As with dismount, one rescan at a time; a new request or an empty address stops the old one.
    StopRescanLMSAgent();
    if (AIPAddress.isEmpty())
        return;
    // A full rescan uses the rescan_full action; both get reply limits by action name from the
    // environment's bounds.
    const QString action = AFull ? QStringLiteral("rescan_full") : QStringLiteral("rescan");
    auto* agent = new TAgent_HttpToText(TUriTool_ServerSystemAPI::GetUrl(AIPAddress, sarpManage_iTunes_Extended, action));
    agent->SetLimits(FEnv.ReplyBounds.LimitsFor(action));
    FRescanLMSAgent = agent;
    // Only to tell the user how it went; the reply itself means nothing here.
    agent->SetOnTerminate(this, [this](TAgent_HttpToText& A) { RescanLMSAgentTerminated(A); });
    agent->SetTagString(AIPAddress);
    agent->start();
}

void TShellController::RescanLMSAgentTerminated(TAgent_HttpToText& ASender)
{
    if (FRescanLMSAgent == &ASender)
        FRescanLMSAgent = nullptr;
    // The notice is built from the tagged address, the success flag and the server's text.
    Q_EMIT Notice(TShellTexts::RescanOutcome(ASender.TagString(), ASender.Success(), ASender.ResponseText()));
}

void TShellController::ClearZAQList()
{
    std::lock_guard lock(FCS);
    // Each entry detaches its own post and raises nothing.
    FZAQ.clear();
}

void TShellController::ProgressTimer()
{
    bool posting = false;
    {
        std::lock_guard lock(FCS);
        // The progress signal fires only while at least one entry has a poster, so an idle tick
        // costs one locked scan.
        for (const auto& entry : FZAQ)
            posting = posting || entry->Poster() != nullptr;
    }
    if (posting)
        Q_EMIT ZAQProgressChanged();
}

void TShellController::TimerScanForZAQTimer()
{
    // Each tick broadcasts again when a broadcast is set, so servers that appear later are found
    // too.
    if (FEnv.Broadcast)
        FEnv.Broadcast(*FCliToolD);
}

// --- update ------------------------------------------------------------------

TUpdateAction TShellController::PerformUpdate()
{
    // Once the installer starts, the close question is turned off so the application can exit
    // without asking; if it cannot start, saving the archive is offered when possible.
    if (FAppUpdate->CanPerformUpdate() && FAppUpdate->PerformUpdate()) {
        FVerifyClose = false;
        return TUpdateAction::InstallerStarted;
    }
    if (FAppUpdate->CanSaveUpdate())
        return TUpdateAction::SaveArchive;
    return TUpdateAction::None;
}

bool TShellController::SaveUpdate(const QString& AFQFilename)
{
    // A failed save is reported here, so the caller only needs the result.
    if (FAppUpdate->SaveUpdate(AFQFilename))
        return true;
    FPrompts->Ask({TPromptId::SaveUpdateFailed, TPromptKind::Error, TPromptButtons::OK, kSaveUpdateFailed, {}});
    return false;
}

// --- helpers -----------------------------------------------------------------

void TShellController::EmitSummary()
{
    Q_EMIT SummaryChanged(Summary());
}

QDateTime TShellController::Now() const
{
    return FEnv.Now();
}

TDateTime TShellController::NowDTS() const
{
    const QDateTime now = Now();
    TDateTimeParts parts;
    parts.Year = now.date().year();
    parts.Month = now.date().month();
    parts.Day = now.date().day();
    parts.Hour = now.time().hour();
    parts.Minute = now.time().minute();
    parts.Second = now.time().second();
    parts.MilliSecond = now.time().msec();
    // A time that cannot be encoded gives 0, the same value FXml_LastCheckDTS holds before any
    // check.
    return DateTimeUtil::TryEncodeDateTime(parts).value_or(0);
}
