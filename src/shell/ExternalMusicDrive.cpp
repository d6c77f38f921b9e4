/*
 * Builds the request URLs for a server's external music drive actions, reduces a fetched drive
 * list to one finding, and supplies the user texts for each outcome. MakeAgent joins a URL to
 * reply limits and a tag; callers then set a terminate handler, start the agent and read the
 * finding with Evaluate.
 */
#include "shell/ExternalMusicDrive.h"

#include "dataobject/Zyph_UriCoder.h"
#include "drive/Data_ExternalDrive.h"
#include "drive/Data_ExternalDrive_List.h"
#include "server/Constants.h"

QString TExternalMusicDrive::Url(const QString& AIPAddress, const QString& AAction, const QString& ADevice)
{
    QString url = TUriTool_ServerSystemAPI::GetUrl(AIPAddress, sarpManage_ExternalMusicDrive, AAction);
    // The device is appended, URI-encoded, only when given, so a request made without one carries
    // no device parameter at all.
    if (!ADevice.isEmpty())
        url += QStringLiteral("&device=") + TUriCoder::Encode(ADevice);
    return url;
}

TAgent_ExternalMusicDrive* TExternalMusicDrive::MakeAgent(const QString& AIPAddress, const QString& AAction, const QString& ADevice,
                                                          const TServerReplyBounds& ABounds)
{
    // The agent is returned unstarted. Its tag is the action, which a caller may replace, as the
    // dismount path in the shell controller does with the server address.
    auto* agent = new TAgent_ExternalMusicDrive(Url(AIPAddress, AAction, ADevice));
    agent->SetLimits(ABounds.LimitsFor(AAction));
    agent->SetTagString(AAction);
    return agent;
}

TDriveFinding TExternalMusicDrive::Evaluate(const TDOC_ExternalMusicDrive& AConfig)
{
    const TDOC_ExternalDriveList& drives = AConfig.KnownDrives();
    // Zero drives gives None and two or more give TooMany before any entry is looked at, so
    // GetEntry(0) is reached only with exactly one drive.
    if (drives.Count() == 0)
        return TDriveFinding::None;
    if (drives.Count() > 1)
        return TDriveFinding::TooMany;
    return drives.GetEntry(0)->IsFormatted() ? TDriveFinding::Formatted : TDriveFinding::NotFormatted;
}

QString TExternalMusicDrive::Description(const TDOC_ExternalDrive& ADrive)
{
    // For example, a model, a size text "2 TB" and a label "Music" give the model, then (2 TB),
    // then labeled "Music"; an empty label leaves off everything after the closing parenthesis.
    QString text = ADrive.DriveModel() + QStringLiteral(" (") + ADrive.TotalSizeS() + QStringLiteral(")");
    if (!ADrive.PartitionVolumeLabel().isEmpty())
        text += QStringLiteral(" labeled \"") + ADrive.PartitionVolumeLabel() + QStringLiteral("\"");
    return text;
}

QString TExternalMusicDrive::WithResponse(const QString& AText, const QString& AResponseText)
{
    // With no server text the fixed text is returned alone; otherwise two CRLF pairs put an empty
    // line between the two.
    if (AResponseText.isEmpty())
        return AText;
    return AText + QStringLiteral("\r\n") + QStringLiteral("\r\n") + AResponseText;
}

QString TExternalMusicDrive::FetchError(const QString& AResponseText)
{
    return WithResponse(QStringLiteral("There was an error fetching data."), AResponseText);
}

QString TExternalMusicDrive::NoDrives()
{
    return QStringLiteral("No drives were found.\r\nPlease plug in your external drive and search again.");
}

QString TExternalMusicDrive::TooManyDrives()
{
    return QStringLiteral("Too many drives were found.\r\nPlease remove all but the external drive and search again.");
}

QString TExternalMusicDrive::AlreadyFormatted()
{
    return QStringLiteral("One drive has been found and appears to already be formatted.\r\nWould you like to use this drive?");
}

QString TExternalMusicDrive::EraseWarning()
{
    return QStringLiteral("Warning: Any data currently on the external USB drive\r\nwill be erased. This cannot be "
                          "undone.\r\n\r\nDo you want to proceed?");
}

QString TExternalMusicDrive::RescanFirst()
{
    return QStringLiteral("Please return to the previous step and re-scan for external drives.");
}

QString TExternalMusicDrive::DismountFailed(const QString& AResponseText)
{
    return WithResponse(QStringLiteral("The drive could not be dismounted.\r\n\r\n"
                                       "This can happen because the drive is in use.\r\n"
                                       "Try stopping all playback and clearing or unloading all playlists.\r\n"
                                       "If there are other copies of this software running on \r\n"
                                       "other computers, they should be termnated as well."),
                        AResponseText);
}
