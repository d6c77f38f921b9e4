#pragma once

#include <QString>

#include <cstdint>

// Every path of the servers' system API, below the API root. The ordinals are
// the servers' own and must not change.
enum TUri_ServerSystemAPI_RelPath : std::uint8_t {
    sarpInvalid,
    sarpDiscover,
    sarpManage_Logging,
    sarpManage_License,
    sarpManage_CleanMachine,
    sarpInstall_Watchdog,
    sarpInstall_Core,
    sarpInstall_LMS,
    sarpInstall_LMSPluginSet,
    sarpInstall_PlayFi,
    sarpInstall_Squeezelite,
    sarpInstall_CrestronCRPC,
    sarpManage_Network_Name,
    sarpManage_Network_Interface,
    sarpManage_AdvancedPackageTool,
    sarpManage_Samba,
    sarpManage_LMS_Accounts,
    sarpManage_LMS_AccountTuneIn,
    sarpManage_LMS_AccountMySqueezebox,
    sarpManage_LMS_AccountGoogleMusic,
    sarpManage_LMS_AccountSpotify,
    sarpManage_LMS_MediaLocations,
    sarpManage_Squeezelite,
    sarpManage_CDRipper,
    sarpManage_CustomHome_viaAPI,
    sarpManage_PlayEnforcer,
    sarpBrowse_LocalFileSystem,
    sarpManage_RemoteMachines,
    sarpManage_ExternalMusicDrive,
    sarpManage_iTunes_Extended,
    sarpManage_PlayFi_MX,
    sarpManage_PlayFi_MX_Experimental,
    sarpManage_CrestronCRPC,
    sarpControl_LMS,
    sarpSMS_iHeartRadioV1,
    sarpSMS_PandoraV1,
    sarpSMS_SpotifyFamily,
    sarpSMS_SiriusXM,
    sarpSMS_SiriusXM_LMSJSON,
    sarpSMS_SoundMachine,
    sarpSMS_SpotifyV1,
};

inline constexpr int ServerSystemAPI_RelPathCount = 41;

// URLs of a server's system API: "http://" address ":" port "/zaq/api/1" path
// ["?action=" action], the address in its canonical decimal form. Callers
// append their own query parameters.
class TUriTool_ServerSystemAPI
{
public:
    static constexpr int DefaultPort = 9720;

    // Empty for sarpInvalid and for ordinals outside the table.
    static QString RelPath_ToString(TUri_ServerSystemAPI_RelPath ARelPath);
    // Exact, case-sensitive, untrimmed; sarpInvalid when nothing matches.
    static TUri_ServerSystemAPI_RelPath RelPath_FromString(const QString& ARelPath);
    static QString FullPath_ToString(TUri_ServerSystemAPI_RelPath ARelPath);

    // Without an address or with a port that is not positive: the bare path.
    static QString GetUrl(const QString& AIPAddress, TUri_ServerSystemAPI_RelPath ARelPath);
    static QString GetUrl(const QString& AIPAddress, std::int32_t AHttpPort, TUri_ServerSystemAPI_RelPath ARelPath);
    // The action is always written, an empty one too.
    static QString GetUrl(const QString& AIPAddress, TUri_ServerSystemAPI_RelPath ARelPath, const QString& Action);
    static QString GetUrl(const QString& AIPAddress, std::int32_t AHttpPort, TUri_ServerSystemAPI_RelPath ARelPath, const QString& Action);
};
