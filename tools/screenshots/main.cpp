// arvelle-screenshots: pictures of the windows with sample state, for the README.
// Builds the widgets without starting the controller, so nothing is read,
// broadcast or posted; run it on the offscreen platform.
#include "app/AppIcon.h"
#include "app/BusyIndicator.h"
#include "app/Dlg_Config.h"
#include "app/Dlg_Wizard_ExternalMusicDrive.h"
#include "app/Frm_Main.h"
#include "shell/ShellTexts.h"
#include "shell/XmlStatus.h"

#include "core/FileAge.h"
#include "discovery/CliTool_DiscoverZAQ.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The sample library path, shown as the location in every XML state but xsNone and set as the
// configured location in the settings dialog.
const QString kLibrary = QStringLiteral("/home/anna/Music/iTunes/iTunes Music Library.xml");

// Builds the status view for one XML state with a fixed packed time, a fixed parse-error text and
// an English locale, so every picture reads the same whatever the system locale; which of these
// the status text uses for each state is decided by TShellTexts.
TXmlStatusView XmlView(TXmlStatus AState)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    TXmlStatusView view;
    view.State = AState;
    view.Colors = TXmlStatusHelper::Colors(AState);
    view.Location = AState == xsNone ? QString() : kLibrary;
    view.StatusLine = TShellTexts::XmlStatusLine(AState, PackDosDateTime(2016, 3, 5, 15, 4, 6),
                                                 QStringLiteral("Not a property list: unexpected end of file"), english);
    // 9:15:02 am on the zero day, ten minutes before the next check.
    view.CheckLine = AState == xsNone ? TShellTexts::XmlCheckLine_Initial() : TShellTexts::XmlCheckLine(0.385440, 599);
    return view;
}

// Two sample server rows: one posting mid-walk and one already posted. With these numbers the
// first shows 611 of 1480 tracks examined, 14 of 36 files uploaded with 1 failed, and 118,489,088
// of 301,989,888 bytes sent.
std::vector<TZAQRow> ServerRows()
{
    TZAQRow posting;
    posting.IPAddress = QStringLiteral("192.168.1.20");
    posting.SwSerialNo = QStringLiteral("ZQ2-00417");
    posting.HwSerialNo = QStringLiteral("HW-88121");
    posting.Status = TShellTexts::ZAQ_Working();
    posting.Posting = true;
    posting.Progress.Phase = TPosterProgress::TPhase::Walking;
    posting.Progress.TracksTotal = 1480;
    posting.Progress.TracksExamined = 611;
    posting.Progress.TracksAccepted = 590;
    posting.Progress.FilesToUpload = 36;
    posting.Progress.FilesUploaded = 14;
    posting.Progress.FilesFailed = 1;
    posting.Progress.BytesToUpload = 301'989'888;
    posting.Progress.BytesUploaded = 118'489'088;
    posting.Progress.FileInFlight = QStringLiteral("Nina Simone/Pastel Blues/05 Sinnerman.m4a");

    TZAQRow posted;
    posted.IPAddress = QStringLiteral("192.168.1.31");
    posted.SwSerialNo = QStringLiteral("ZQ2-00988");
    posted.HwSerialNo = QStringLiteral("HW-90334");
    posted.Status = TShellTexts::ZAQ_Posted(QTime(15, 4, 5));
    posted.Success = true;
    posted.DriveOK = true;
    return {posting, posted};
}

