/*
 * Builds the main window: a library status group with Settings and Update buttons, a server grid
 * with a painted progress column, and a tray icon with its menu. The window is a view over
 * TShellController. Controller signals call the Refresh methods, which pull fresh data (status
 * view, rows, summary, update flag) and pass it to the Show methods that fill the widgets. User
 * actions go back to the controller, keyed by the address of the selected row. Widgets and the
 * tray are built before the controller, because ConnectController wires them. Start() activates
 * the tray and controller, and closing is decided by the controller's CloseQuery.
 */
#include "app/Frm_Main.h"

#include "app/PromptBox.h"

#include "app/AppIcon.h"
#include "app/Dlg_Config.h"
#include "app/Dlg_Wizard_ExternalMusicDrive.h"
#include "app/Util_TrayIcon.h"
#include "app/XmlStatusLamp.h"
#include "shell/XmlStatus.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Item data of the progress cell.
constexpr int RolePosting = Qt::UserRole;
// Tracks examined and total tracks for the bar; ShowZAQProgress writes these roles together with
// RolePosting.
constexpr int RoleValue = Qt::UserRole + 1;
constexpr int RoleMaximum = Qt::UserRole + 2;

// Fixed height in pixels of every grid row.
constexpr int GridRowHeight = 21;

// Draws the progress cell as a bar with its text while a post runs.
class TProgressDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Rows that are not posting get the default painting; ShowZAQProgress gives them empty text.
    // Posting rows get the item background (selection and alternating colour) without text, then a
    // progress bar inset 2 pixels on each side.
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        if (!AIndex.data(RolePosting).toBool()) {
            QStyledItemDelegate::paint(APainter, AOption, AIndex);
            return;
        }
        QStyleOptionViewItem background = AOption;
        initStyleOption(&background, AIndex);
        // The text is cleared so the cell's text is not painted underneath the bar's own copy of
        // it.
        background.text.clear();
        const QWidget* view = AOption.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, APainter, view);

        QStyleOptionProgressBar bar;
        bar.rect = AOption.rect.adjusted(2, 2, -2, -2);
        bar.state = AOption.state | QStyle::State_Horizontal;
        bar.direction = AOption.direction;
        bar.fontMetrics = AOption.fontMetrics;
        bar.palette = AOption.palette;
        bar.minimum = 0;
        // The maximum is at least 1, so a zero total still gives a non-empty range. The value is
        // clamped into range: for example, 120 examined of 100 draws as 100.
        bar.maximum = qMax(1, AIndex.data(RoleMaximum).toInt());
        bar.progress = qBound(0, AIndex.data(RoleValue).toInt(), bar.maximum);
        // One line, cut to the bar, as the style would otherwise wrap it.
        bar.text = AOption.fontMetrics.elidedText(AIndex.data(Qt::DisplayRole).toString(), Qt::ElideRight, bar.rect.width() - 6);
        bar.textVisible = true;
        bar.textAlignment = Qt::AlignCenter;
        style->drawControl(QStyle::CE_ProgressBar, &bar, APainter, view);
    }
};

