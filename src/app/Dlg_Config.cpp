/*
 * Builds the settings dialog in code and binds each control to a private copy of the
 * configuration: Prepare fills the copy from the caller's settings and sets the controls, each
 * control's change signal then writes straight back into the copy, and Execute runs the dialog
 * modally so the caller reads Config() when it returns true. The file button goes through a
 * replaceable chooser, so a path can be supplied without a real file dialog.
 */
#include "app/Dlg_Config.h"

#include "update/Zyph_Application_Version.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// Seconds for the interval list's items, in item order: Minute, 10 minutes, Hour.
constexpr int IntervalChoices[] = {60, 600, 3600};

// An empty string when the version cannot be read, so the label then shows only "Version: ".
QString RunningVersion()
{
    try {
        return TqelUtil_ApplicationVersion::Version_AsString();
    } catch (const TApplicationVersionError&) {
        return {};
    }
}

} // namespace

// BuildControls must run before txtVersion is set, since it creates that label; FFileChooser
// starts as the real file dialog until SetFileChooser replaces it.
TdlgConfig::TdlgConfig(QWidget* AOwner)
    : QDialog(AOwner)
    , FConfig(std::make_unique<TDOX_Configuration>())
    , FFileChooser(&TdlgConfig::ChooseLibraryFile)
{
    setWindowTitle(QStringLiteral("Settings"));
    // A fixed border with the system menu only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    BuildControls();
    setFixedSize(557, 341);
    txtVersion->setText(QStringLiteral("Version: ") + RunningVersion());
    // Autostart entries are this platform's way, so the check boxes apply.
    layoutStart_Win->show();
    layoutStart_Mac->hide();
}

TdlgConfig::~TdlgConfig() = default;

