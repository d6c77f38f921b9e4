/*
 * Runs a three-page wizard (introduction, scan, format) that prepares a server's external USB
 * drive. The pages sit in a tab widget whose tab bar is hidden, so only the page buttons move
 * between them. Search and Erase each start one request agent through SendRequest, and the pages
 * stay disabled until AgentTerminated runs. That handler copies the reply into FConfig. After a
 * successful "fetch", EvaluateDrives warns about the drive count, offers a mount, or shows the
 * format page. After a successful "mount" or "format", the dialog is accepted.
 */
#include "app/Dlg_Wizard_ExternalMusicDrive.h"

#include "app/BusyIndicator.h"
#include "app/PromptBox.h"
#include "drive/Data_ExternalDrive.h"
#include "drive/Data_ExternalDrive_List.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Pixel indent for the two numbered benefit lines and for the found drive's description.
constexpr int kIndent = 24;

// The label is created with whatever parent is given, here always null; MakePage later reparents
// it into its page, and the page then owns and deletes it.
QLabel* TextLabel(const QString& AText, QWidget* AParent, int AIndent = 0)
{
    auto* label = new QLabel(AText, AParent);
    // "<b>...</b>" renders bold; nothing else of the texts is markup.
    label->setTextFormat(AText.contains(QLatin1String("<b>")) ? Qt::RichText : Qt::PlainText);
    label->setWordWrap(true);
    label->setIndent(AIndent);
    return label;
}

} // namespace

// FConfig starts as an empty document, so Config() can be read before any reply arrives; FBounds
// is handed to every agent that SendRequest creates.
TdlgWizard_ExternalMusicDrive::TdlgWizard_ExternalMusicDrive(QWidget* AOwner, TServerReplyBounds ABounds)
    : QDialog(AOwner)
    , FConfig(std::make_unique<TDOC_ExternalMusicDrive>())
    , FBounds(ABounds)
{
    BuildControls();
}

TdlgWizard_ExternalMusicDrive::~TdlgWizard_ExternalMusicDrive()
{
    AbandonRequest();
}

// Each widget passed in is reparented to the new page, so the parentless labels and buttons from
// BuildControls are deleted with their page. Top to bottom the layout is: the texts, a stretch,
// the bottom note, then a row with the left and right buttons pushed apart.
QWidget* TdlgWizard_ExternalMusicDrive::MakePage(const QList<QWidget*>& ATop, QLabel* ABottom, QPushButton* ALeft, QPushButton* ARight)
{
    auto* page = new QWidget(pcWizard);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 14, 16, 10);
    layout->setSpacing(8);
    for (QWidget* w : ATop) {
        w->setParent(page);
        layout->addWidget(w);
    }
    // This stretch keeps the note and buttons at the foot of the page, whether the page has one
    // top text or four.
    layout->addStretch(1);
    ABottom->setParent(page);
    layout->addWidget(ABottom);
    auto* buttons = new QHBoxLayout;
    ALeft->setParent(page);
    ARight->setParent(page);
    buttons->addWidget(ALeft);
    buttons->addStretch(1);
    buttons->addWidget(ARight);
    layout->addLayout(buttons);
    return page;
}

