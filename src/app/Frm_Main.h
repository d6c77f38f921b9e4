#pragma once

#include "shell/ShellController.h"
#include "shell/ShellPrompts.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class TXmlStatusLamp;
class TqelTrayIcon;

// The main window: a view over the application controller. It shows the
// library status and the server list, turns the user's actions into the
// controller's, and answers the controller's questions with message boxes and
// dialogs.
class TfrmMain : public QWidget, public TShellPrompts
{
    Q_OBJECT

public:
    // Grid columns; the last shows the post in flight.
    enum TZAQColumn { scolIPAddress, scolSwSerialNo, scolHwSerialNo, scolStatus, scolProgress, scolCount };

    explicit TfrmMain(TShellEnvironment AEnvironment, QWidget* AParent = nullptr);
    ~TfrmMain() override;

    // The start-up sequence: the location questions come up from here, before
    // the window is first shown.
    void Start();

    TShellController& Controller() const { return *FController; }
    // The user chose to exit; the window will not open again.
    bool Closing() const { return FClosing; }
    TqelTrayIcon& Tray() const { return *FTray; }

    // TShellPrompts
    TPromptAnswer Ask(const TPrompt& APrompt) override;
    bool EditSettings(TDOX_Configuration& AConfig) override;
    bool RunDriveWizard(const QString& AIPAddress) override;

    // Handlers of the window's actions, also reached from outside (the
    // notification area, another start of the program).
    void actAppRestoreExecute();
    void actAppCloseExecute();
    void btnSettingsClick();
    void actAppPerformUpdateExecute();

    // Chooses where to save the update archive; empty when cancelled. Tests
    // answer it themselves.
    using TSaveChooser = std::function<QString(QWidget* AParent, const QString& ASuggested)>;
    void SetSaveChooser(TSaveChooser AChooser) { FSaveChooser = std::move(AChooser); }

    // The tip of the notification-area icon: the name, then what runs.
    QString TrayTipText() const;

    // Show the given state; the controller's signals call them with its own.
    void ShowXmlStatus(const TXmlStatusView& AView);
    void ShowZAQRows(const std::vector<TZAQRow>& ARows);
    void ShowZAQProgress(const std::vector<TZAQRow>& ARows);

    // The running posts together, for the icon's tip; empty when none runs.
    static QString PostsSummary(const std::vector<TZAQRow>& ARows);
    // The texts of a running post for its grid cell and tooltip.
    static QString ProgressText(const TPosterProgress& AProgress);
    static QString ProgressToolTip(const TPosterProgress& AProgress);

    QGroupBox* grpXmlStatus = nullptr;
    TXmlStatusLamp* shpXmlStatus = nullptr;
    QLabel* lblXmlFQFilename = nullptr;
    QLabel* lblXmlStatus = nullptr;
    QLabel* lblXmlStatus2 = nullptr;
    QAction* actXMLRecheckNow = nullptr;
    QAction* actXMLReparseNow = nullptr;
    QPushButton* btnSettings = nullptr;
    QPushButton* btnUpdate = nullptr;
    QAction* actAppPerformUpdate = nullptr;
    QGroupBox* grpCorvanas = nullptr;
    QTableWidget* strgridCorvanas = nullptr;
    QLabel* lblListHint = nullptr;
    // The server actions come here.
    QMenu* popupZAQ = nullptr;
    QMenu* popupApp = nullptr;
    QAction* actAppRestore = nullptr;
    QAction* actAppClose = nullptr;

Q_SIGNALS:
    // The user chose to exit (or an installer started): the program ends now.
    void Closed();

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void BuildControls();
    void ConnectController();
    void RefreshXmlStatus();
    void RefreshZAQGrid();
    void RefreshZAQProgress();
    void RefreshTrayTip();
    void RefreshUpdateButton();
    // Hides the window, or only minimises it where no notification area could
    // bring it back.
    void MinimizeToTray();
    void strgridCorvanasContextPopup(const QPoint& APos);

    std::unique_ptr<TShellController> FController;
    TqelTrayIcon* FTray = nullptr;
    TSaveChooser FSaveChooser;
    bool FFirstShow = true;
    bool FClosing = false;
};