void TdlgConfig::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 12);
    root->setSpacing(6);

    // Each start-up group sits in its own widget, so the constructor can show one group and hide
    // the other as a whole.
    layoutStart_Win = new QWidget(this);
    auto* win = new QVBoxLayout(layoutStart_Win);
    win->setContentsMargins(0, 0, 0, 0);
    cbxStartAutomatic = new QCheckBox(QStringLiteral("Start Automatically (on Log In)"), layoutStart_Win);
    cbxStartMinimized = new QCheckBox(QStringLiteral("Start Minimized"), layoutStart_Win);
    win->addWidget(cbxStartAutomatic);
    win->addWidget(cbxStartMinimized);
    root->addWidget(layoutStart_Win);

    layoutStart_Mac = new QWidget(this);
    auto* mac = new QVBoxLayout(layoutStart_Mac);
    mac->setContentsMargins(0, 0, 0, 0);
    auto* macText = new QLabel(QStringLiteral("We recommend configuring your Mac to run this program on Login. To do that, open "
                                              "\"System Preferences\" > \"Users  Groups\" and choose \"Login Items\" and add this "
                                              "application to open when you log in."),
                               layoutStart_Mac);
    macText->setTextFormat(Qt::PlainText);
    macText->setWordWrap(true);
    mac->addWidget(macText);
    root->addWidget(layoutStart_Mac);

    root->addSpacing(10);
    optiTunesXMLAutodiscover = new QRadioButton(QStringLiteral("Autodiscover iTunes XML"), this);
    optiTunesXMLLocation = new QRadioButton(QStringLiteral("iTunes XML Location"), this);
    root->addWidget(optiTunesXMLAutodiscover);
    root->addWidget(optiTunesXMLLocation);

    auto* location = new QGridLayout;
    location->setContentsMargins(24, 0, 0, 0);
    location->setHorizontalSpacing(6);
    txtiTunesXMLLocation = new QLineEdit(this);
    txtiTunesXMLLocation->setReadOnly(true);
    btniTunesXMLLocation = new QPushButton(QStringLiteral("..."), this);
    btniTunesXMLLocation->setFixedWidth(32);
    auto* hint = new QLabel(QStringLiteral("Note: This can be found in iTunes Preferences / Advanced."), this);
    location->addWidget(txtiTunesXMLLocation, 0, 0);
    location->addWidget(btniTunesXMLLocation, 0, 1);
    location->addWidget(hint, 1, 0, 1, 2);
    root->addLayout(location);

    root->addSpacing(10);
    root->addWidget(new QLabel(QStringLiteral("Look for iTunes XML changes every:"), this));
    auto* interval = new QHBoxLayout;
    interval->setContentsMargins(24, 0, 0, 0);
    lstiTunesXML_CheckInterval_InSeconds = new QComboBox(this);
    lstiTunesXML_CheckInterval_InSeconds->addItems({QStringLiteral("Minute"), QStringLiteral("10 minutes"), QStringLiteral("Hour")});
    // Starting with no item means the first real selection always emits currentIndexChanged.
    lstiTunesXML_CheckInterval_InSeconds->setCurrentIndex(-1);
    lstiTunesXML_CheckInterval_InSeconds->setMinimumWidth(160);
    interval->addWidget(lstiTunesXML_CheckInterval_InSeconds);
    interval->addStretch();
    root->addLayout(interval);

    root->addStretch();
    txtVersion = new QLabel(this);
    txtVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    root->addWidget(txtVersion);

    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnCancel->setFixedSize(80, 40);
    btnOK->setFixedSize(80, 40);
    btnOK->setDefault(true);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    root->addLayout(buttons);

    // Each control writes its value into the copy as soon as it changes.
    connect(cbxStartAutomatic, &QCheckBox::toggled, this, [this](bool AOn) { FConfig->SetStartAutomatic(AOn); });
    connect(cbxStartMinimized, &QCheckBox::toggled, this, [this](bool AOn) { FConfig->SetStartMinimized(AOn); });
    // The two radio buttons exclude each other (same parent): checking one
    // unchecks the other and both handlers run.
    connect(optiTunesXMLAutodiscover, &QRadioButton::toggled, this, [this](bool AOn) { FConfig->SetiTunesXML_Autodiscover(AOn); });
    // Unchecking this button comes with the other one being checked, whose handler sets
    // autodiscovery true, so the copy agrees whichever button fires last.
    connect(optiTunesXMLLocation, &QRadioButton::toggled, this, [this](bool AOn) { FConfig->SetiTunesXML_Autodiscover(!AOn); });
    connect(txtiTunesXMLLocation, &QLineEdit::textChanged, this, [this](const QString& AText) { FConfig->SetiTunesXML_Location(AText); });
    // The -1 reset in Prepare arrives here with seconds -1 and leaves the copy's interval alone.
    connect(lstiTunesXML_CheckInterval_InSeconds, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        const int seconds = IntervalSeconds(AIndex);
        if (seconds > 0)
            FConfig->SetiTunesXML_CheckInterval_InSeconds(seconds);
    });
    connect(btniTunesXMLLocation, &QPushButton::clicked, this, &TdlgConfig::btniTunesXMLLocationClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TdlgConfig::showEvent(QShowEvent* AEvent)
{
    // Centred on the screen, not on a main window that may still be hidden.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    QDialog::showEvent(AEvent);
}

// Any index outside 0..2, including the -1 of an empty selection, gives -1.
int TdlgConfig::IntervalSeconds(int AItemIndex)
{
    if (AItemIndex < 0 || AItemIndex >= int(std::size(IntervalChoices)))
        return -1;
    return IntervalChoices[AItemIndex];
}

// Rounds a stored interval up to the next offered choice: 30 gives item 0, 61 gives item 1, 601 or
// more gives item 2; zero and negative values land on item 0.
int TdlgConfig::IntervalItem(int ASeconds)
{
    if (ASeconds <= 60)
        return 0;
    if (ASeconds <= 600)
        return 1;
    return 2;
}

void TdlgConfig::Prepare(const TDOX_Configuration& AConfig)
{
    // The caller's object is not written by anything below; only the private copy changes.
    FConfig->Duplicate(&AConfig);
    // Read everything first: each setting below writes back into the copy.
    const bool startAutomatic = FConfig->StartAutomatic();
    const bool startMinimized = FConfig->StartMinimized();
    const bool autodiscover = FConfig->iTunesXML_Autodiscover();
    const QString location = FConfig->iTunesXML_Location();
    const int interval = FConfig->iTunesXML_CheckInterval_InSeconds();

    cbxStartAutomatic->setChecked(startAutomatic);
    cbxStartMinimized->setChecked(startMinimized);
    optiTunesXMLAutodiscover->setChecked(autodiscover);
    optiTunesXMLLocation->setChecked(!autodiscover);
    txtiTunesXMLLocation->setText(location);
    // Always a change from no selection, so the copy takes the item's seconds.
    lstiTunesXML_CheckInterval_InSeconds->setCurrentIndex(-1);
    // A stored 300 is therefore shown as "10 minutes" and the copy holds 600 afterwards, even if
    // the user changes nothing.
    lstiTunesXML_CheckInterval_InSeconds->setCurrentIndex(IntervalItem(interval));
}

bool TdlgConfig::Execute(const TDOX_Configuration& AConfig)
{
    // The controls are filled before exec, so the copy already holds AConfig plus any interval
    // rounding; after Cancel the copy may be edited, but false tells the caller to ignore it.
    Prepare(AConfig);
    return exec() == QDialog::Accepted;
}

QString TdlgConfig::ChooseLibraryFile(QWidget* AParent)
{
    // One existing .xml file, starting in the user's music folder.
    QFileDialog dialog(AParent, QStringLiteral("Select iTunes Music Library (XML) Location"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("iTunes Music Library (*.xml)"));
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setSizeGripEnabled(true);
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Only a regular file is returned, as an absolute path; anything else gives an empty string,
    // which the button handler treats like a cancel.
    const QFileInfo chosen(dialog.selectedFiles().constFirst());
    return chosen.isFile() ? chosen.absoluteFilePath() : QString();
}

void TdlgConfig::btniTunesXMLLocationClick()
{
    // With no chooser set the click does nothing.
    const QString file = FFileChooser ? FFileChooser(this) : QString();
    if (file.isEmpty())
        return;
    // Checking the location option first turns autodiscovery off in the copy through its toggle
    // handler; the text change then stores the path.
    optiTunesXMLLocation->setChecked(true);
    txtiTunesXMLLocation->setText(file);
}
