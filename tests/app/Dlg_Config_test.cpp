/*
 * Tests the settings dialog TdlgConfig: Prepare loads a settings object into its controls, Config
 * returns the edited copy, and Execute runs the dialog modally and reports OK versus Cancel. The
 * tests check how a stored check interval maps onto the list's items, that control changes reach
 * only the copy and not the caller's settings, that a file picked through an injected chooser
 * turns autodiscovery off, and that the modal loop can be ended by buttons pressed from a
 * zero-delay timer.
 */
#include "app/Dlg_Config.h"

#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Presses a button of the dialog once its modal loop runs.
void PressWhenShown(TdlgConfig& ADialog, QPushButton* AButton)
{
    // A zero-delay single shot fires only once an event loop turns, here the one inside Execute;
    // the visibility check keeps a click off a dialog that is not shown. The lambda holds the
    // dialog by reference, and parenting the timer on the dialog drops the call if the dialog is
    // destroyed first.
    QTimer::singleShot(0, &ADialog, [&ADialog, AButton] {
        if (ADialog.isVisible())
            AButton->click();
    });
}

} // namespace

TEST(SettingsDialog, IntervalIsRoundedToTheItemShown)
{
    struct TCase
    {
        int Stored;
        const char* Item;
        int Written;
    };
    // Each stored value is rounded up to the next item and capped at Hour: up to 60 is Minute, 61
    // to 600 is 10 minutes, above that Hour. So 61 shows "10 minutes" and writes 600, while -5 and
    // 0 show Minute and write 60.
    const TCase cases[] = {
        {-5, "Minute", 60},       {0, "Minute", 60},        {60, "Minute", 60},  {61, "10 minutes", 600}, {120, "10 minutes", 600},
        {300, "10 minutes", 600}, {600, "10 minutes", 600}, {601, "Hour", 3600}, {3600, "Hour", 3600},    {7200, "Hour", 3600},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Stored);
        TDOX_Configuration settings;
        settings.SetiTunesXML_CheckInterval_InSeconds(c.Stored);
        TdlgConfig dialog;
        dialog.Prepare(settings);
        EXPECT_EQ(dialog.lstiTunesXML_CheckInterval_InSeconds->currentText(), QString::fromUtf8(c.Item));
        EXPECT_EQ(dialog.Config().iTunesXML_CheckInterval_InSeconds(), c.Written);
        // Prepare leaves the passed settings alone; only the dialog's copy holds the rounded
        // value.
        EXPECT_EQ(settings.iTunesXML_CheckInterval_InSeconds(), c.Stored);
    }
}

TEST(SettingsDialog, ControlsShowAndWriteTheCopy)
{
    TDOX_Configuration settings;
    settings.SetStartAutomatic(true);
    settings.SetStartMinimized(false);
    settings.SetiTunesXML_Autodiscover(false);
    settings.SetiTunesXML_Location(QStringLiteral("/music/iTunes Music Library.xml"));
    TdlgConfig dialog;
    dialog.Prepare(settings);
    EXPECT_TRUE(dialog.cbxStartAutomatic->isChecked());
    EXPECT_FALSE(dialog.cbxStartMinimized->isChecked());
    EXPECT_FALSE(dialog.optiTunesXMLAutodiscover->isChecked());
    EXPECT_TRUE(dialog.optiTunesXMLLocation->isChecked());
    EXPECT_EQ(dialog.txtiTunesXMLLocation->text(), settings.iTunesXML_Location());
    EXPECT_TRUE(dialog.txtiTunesXMLLocation->isReadOnly());

    dialog.cbxStartAutomatic->setChecked(false);
    dialog.cbxStartMinimized->setChecked(true);
    dialog.optiTunesXMLAutodiscover->setChecked(true);
    // The two location options exclude each other, so checking autodiscovery unchecks the file
    // option.
    EXPECT_FALSE(dialog.optiTunesXMLLocation->isChecked());
    // The third item, Hour, which Config writes as 3600.
    dialog.lstiTunesXML_CheckInterval_InSeconds->setCurrentIndex(2);
    EXPECT_FALSE(dialog.Config().StartAutomatic());
    EXPECT_TRUE(dialog.Config().StartMinimized());
    EXPECT_TRUE(dialog.Config().iTunesXML_Autodiscover());
    EXPECT_EQ(dialog.Config().iTunesXML_CheckInterval_InSeconds(), 3600);
    // The caller's settings change only when it adopts the copy.
    EXPECT_TRUE(settings.StartAutomatic());
    EXPECT_FALSE(settings.iTunesXML_Autodiscover());

    // This platform starts programs at login through the check box, so its panel shows.
    EXPECT_FALSE(dialog.layoutStart_Win->isHidden());
    EXPECT_TRUE(dialog.layoutStart_Mac->isHidden());
    EXPECT_TRUE(dialog.txtVersion->text().startsWith(QStringLiteral("Version: 1.")));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Settings"));
    // The dialog keeps a fixed size.
    EXPECT_EQ(dialog.size(), QSize(557, 341));
}

TEST(SettingsDialog, ChosenFileSwitchesAutodiscoveryOff)
{
    TDOX_Configuration settings; // autodiscovery on
    TdlgConfig dialog;
    dialog.Prepare(settings);
    ASSERT_TRUE(dialog.optiTunesXMLAutodiscover->isChecked());

    // An empty answer from the chooser, as from a cancelled file dialog, changes neither the
    // option nor the empty location.
    dialog.SetFileChooser([](QWidget*) { return QString(); });
    dialog.btniTunesXMLLocation->click();
    EXPECT_TRUE(dialog.optiTunesXMLAutodiscover->isChecked());
    EXPECT_TRUE(dialog.Config().iTunesXML_Autodiscover());
    EXPECT_TRUE(dialog.txtiTunesXMLLocation->text().isEmpty());

    // A non-empty path becomes the location and moves the choice to the file option.
    dialog.SetFileChooser([](QWidget*) { return QStringLiteral("/home/u/Music/Library.xml"); });
    dialog.btniTunesXMLLocation->click();
    EXPECT_TRUE(dialog.optiTunesXMLLocation->isChecked());
    EXPECT_FALSE(dialog.optiTunesXMLAutodiscover->isChecked());
    EXPECT_FALSE(dialog.Config().iTunesXML_Autodiscover());
    EXPECT_EQ(dialog.Config().iTunesXML_Location(), QStringLiteral("/home/u/Music/Library.xml"));
}

TEST(SettingsDialog, ExecuteTellsOkFromCancel)
{
    TDOX_Configuration settings;
    settings.SetiTunesXML_CheckInterval_InSeconds(120);
    {
        TdlgConfig dialog;
        PressWhenShown(dialog, dialog.btnOK);
        EXPECT_TRUE(dialog.Execute(settings));
        // Execute loads the settings as Prepare does, so the stored 120 becomes 600 in the
        // dialog's copy while the caller's value stays 120, as checked at the end.
        EXPECT_EQ(dialog.Config().iTunesXML_CheckInterval_InSeconds(), 600);
    }
    {
        TdlgConfig dialog;
        // The check box changes inside the modal loop and Cancel then ends it; Execute returns
        // false and the caller's StartMinimized remains false.
        QTimer::singleShot(0, &dialog, [&dialog] {
            dialog.cbxStartMinimized->setChecked(true);
            dialog.btnCancel->click();
        });
        EXPECT_FALSE(dialog.Execute(settings));
    }
    EXPECT_EQ(settings.iTunesXML_CheckInterval_InSeconds(), 120);
    EXPECT_FALSE(settings.StartMinimized());
}
