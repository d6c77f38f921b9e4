#pragma once

#include "config/Config.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// The settings dialog: edits its own copy of the settings and tells the caller
// whether the user confirmed; the caller adopts and saves the copy.
class TdlgConfig : public QDialog
{
    Q_OBJECT

public:
    // Returns the chosen file's full path, empty when the user cancelled.
    using TFileChooser = std::function<QString(QWidget* AParent)>;

    explicit TdlgConfig(QWidget* AOwner = nullptr);
    ~TdlgConfig() override;

    const TDOX_Configuration& Config() const { return *FConfig; }

    // Copies AConfig, sets the controls from the copy, shows the dialog modally
    // and returns true exactly when it was closed with OK.
    bool Execute(const TDOX_Configuration& AConfig);
    // The controls set from AConfig, for a caller that shows the dialog itself.
    void Prepare(const TDOX_Configuration& AConfig);

    // Seconds written for the item of the interval list; -1 for no item.
    static int IntervalSeconds(int AItemIndex);
    // The item shown for a stored interval.
    static int IntervalItem(int ASeconds);

    // Tests answer the file chooser themselves.
    void SetFileChooser(TFileChooser AChooser) { FFileChooser = std::move(AChooser); }
    static QString ChooseLibraryFile(QWidget* AParent);

    QCheckBox* cbxStartAutomatic = nullptr;
    QCheckBox* cbxStartMinimized = nullptr;
    QRadioButton* optiTunesXMLAutodiscover = nullptr;
    QRadioButton* optiTunesXMLLocation = nullptr;
    QLineEdit* txtiTunesXMLLocation = nullptr;
    QPushButton* btniTunesXMLLocation = nullptr;
    QComboBox* lstiTunesXML_CheckInterval_InSeconds = nullptr;
    QLabel* txtVersion = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnOK = nullptr;
    QWidget* layoutStart_Win = nullptr;
    QWidget* layoutStart_Mac = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void BuildControls();
    void btniTunesXMLLocationClick();

    std::unique_ptr<TDOX_Configuration> FConfig;
    TFileChooser FFileChooser;
};
