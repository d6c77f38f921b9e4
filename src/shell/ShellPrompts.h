#pragma once

#include <QString>

#include <cstdint>

class TDOX_Configuration;

// The questions the controller puts to the user. The window answers them with
// message boxes and dialogs; the headless front end answers them itself.
enum class TPromptKind : std::uint8_t { Confirmation, Error, Warning };
enum class TPromptButtons : std::uint8_t { OK, YesNo, YesNoCancel };
enum class TPromptAnswer : std::uint8_t { OK, Yes, No, Cancel };

enum class TPromptId : std::uint8_t {
    LocateLibrary,       // the library file is missing at start-up: look for it now?
    LibraryStillMissing, // still missing after the settings were confirmed
    SaveConfigFailed,    // the settings could not be saved
    CloseQuery,          // exit, keep running hidden, or stay
    ConfigureDrive,      // a post found the server's music drive not ready
    DismountFailed,      // a dismount request failed
    SaveUpdateFailed,    // the update archive could not be saved
    AddByAddressFailed,  // a server to add by address is no address or did not answer
};

struct TPrompt
{
    TPromptId Id = TPromptId::LocateLibrary;
    TPromptKind Kind = TPromptKind::Confirmation;
    TPromptButtons Buttons = TPromptButtons::OK;
    QString Text;
    // The server a question is about, when there is one.
    QString IPAddress;
};

class TShellPrompts
{
public:
    virtual ~TShellPrompts() = default;

    // Shows the box modally; the event loop keeps running meanwhile.
    virtual TPromptAnswer Ask(const TPrompt& APrompt) = 0;
    // Runs the settings dialog on AConfig, a copy the caller adopts on true (OK).
    virtual bool EditSettings(TDOX_Configuration& AConfig) = 0;
    // Runs the external music drive wizard for the server; true when finished with OK.
    virtual bool RunDriveWizard(const QString& AIPAddress) = 0;
};

// Answers without a user: never looks for the library, never sets up a
// drive, exits when asked to close, acknowledges every message.
class TShellPrompts_Headless : public TShellPrompts
{
public:
    TPromptAnswer Ask(const TPrompt& APrompt) override;
    bool EditSettings(TDOX_Configuration& AConfig) override;
    bool RunDriveWizard(const QString& AIPAddress) override;
};
