#pragma once

#include "server/ServerReplyBounds.h"
#include "shell/ExternalMusicDrive.h"
#include "shell/ShellPrompts.h"

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;
class TBusyIndicator;

// Prepares an external USB hard drive attached to one server as its music
// drive: explains, asks the server for its drives, then mounts one that
// already carries the music volume or, once the user agreed, formats it.
class TdlgWizard_ExternalMusicDrive : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMountDelay_ms = 100;

    explicit TdlgWizard_ExternalMusicDrive(QWidget* AOwner = nullptr, TServerReplyBounds ABounds = {});
    // Abandons the request in progress; its reply is never shown.
    ~TdlgWizard_ExternalMusicDrive() override;

    // Shows the dialog modally for the server at that address, on the first
    // page; true exactly when the server confirmed a format or a mount.
    bool Execute(const QString& AIPAddress);
    // The address and the first page, for a caller that shows the dialog itself.
    void Prepare(const QString& AIPAddress);

    const TDOC_ExternalMusicDrive& Config() const { return *FConfig; }
    const QString& MountDevice() const { return FMountDevice; }
    bool Busy() const;
    // The action of the request in progress; empty when none runs.
    QString RunningAction() const;

    QTabWidget* pcWizard = nullptr;
    QWidget* tabIntro = nullptr;
    QWidget* tabScan = nullptr;
    QWidget* tabFormat = nullptr;
    QLabel* lblFormatDriveID = nullptr;
    QPushButton* btnIntroClose = nullptr;
    QPushButton* btnIntroNext = nullptr;
    QPushButton* btnScanBack = nullptr;
    QPushButton* btnScanSearch = nullptr;
    QPushButton* btnFormatBack = nullptr;
    QPushButton* btnFormatErase = nullptr;
    TBusyIndicator* aiBusy = nullptr;
    QTimer* TimerMount = nullptr;

private:
    void BuildControls();
    // A page: its texts from the top (indented ones marked), the notes at the
    // bottom, and its two buttons under them.
    QWidget* MakePage(const QList<QWidget*>& ATop, QLabel* ABottom, QPushButton* ALeft, QPushButton* ARight);
    void SetBusy(bool AValue);
    void SendRequest(const QString& AAction, const QString& ADevice = QString());
    void AbandonRequest();
    void AgentTerminated(TAgent_ExternalMusicDrive& ASender);
    void EvaluateDrives();
    void TimerMountTimer();
    void btnScanSearchClick();
    void btnFormatEraseClick();
    TPromptAnswer Ask(TPromptKind AKind, TPromptButtons AButtons, const QString& AText);

    QString FIPAddress;
    TAgent_ExternalMusicDrive* FAgent = nullptr;
    std::unique_ptr<TDOC_ExternalMusicDrive> FConfig;
    QString FMountDevice;
    TServerReplyBounds FBounds;
};
