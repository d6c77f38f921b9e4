#pragma once

#include "drive/Data_ExternalMusicDrive.h"
#include "server/Agent_HttpToSystem.h"
#include "server/ServerReplyBounds.h"

#include <QString>

#include <cstdint>

class TDOC_ExternalDrive;

// A request about a server's external drives; its reply is the server's
// external-music-drive document.
using TAgent_ExternalMusicDrive = TAgent_HttpToSystem<TDOC_ExternalMusicDrive>;

// What a "fetch" found.
enum class TDriveFinding : std::uint8_t {
    None,         // no drive attached
    Formatted,    // one drive that already carries the music volume
    NotFormatted, // one drive to be formatted first
    TooMany,      // two or more: which one is meant is unclear
};

// The external music drive requests and their texts, shared by the wizard,
// the dismount action and the headless front end.
class TExternalMusicDrive
{
public:
    // "fetch", "format", "mount" or "dismount"; the device is sent only when given.
    static QString Url(const QString& AIPAddress, const QString& AAction, const QString& ADevice = QString());
    // Made, not started, tagged with the action and bounded as that action needs.
    static TAgent_ExternalMusicDrive* MakeAgent(const QString& AIPAddress, const QString& AAction, const QString& ADevice,
                                                const TServerReplyBounds& ABounds);

    static TDriveFinding Evaluate(const TDOC_ExternalMusicDrive& AConfig);
    // Model and size, then the label in quotes when there is one.
    static QString Description(const TDOC_ExternalDrive& ADrive);

    static QString FetchError(const QString& AResponseText);
    static QString NoDrives();
    static QString TooManyDrives();
    static QString AlreadyFormatted();
    static QString EraseWarning();
    static QString RescanFirst();
    static QString DismountFailed(const QString& AResponseText);
    // The fixed text and, when the server gave one, an empty line and its text.
    static QString WithResponse(const QString& AText, const QString& AResponseText);
};