void TdlgWizard_ExternalMusicDrive::BuildControls()
{
    setWindowTitle(QStringLiteral("External Music Drive"));
    // A close box only: no resizing, no help or minimise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(535, 304);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    pcWizard = new QTabWidget(this);
    // The tab widget is used only as a page stack; with its bar hidden, the buttons wired below
    // are the only way to change page.
    pcWizard->tabBar()->hide();
    pcWizard->setDocumentMode(true);
    root->addWidget(pcWizard);

    btnIntroClose = new QPushButton(QStringLiteral("Close"));
    btnIntroNext = new QPushButton(QStringLiteral("Next"));
    tabIntro = MakePage(
        {TextLabel(QStringLiteral("The Corvana requires an external hard drive to store iTunes music files and metadata."), nullptr),
         TextLabel(QStringLiteral("This external hard drive provides two benefits:"), nullptr),
         TextLabel(QStringLiteral("1) You can access and play your iTunes library even when your computer is powered off."), nullptr,
                   kIndent),
         TextLabel(QStringLiteral("2) In an emergency, you may be able to recover lost iTunes files from this hard drive."), nullptr,
                   kIndent)},
        TextLabel(QStringLiteral("<b>NOTE:</b> The fact that your iTunes data is copied to this external drive should not be "
                                 "used as a substitute for a reasonable backup strategy / plan / mechanism for your "
                                 "valuable iTunes data."),
                  nullptr),
        btnIntroClose, btnIntroNext);

    btnScanBack = new QPushButton(QStringLiteral("Back"));
    btnScanSearch = new QPushButton(QStringLiteral("Search for attached USB hard drive"));
    tabScan = MakePage(
        {TextLabel(QStringLiteral("Please plug in the external hard drive, power it on and click Next."), nullptr)},
        TextLabel(QStringLiteral("<b>Note:</b> Make sure the only USB device plugged in is the one to use for External Music."), nullptr),
        btnScanBack, btnScanSearch);

    btnFormatBack = new QPushButton(QStringLiteral("Back"));
    btnFormatErase = new QPushButton(QStringLiteral("Erase and use the attached USB hard drive"));
    // Placeholder only; EvaluateDrives replaces it with the drive's description before the format
    // page is shown.
    lblFormatDriveID = TextLabel(QStringLiteral("[name and size]"), nullptr, kIndent);
    tabFormat = MakePage(
        {TextLabel(QStringLiteral("The following external USB hard drive was found:"), nullptr), lblFormatDriveID,
         TextLabel(QStringLiteral("To use this drive, it must be formatted. All data currently on the drive will be lost."), nullptr)},
        TextLabel(QStringLiteral("<b>WARNING:</b> All data currently on the external USB hard drive will be deleted."), nullptr),
        btnFormatBack, btnFormatErase);

    for (QPushButton* b : {btnIntroClose, btnIntroNext, btnScanBack, btnScanSearch, btnFormatBack, btnFormatErase}) {
        // Without auto-default, pressing Enter does not click whichever button has focus, such as
        // the erase button.
        b->setAutoDefault(false);
        // Room around the long captions too.
        b->setMinimumSize(std::max(90, b->sizeHint().width() + 24), b->sizeHint().height() + 4);
    }
    pcWizard->addTab(tabIntro, QStringLiteral("Introduction"));
    pcWizard->addTab(tabScan, QStringLiteral("Scan for Drive"));
    pcWizard->addTab(tabFormat, QStringLiteral("Format Drive"));
    pcWizard->setCurrentWidget(tabIntro);

    aiBusy = new TBusyIndicator(this);

    // The timer repeats, but TimerMountTimer stops it on its first timeout, so each start() yields
    // exactly one mount attempt.
    TimerMount = new QTimer(this);
    TimerMount->setInterval(kMountDelay_ms);
    TimerMount->setSingleShot(false);
    connect(TimerMount, &QTimer::timeout, this, &TdlgWizard_ExternalMusicDrive::TimerMountTimer);

    // Closing from the first page rejects the dialog, so Execute returns false.
    connect(btnIntroClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnIntroNext, &QPushButton::clicked, this, [this] { pcWizard->setCurrentWidget(tabScan); });
    connect(btnScanBack, &QPushButton::clicked, this, [this] { pcWizard->setCurrentWidget(tabIntro); });
    connect(btnScanSearch, &QPushButton::clicked, this, &TdlgWizard_ExternalMusicDrive::btnScanSearchClick);
    connect(btnFormatBack, &QPushButton::clicked, this, [this] { pcWizard->setCurrentWidget(tabScan); });
    connect(btnFormatErase, &QPushButton::clicked, this, &TdlgWizard_ExternalMusicDrive::btnFormatEraseClick);
}

void TdlgWizard_ExternalMusicDrive::Prepare(const QString& AIPAddress)
{
    // Every later SendRequest is sent to this address. Returning to the first page lets a reused
    // dialog start over.
    FIPAddress = AIPAddress;
    pcWizard->setCurrentWidget(tabIntro);
}

bool TdlgWizard_ExternalMusicDrive::Execute(const QString& AIPAddress)
{
    Prepare(AIPAddress);
    // Accepted only comes from accept() in AgentTerminated, after a successful mount or format;
    // the close box and Close both give false.
    return exec() == QDialog::Accepted;
}

bool TdlgWizard_ExternalMusicDrive::Busy() const
{
    return aiBusy->Active();
}

QString TdlgWizard_ExternalMusicDrive::RunningAction() const
{
    // FAgent is non-null only while a request runs, because AgentTerminated and AbandonRequest
    // clear it.
    return FAgent ? FAgent->TagString() : QString();
}

void TdlgWizard_ExternalMusicDrive::SetBusy(bool AValue)
{
    // Disabling the whole tab widget disables every page button, so no second request can be
    // started while one is busy.
    pcWizard->setEnabled(!AValue);
    aiBusy->SetActive(AValue);
}

void TdlgWizard_ExternalMusicDrive::AbandonRequest()
{
    if (!FAgent)
        return;
    FAgent->Abandon();
    FAgent = nullptr;
}

void TdlgWizard_ExternalMusicDrive::SendRequest(const QString& AAction, const QString& ADevice)
{
    // At most one request runs: any earlier agent is abandoned before the new one is made.
    AbandonRequest();
    SetBusy(true);
    // ADevice is empty for "fetch"; it names the drive for "mount" and "format".
    auto* agent = TExternalMusicDrive::MakeAgent(FIPAddress, AAction, ADevice, FBounds);
    FAgent = agent;
    // Bound to the dialog as well: a closed dialog is never called back.
    agent->SetOnTerminate(this, [this](TAgent_ExternalMusicDrive& A) { AgentTerminated(A); });
    // The terminate handler is installed before start(), so the agent cannot finish before its
    // handler exists.
    agent->start();
}