// The C locale gives the same decimal point on every system; traditional format divides by 1024
// with one decimal, so 1536 bytes gives "1.5 KB".
QString Size(std::int64_t ABytes)
{
    return QLocale::c().formattedDataSize(ABytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

TfrmMain::TfrmMain(TShellEnvironment AEnvironment, QWidget* AParent)
    : QWidget(AParent)
    , FSaveChooser([](QWidget* AParentWidget, const QString& ASuggested) {
        QFileDialog dialog(AParentWidget, QStringLiteral("Save Update (Zip)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("zip"));
        dialog.setNameFilter(QStringLiteral("Zip archive (*.zip)"));
        dialog.selectFile(ASuggested);
        dialog.setSizeGripEnabled(true);
        // Cancelling, or accepting without a selected file, returns empty, and
        // actAppPerformUpdateExecute then saves nothing.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    })
{
    setWindowTitle(QStringLiteral("Arvelle for Corvana"));
    setWindowIcon(AppMainIcon());
    // A fixed border with the system menu and the minimise button only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    // Controls come first, because the tray takes popupApp and ConnectController wires actions and
    // labels created here.
    BuildControls();

    FTray = new TqelTrayIcon(this);
    FTray->SetTip(TShellController::TrayTip());
    FTray->SetPopupMenu(popupApp);

    FController = std::make_unique<TShellController>(std::move(AEnvironment), this);
    ConnectController();
}

TfrmMain::~TfrmMain()
{
    // The controller asks nothing while it shuts down, but it must go while
    // the window it reports to still stands.
    FController.reset();
}

void TfrmMain::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 6, 8, 8);
    root->setSpacing(6);

    auto* top = new QHBoxLayout;
    grpXmlStatus = new QGroupBox(QStringLiteral("iTunes Music Library Status"), this);
    auto* status = new QGridLayout(grpXmlStatus);
    status->setContentsMargins(10, 6, 10, 8);
    status->setHorizontalSpacing(12);
    status->setVerticalSpacing(2);
    shpXmlStatus = new TXmlStatusLamp(grpXmlStatus);
    lblXmlFQFilename = new QLabel(grpXmlStatus);
    lblXmlStatus = new QLabel(grpXmlStatus);
    lblXmlStatus2 = new QLabel(QStringLiteral("Last checked...?"), grpXmlStatus);
    // Plain text keeps paths and status texts from being read as markup; a minimum width of 1 lets
    // the labels shrink with the group.
    for (QLabel* l : {lblXmlFQFilename, lblXmlStatus, lblXmlStatus2}) {
        l->setTextFormat(Qt::PlainText);
        l->setMinimumWidth(1);
    }
    // Long paths are cut at the front: the file's name is the telling part.
    lblXmlFQFilename->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status->addWidget(shpXmlStatus, 0, 0, 3, 1, Qt::AlignVCenter);
    status->addWidget(lblXmlFQFilename, 0, 1);
    status->addWidget(lblXmlStatus, 1, 1);
    status->addWidget(lblXmlStatus2, 2, 1);
    status->setColumnStretch(1, 1);
    actXMLRecheckNow = new QAction(QStringLiteral("Recheck now..."), this);
    actXMLReparseNow = new QAction(QStringLiteral("Reparse now..."), this);
    grpXmlStatus->addAction(actXMLRecheckNow);
    grpXmlStatus->addAction(actXMLReparseNow);
    // A right-click on the status group shows the Recheck and Reparse actions.
    grpXmlStatus->setContextMenuPolicy(Qt::ActionsContextMenu);
    top->addWidget(grpXmlStatus, 1);

    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 0);
    btnSettings = new QPushButton(QStringLiteral("Settings..."), this);
    actAppPerformUpdate = new QAction(QStringLiteral("Update..."), this);
    // The button takes its caption from the action, and its click is forwarded to the action
    // further down, so both paths reach one handler.
    btnUpdate = new QPushButton(actAppPerformUpdate->text(), this);
    for (QPushButton* b : {btnSettings, btnUpdate})
        b->setFixedSize(96, 28);
    // Hidden until RefreshUpdateButton learns that an update is available.
    btnUpdate->hide();
    buttons->addWidget(btnSettings);
    buttons->addWidget(btnUpdate);
    buttons->addStretch();
    top->addLayout(buttons);
    root->addLayout(top);

    grpCorvanas = new QGroupBox(QStringLiteral("Corvana Status"), this);
    auto* servers = new QVBoxLayout(grpCorvanas);
    servers->setContentsMargins(6, 4, 6, 4);
    servers->setSpacing(2);
    strgridCorvanas = new QTableWidget(0, scolCount, grpCorvanas);
    strgridCorvanas->setHorizontalHeaderLabels({QStringLiteral("IP Address"), QStringLiteral("Sw. Serial #"),
                                                QStringLiteral("Hw. Serial #"), QStringLiteral("Status"), QStringLiteral("Progress")});
    strgridCorvanas->verticalHeader()->hide();
    strgridCorvanas->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    strgridCorvanas->verticalHeader()->setDefaultSectionSize(GridRowHeight);
    strgridCorvanas->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The last section (Progress) takes up whatever width the fixed and interactive columns leave.
    strgridCorvanas->horizontalHeader()->setStretchLastSection(true);
    strgridCorvanas->horizontalHeader()->setHighlightSections(false);
    strgridCorvanas->setColumnWidth(scolHwSerialNo, 80);
    strgridCorvanas->setColumnWidth(scolStatus, 250);
    strgridCorvanas->setSelectionBehavior(QAbstractItemView::SelectRows);
    strgridCorvanas->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid is read-only with single whole-row selection, which is what SelectedRow reads.
    strgridCorvanas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    strgridCorvanas->setAlternatingRowColors(true);
    strgridCorvanas->setShowGrid(true);
    strgridCorvanas->setWordWrap(false);
    // The bar delegate applies to the progress column only; the other columns paint as plain
    // items.
    strgridCorvanas->setItemDelegateForColumn(scolProgress, new TProgressDelegate(strgridCorvanas));
    strgridCorvanas->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(strgridCorvanas, &QWidget::customContextMenuRequested, this, &TfrmMain::strgridCorvanasContextPopup);
    popupZAQ = new QMenu(this);
    actZAQConfigure = popupZAQ->addAction(QStringLiteral("Configure..."));
    actZAQDismount = popupZAQ->addAction(QStringLiteral("Dismount..."));
    popupZAQ->addSeparator();
    actZAQUpdate = popupZAQ->addAction(QStringLiteral("Re-send..."));
    actZAQUpdateAll = popupZAQ->addAction(QStringLiteral("Re-send All..."));
    popupZAQ->addSeparator();
    actZAQRescanLMS = popupZAQ->addAction(QStringLiteral("Request LMS rescan..."));
    popupZAQ->addSeparator();
    actZAQAddByAddress = popupZAQ->addAction(QStringLiteral("Add server by address..."));
    connect(actZAQConfigure, &QAction::triggered, this, &TfrmMain::actZAQConfigureExecute);
    connect(actZAQDismount, &QAction::triggered, this, &TfrmMain::actZAQDismountExecute);
    connect(actZAQUpdate, &QAction::triggered, this, &TfrmMain::actZAQUpdateExecute);
    connect(actZAQUpdateAll, &QAction::triggered, this, &TfrmMain::actZAQUpdateAllExecute);
    connect(actZAQRescanLMS, &QAction::triggered, this, &TfrmMain::actZAQRescanLMSExecute);
    connect(actZAQAddByAddress, &QAction::triggered, this, &TfrmMain::actZAQAddByAddressExecute);
    // Enabled states are refreshed both when the selection changes and just before the menu opens,
    // so the entries match the current row.
    connect(popupZAQ, &QMenu::aboutToShow, this, &TfrmMain::actZAQUpdate_Update);
    connect(strgridCorvanas, &QTableWidget::itemSelectionChanged, this, &TfrmMain::actZAQUpdate_Update);
    lblListHint = new QLabel(TShellController::ListHint(), grpCorvanas);
    servers->addWidget(strgridCorvanas, 1);
    servers->addWidget(lblListHint);
    root->addWidget(grpCorvanas, 1);

    popupApp = new QMenu(this);
    actAppRestore = popupApp->addAction(QStringLiteral("Restore"));
    popupApp->addSeparator();
    actAppClose = popupApp->addAction(QStringLiteral("Exit"));

    connect(actAppRestore, &QAction::triggered, this, &TfrmMain::actAppRestoreExecute);
    connect(actAppClose, &QAction::triggered, this, &TfrmMain::actAppCloseExecute);
    connect(btnSettings, &QPushButton::clicked, this, &TfrmMain::btnSettingsClick);
    connect(btnUpdate, &QPushButton::clicked, actAppPerformUpdate, &QAction::trigger);
    connect(actAppPerformUpdate, &QAction::triggered, this, &TfrmMain::actAppPerformUpdateExecute);

    // Room for the progress column beside the four the servers' texts need.
    setFixedSize(780, 300);
}

void TfrmMain::ConnectController()
{
    TShellController* c = FController.get();
    connect(actXMLRecheckNow, &QAction::triggered, c, &TShellController::RecheckNow);
    connect(actXMLReparseNow, &QAction::triggered, c, &TShellController::ReparseNow);
    connect(c, &TShellController::XmlStatusChanged, this, &TfrmMain::RefreshXmlStatus);
    // The check line can also arrive on its own; ShowXmlStatus overwrites it only when the view
    // carries a non-empty CheckLine.
    connect(c, &TShellController::CheckLineChanged, lblXmlStatus2, &QLabel::setText);
    connect(c, &TShellController::ZAQListChanged, this, &TfrmMain::RefreshZAQGrid);
    connect(c, &TShellController::ZAQProgressChanged, this, &TfrmMain::RefreshZAQProgress);
    connect(c, &TShellController::SummaryChanged, this, &TfrmMain::RefreshTrayTip);
    connect(c, &TShellController::UpdateAvailableChanged, this, &TfrmMain::RefreshUpdateButton);
    connect(c, &TShellController::CaptionChanged, this, &QWidget::setWindowTitle);
    connect(c, &TShellController::Notice, this, &TfrmMain::ShowNotice);
    // A notice replaces the hint label for 15 seconds, then the standard hint returns; each new
    // notice restarts the timer.
    FNoticeTimer = new QTimer(this);
    FNoticeTimer->setSingleShot(true);
    FNoticeTimer->setInterval(15000);
    connect(FNoticeTimer, &QTimer::timeout, this, [this] { lblListHint->setText(TShellController::ListHint()); });
    // The status view is shown once here, before Start(), so the labels are not blank in the
    // meantime.
    RefreshXmlStatus();
}

void TfrmMain::Start()
{
    // The icon is there before any question of the start-up comes up.
    FTray->SetActive(true);
    // After the controller starts, every view is pulled once, so the window matches its state
    // without waiting for signals.
    FController->Start();
    setWindowTitle(FController->Caption());
    lblListHint->setText(TShellController::ListHint());
    RefreshXmlStatus();
    RefreshZAQGrid();
    RefreshUpdateButton();
    RefreshTrayTip();
}

void TfrmMain::RefreshXmlStatus()
{
    ShowXmlStatus(FController->XmlStatus());
}

void TfrmMain::ShowXmlStatus(const TXmlStatusView& AView)
{
    shpXmlStatus->SetColors(QColor::fromRgb(AView.Colors.Dark), QColor::fromRgb(AView.Colors.Light));
    lblXmlFQFilename->setText(AView.Location);
    lblXmlFQFilename->setToolTip(AView.Location);
    lblXmlStatus->setText(AView.StatusLine);
    // An empty CheckLine leaves the previous line visible, for example one set through
    // CheckLineChanged.
    if (!AView.CheckLine.isEmpty())
        lblXmlStatus2->setText(AView.CheckLine);
}

void TfrmMain::RefreshZAQGrid()
{
    ShowZAQRows(FController->ZAQRows());
    actZAQUpdate_Update();
}

void TfrmMain::ShowZAQRows(const std::vector<TZAQRow>& ARows)
{
    // The row count follows the list: surplus rows are dropped, and rows new to the grid get their
    // items created below.
    strgridCorvanas->setRowCount(int(ARows.size()));
    for (int r = 0; r < int(ARows.size()); ++r) {
        const TZAQRow& row = ARows[size_t(r)];
        const QString texts[] = {row.IPAddress, row.SwSerialNo, row.HwSerialNo, row.Status};
        // texts[c] is indexed by column number, so the array follows the header order up to, but
        // not including, the progress column.
        for (int c = 0; c < scolProgress; ++c) {
            QTableWidgetItem* item = strgridCorvanas->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                strgridCorvanas->setItem(r, c, item);
            }
            item->setText(texts[c]);
        }
        // Status texts do not wrap, so the tooltip shows any that the 250-pixel column cuts off.
        strgridCorvanas->item(r, scolStatus)->setToolTip(row.Status);
    }
    ShowZAQProgress(ARows);
}

void TfrmMain::RefreshZAQProgress()
{
    ShowZAQProgress(FController->ZAQRows());
    RefreshTrayTip();
}

void TfrmMain::ShowZAQProgress(const std::vector<TZAQRow>& ARows)
{
    // Taking the smaller count means a list longer than the grid (before RefreshZAQGrid resizes
    // it) only fills the rows that already exist.
    const int count = qMin(int(ARows.size()), strgridCorvanas->rowCount());
    for (int r = 0; r < count; ++r) {
        const TZAQRow& row = ARows[size_t(r)];
        QTableWidgetItem* item = strgridCorvanas->item(r, scolProgress);
        if (!item) {
            item = new QTableWidgetItem;
            strgridCorvanas->setItem(r, scolProgress, item);
        }
        const TPosterProgress& p = row.Progress;
        // The three roles drive TProgressDelegate. Text and tooltip are emptied when a row is not
        // posting, so the default painting leaves the cell blank.
        item->setData(RolePosting, row.Posting);
        item->setData(RoleValue, p.TracksExamined);
        item->setData(RoleMaximum, p.TracksTotal);
        item->setText(row.Posting ? ProgressText(p) : QString());
        item->setToolTip(row.Posting ? ProgressToolTip(p) : QString());
    }
}

QString TfrmMain::ProgressText(const TPosterProgress& AProgress)
{
    using TPhase = TPosterProgress::TPhase;
    // Starting and Readiness show "Connecting...", Library and Done show only the file counts, and
    // Walking falls through to files plus bytes; for example, 3 of 10 files and 1536 of 2560 bytes
    // gives "3/10 files, 1.5 KB/2.5 KB".
    switch (AProgress.Phase) {
    case TPhase::Starting:
    case TPhase::Readiness: return QStringLiteral("Connecting...");
    case TPhase::Library:
    case TPhase::Done: return QStringLiteral("%1 of %2 files sent; library...").arg(AProgress.FilesUploaded).arg(AProgress.FilesToUpload);
    case TPhase::Walking: break;
    }
    return QStringLiteral("%1/%2 files, %3/%4")
        .arg(AProgress.FilesUploaded)
        .arg(AProgress.FilesToUpload)
        .arg(Size(AProgress.BytesUploaded), Size(AProgress.BytesToUpload));
}

QString TfrmMain::ProgressToolTip(const TPosterProgress& AProgress)
{
    QStringList lines;
    // A dash stands in when no file is currently being sent.
    lines << QStringLiteral("Sending: %1").arg(AProgress.FileInFlight.isEmpty() ? QStringLiteral("-") : AProgress.FileInFlight);
    lines << QStringLiteral("Tracks checked: %1 of %2").arg(AProgress.TracksExamined).arg(AProgress.TracksTotal);
    lines << QStringLiteral("Files sent: %1 of %2 (%3 of %4)")
                 .arg(AProgress.FilesUploaded)
                 .arg(AProgress.FilesToUpload)
                 .arg(Size(AProgress.BytesUploaded), Size(AProgress.BytesToUpload));
    lines << QStringLiteral("Failed files: %1").arg(AProgress.FilesFailed);
    return lines.join(u'\n');
}

// Only posting rows are summed. For example, rows at 2 of 5 and 3 of 4 files give "Sent 5/9 files,
// …". With nothing posting the result is empty, and the tray tip then leaves the line out.
QString TfrmMain::PostsSummary(const std::vector<TZAQRow>& ARows)
{
    int posting = 0, sent = 0, toSend = 0;
    std::int64_t bytesSent = 0, bytesToSend = 0;
    for (const TZAQRow& row : ARows) {
        if (!row.Posting)
            continue;
        ++posting;
        sent += row.Progress.FilesUploaded;
        toSend += row.Progress.FilesToUpload;
        bytesSent += row.Progress.BytesUploaded;
        bytesToSend += row.Progress.BytesToUpload;
    }
    if (posting == 0)
        return {};
    return QStringLiteral("Sent %1/%2 files, %3/%4").arg(sent).arg(toSend).arg(Size(bytesSent), Size(bytesToSend));
}

QString TfrmMain::TrayTipText() const
{
    // The fixed tip always comes first; the controller summary and the posting totals are added
    // only when they are non-empty.
    QStringList lines{TShellController::TrayTip()};
    const QString summary = FController->Summary();
    if (!summary.isEmpty())
        lines << summary;
    const QString posts = PostsSummary(FController->ZAQRows());
    if (!posts.isEmpty())
        lines << posts;
    return lines.join(u'\n');
}

void TfrmMain::RefreshTrayTip()
{
    FTray->SetTip(TrayTipText());
}

void TfrmMain::RefreshUpdateButton()
{
    const bool available = FController->UpdateAvailable();
    // Visibility of the button and enabling of the action follow the same flag, so the menu and
    // the button never disagree.
    btnUpdate->setVisible(available);
    actAppPerformUpdate->setEnabled(available);
    btnUpdate->setEnabled(available);
}

void TfrmMain::strgridCorvanasContextPopup(const QPoint& APos)
{
    if (popupZAQ->actions().isEmpty())
        return;
    // The position arrives relative to the grid's viewport and is mapped to screen coordinates for
    // the popup.
    popupZAQ->popup(strgridCorvanas->viewport()->mapToGlobal(APos));
}

void TfrmMain::showEvent(QShowEvent* AEvent)
{
    QWidget::showEvent(AEvent);
    // The controller is asked about starting minimised only on the first show, never on later
    // restores.
    if (!FFirstShow)
        return;
    FFirstShow = false;
    if (FController->FirstShow()) {
        // Hiding from inside the show would leave the window system half way.
        QTimer::singleShot(0, this, &TfrmMain::MinimizeToTray);
    }
}

void TfrmMain::MinimizeToTray()
{
    // The window is hidden only when the tray icon is active, so it never disappears with no icon
    // left to restore it.
    TqelTrayIcon::Minimize(this);
    if (FTray->Active())
        hide();
}

void TfrmMain::closeEvent(QCloseEvent* AEvent)
{
    // Once the controller has agreed, FClosing lets any later close through without asking again,
    // and Closed is emitted only once.
    if (FClosing) {
        AEvent->accept();
        return;
    }
    // Close accepts and emits Closed; Minimize ignores the close and moves to the tray; Stay, like
    // any unhandled answer, just ignores it.
    switch (FController->CloseQuery()) {
    case TCloseAnswer::Close:
        FClosing = true;
        AEvent->accept();
        Q_EMIT Closed();
        return;
    case TCloseAnswer::Minimize:
        AEvent->ignore();
        MinimizeToTray();
        return;
    case TCloseAnswer::Stay: break;
    }
    AEvent->ignore();
}

void TfrmMain::actAppRestoreExecute()
{
    TqelTrayIcon::Restore(this);
    show();
    raise();
    activateWindow();
}

void TfrmMain::actAppCloseExecute()
{
    // Exit goes through closeEvent, so the controller's CloseQuery still decides.
    close();
}

void TfrmMain::btnSettingsClick()
{
    FController->ShowSettingsDialog();
}

void TfrmMain::actAppPerformUpdateExecute()
{
    // Availability is checked again because the action can be triggered through the button as well
    // as directly.
    if (!FController->UpdateAvailable())
        return;
    switch (FController->PerformUpdate()) {
    // Once the installer has started, the window is closed, again through closeEvent.
    case TUpdateAction::InstallerStarted: close(); return;
    case TUpdateAction::SaveArchive: {
        // With no chooser set, or a cancelled choice, nothing is saved.
        const QString file = FSaveChooser ? FSaveChooser(this, FController->SuggestedUpdateFilename()) : QString();
        if (!file.isEmpty())
            FController->SaveUpdate(file);
        return;
    }
    case TUpdateAction::None: return;
    }
}

TPromptAnswer TfrmMain::Ask(const TPrompt& APrompt)
{
    return ShowPromptBox(this, APrompt);
}

bool TfrmMain::EditSettings(TDOX_Configuration& AConfig)
{
    // The dialog lives on the stack for this call; AConfig is changed only when the dialog was
    // accepted.
    TdlgConfig dialog(this);
    if (!dialog.Execute(AConfig))
        return false;
    AConfig.Duplicate(&dialog.Config());
    return true;
}

bool TfrmMain::RunDriveWizard(const QString& AIPAddress)
{
    // The wizard lives only for this call; the result is true only after a successful mount or
    // format.
    TdlgWizard_ExternalMusicDrive wizard(this, FController->ReplyBounds());
    return wizard.Execute(AIPAddress);
}

int TfrmMain::SelectedRow() const
{
    const QList<QTableWidgetItem*> items = strgridCorvanas->selectedItems();
    // With single whole-row selection, any selected item gives the row; -1 means nothing is
    // selected.
    return items.isEmpty() ? -1 : items.first()->row();
}

void TfrmMain::actZAQUpdate_Update()
{
    // The controller decides the enabled state from the row index, including -1 when no row is
    // selected.
    const TZAQActions enabled = FController->ZAQActionsEnabled(SelectedRow());
    actZAQConfigure->setEnabled(enabled.Configure);
    actZAQDismount->setEnabled(enabled.Dismount);
    actZAQUpdate->setEnabled(enabled.ReSend);
    actZAQUpdateAll->setEnabled(enabled.ReSendAll);
    actZAQRescanLMS->setEnabled(enabled.RescanLMS);
}

void TfrmMain::actZAQConfigureExecute()
{
    FController->ConfigureExternalDrive(FController->GetSelectedIPAddress(SelectedRow()));
}

void TfrmMain::actZAQDismountExecute()
{
    FController->DismountExternalDrive(FController->GetSelectedIPAddress(SelectedRow()));
}

void TfrmMain::actZAQUpdateExecute()
{
    FController->ReSend(FController->GetSelectedIPAddress(SelectedRow()));
}

void TfrmMain::actZAQUpdateAllExecute()
{
    FController->ReSendAll();
}

void TfrmMain::actZAQRescanLMSExecute()
{
    // With no selected row the address is empty and no rescan is requested.
    const QString address = FController->GetSelectedIPAddress(SelectedRow());
    if (!address.isEmpty())
        FController->RequestRescanLMS(address, false);
}

void TfrmMain::actZAQAddByAddressExecute()
{
    // The chooser or input dialog may run a nested event loop; self turns null if the window is
    // destroyed meanwhile.
    QPointer<TfrmMain> self(this);
    QString address;
    if (FAddressChooser) {
        address = FAddressChooser(this);
    } else {
        // Cancelling returns an empty string, which the check below ignores.
        address = QInputDialog::getText(this, QStringLiteral("Add server by address"), QStringLiteral("IPv4 address of the Corvana:"));
    }
    // Whitespace-only input is ignored, but the text is passed to the controller untrimmed.
    if (self && !address.trimmed().isEmpty())
        FController->AddZAQByAddress(address);
}

void TfrmMain::ShowNotice(const QString& AText)
{
    lblListHint->setText(AText);
    // Restarting the timer gives each notice its full 15 seconds.
    FNoticeTimer->start();
}