// Renders the widget into a pixmap and writes it to the folder; the image format follows the
// extension of AName. On success the path goes to stdout, and on failure an error goes to stderr.
bool Save(QWidget* AWidget, const QString& AFolder, const QString& AName)
{
    const QString file = QDir(AFolder).filePath(AName);
    if (!AWidget->grab().save(file)) {
        std::fprintf(stderr, "arvelle-screenshots: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

// Exit codes: 2 when the argument count is wrong, 1 when the folder cannot be made or any picture
// fails to save, and 0 otherwise.
int main(int argc, char** argv)
{
    // The application object must exist before any widget or pixmap is made; the icon is set here,
    // so every window made later carries it.
    QApplication app(argc, argv);
    app.setWindowIcon(AppMainIcon());
    if (argc != 2) {
        std::fprintf(stderr, "usage: arvelle-screenshots FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "arvelle-screenshots: cannot make %s\n", argv[1]);
        return 1;
    }

    // A controller that never ticks, broadcasts or reads: its settings live in a
    // folder of its own, and its discovery listens on no address.
    QTemporaryDir config;
    // The temporary folder is removed when config goes out of scope at the end of main, taking any
    // settings the window writes with it.
    TShellEnvironment env = TShellEnvironment::FromSystem();
    env.Folders.User = config.path();
    env.Folders.System = config.path();
    env.RunTimers = false;
    env.MakeDiscovery = [](QObject* AOwner) { return new TCliTool_DiscoverZAQ(AOwner, {}); };
    env.Broadcast = nullptr;

    TfrmMain window(std::move(env));
    window.setWindowTitle(QStringLiteral("Arvelle for Corvana"));
    window.show();
    // The rows are shown once, and the loop below changes only the XML status, so all four
    // main-window pictures show the same two servers.
    window.ShowZAQRows(ServerRows());
    bool ok = true;
    const std::pair<TXmlStatus, const char*> states[]
        = {{xsNone, "main-none.png"}, {xsReading, "main-reading.png"}, {xsRead, "main-read.png"}, {xsError, "main-error.png"}};
    for (const auto& [state, name] : states) {
        window.ShowXmlStatus(XmlView(state));
        // Save comes before && ok so that every picture is still attempted after an earlier one
        // fails; the same pattern follows for each later picture.
        ok = Save(&window, folder, QString::fromLatin1(name)) && ok;
    }

    TDOX_Configuration settings;
    settings.SetStartAutomatic(true);
    settings.SetiTunesXML_Autodiscover(false);
    settings.SetiTunesXML_Location(kLibrary);
    TdlgConfig dialog(&window);
    dialog.Prepare(settings);
    dialog.show();
    ok = Save(&dialog, folder, QStringLiteral("settings.png")) && ok;
    dialog.hide();

    // Opening the menu at the screen origin lays it out and shows it, so the grab has something to
    // render.
    window.popupApp->popup(QPoint(0, 0));
    ok = Save(window.popupApp, folder, QStringLiteral("tray-menu.png")) && ok;
    window.popupApp->hide();

    // The server menu as it opens over a server whose drive is ready.
    window.popupZAQ->popup(QPoint(0, 0));
    // Set after the menu opens, so these states are the ones captured, whatever the window enabled
    // when it opened.
    window.actZAQConfigure->setEnabled(false);
    for (QAction* a :
         {window.actZAQDismount, window.actZAQUpdate, window.actZAQUpdateAll, window.actZAQRescanLMS, window.actZAQAddByAddress})
        a->setEnabled(true);
    ok = Save(window.popupZAQ, folder, QStringLiteral("server-menu.png")) && ok;
    window.popupZAQ->hide();

    TdlgWizard_ExternalMusicDrive wizard(&window);
    wizard.Prepare(QStringLiteral("192.168.1.31"));
    wizard.show();
    ok = Save(&wizard, folder, QStringLiteral("drive-intro.png")) && ok;
    // The wizard's pages are switched directly on its page control, not through its own
    // navigation, so no step logic or server request runs.
    wizard.pcWizard->setCurrentWidget(wizard.tabScan);
    ok = Save(&wizard, folder, QStringLiteral("drive-scan.png")) && ok;
    // Waiting for the server's answer.
    wizard.pcWizard->setEnabled(false);
    wizard.aiBusy->SetActive(true);
    ok = Save(&wizard, folder, QStringLiteral("drive-busy.png")) && ok;
    wizard.aiBusy->SetActive(false);
    wizard.pcWizard->setEnabled(true);
    // With no server answering, the drive label is filled in by hand before the format page is
    // captured.
    wizard.lblFormatDriveID->setText(QStringLiteral("SimDisk Portable (931.5 GB)"));
    wizard.pcWizard->setCurrentWidget(wizard.tabFormat);
    ok = Save(&wizard, folder, QStringLiteral("drive-format.png")) && ok;
    wizard.hide();
    return ok ? 0 : 1;
}