void TdlgWizard_ExternalMusicDrive::AgentTerminated(TAgent_ExternalMusicDrive& ASender)
{
    // FAgent is cleared only when the finishing agent is the current one; the busy state is reset
    // either way.
    if (FAgent == &ASender)
        FAgent = nullptr;
    SetBusy(false);
    // On failure the error is shown, FConfig keeps its earlier contents, and the wizard stays on
    // its page.
    if (!ASender.Success()) {
        Ask(TPromptKind::Error, TPromptButtons::OK, TExternalMusicDrive::FetchError(ASender.ResponseText()));
        return;
    }
    // A successful reply with no data resets FConfig, so the drive list never carries over from an
    // earlier fetch.
    if (ASender.Data_Received())
        FConfig->Duplicate(ASender.Data_Received());
    else
        FConfig->Initialize();
    const QString action = ASender.TagString();
    // The action tag chooses what follows: "fetch" leads to evaluating the drives, while "mount"
    // and "format" close the dialog as accepted.
    if (action == QLatin1String("fetch"))
        EvaluateDrives();
    else if (action == QLatin1String("mount") || action == QLatin1String("format"))
        accept();
}

void TdlgWizard_ExternalMusicDrive::EvaluateDrives()
{
    // "None" and "TooMany" only warn and leave the user on the scan page; the other two findings
    // continue below with entry 0.
    const TDriveFinding finding = TExternalMusicDrive::Evaluate(*FConfig);
    switch (finding) {
    case TDriveFinding::None: Ask(TPromptKind::Warning, TPromptButtons::OK, TExternalMusicDrive::NoDrives()); return;
    case TDriveFinding::TooMany: Ask(TPromptKind::Warning, TPromptButtons::OK, TExternalMusicDrive::TooManyDrives()); return;
    case TDriveFinding::Formatted:
    case TDriveFinding::NotFormatted: break;
    }
    const TDOC_ExternalDrive& drive = *FConfig->KnownDrives().GetEntry(0);
    lblFormatDriveID->setText(TExternalMusicDrive::Description(drive));
    if (finding == TDriveFinding::Formatted) {
        // If the dialog is destroyed while the confirmation is open, self becomes null and the
        // method returns without touching any member.
        QPointer<TdlgWizard_ExternalMusicDrive> self(this);
        // The device path is copied before the prompt, so the later mount does not read FConfig
        // again.
        const QString device = drive.DevicePath();
        const TPromptAnswer answer = Ask(TPromptKind::Confirmation, TPromptButtons::YesNo, TExternalMusicDrive::AlreadyFormatted());
        if (!self)
            return;
        if (answer == TPromptAnswer::Yes) {
            // Sent from the timer, once this report has ended.
            FMountDevice = device;
            TimerMount->start();
            return;
        }
    }
    // Reached for an unformatted drive, or when the user declines to mount a formatted one; the
    // erase page then offers the format.
    pcWizard->setCurrentWidget(tabFormat);
}

void TdlgWizard_ExternalMusicDrive::TimerMountTimer()
{
    // Stopping first turns the repeating timer into a one-shot for this start.
    TimerMount->stop();
    // If no device was recorded, the tick does nothing.
    if (!FMountDevice.isEmpty())
        SendRequest(QStringLiteral("mount"), FMountDevice);
}

void TdlgWizard_ExternalMusicDrive::btnScanSearchClick()
{
    SendRequest(QStringLiteral("fetch"));
}

void TdlgWizard_ExternalMusicDrive::btnFormatEraseClick()
{
    const TDOC_ExternalDriveList& drives = FConfig->KnownDrives();
    // Erase needs exactly one known drive. With zero (nothing fetched yet) or several, the user is
    // told to rescan and no request is sent.
    if (drives.Count() != 1) {
        Ask(TPromptKind::Error, TPromptButtons::OK, TExternalMusicDrive::RescanFirst());
        return;
    }
    // The path is taken before the warning, so the request names the drive that was listed when
    // Erase was clicked.
    const QString device = drives.GetEntry(0)->DevicePath();
    QPointer<TdlgWizard_ExternalMusicDrive> self(this);
    const TPromptAnswer answer = Ask(TPromptKind::Warning, TPromptButtons::YesNo, TExternalMusicDrive::EraseWarning());
    // The format is sent only if the dialog still exists after the prompt and the answer was Yes.
    if (self && answer == TPromptAnswer::Yes)
        SendRequest(QStringLiteral("format"), device);
}

TPromptAnswer TdlgWizard_ExternalMusicDrive::Ask(TPromptKind AKind, TPromptButtons AButtons, const QString& AText)
{
    // Every prompt is parented to this dialog, so it appears above the wizard.
    return ShowPromptBox(this, AKind, AButtons, AText);
}
