/*
 * Turns the system API's path enumerators into URL text and back through one table indexed by
 * ordinal, then builds request URLs from address, port, API root, path and action. The GetUrl
 * overloads chain: those without a port pass DefaultPort, and those with an action build the plain
 * URL first and then append the encoded action.
 */
#include "server/Constants.h"

#include "dataobject/Zyph_UriCoder.h"
#include "dataobject/Zyph_XML_DataObject_Base.h"
#include "net/IPv4Address.h"

namespace {

// Indexed by the enumerator's ordinal, so entries must stay in enum order and number exactly
// ServerSystemAPI_RelPathCount; the array's declared size rejects extra entries at compile time.
const char* const RelPaths[ServerSystemAPI_RelPathCount] = {
    "",
    "/discover",
    "/manage/logging",
    "/manage/license",
    "/manage/cleanmachine",
    "/install/watchdog",
    "/install/core",
    "/install/lms",
    "/install/lmspluginset",
    "/install/playfi",
    "/install/squeezelite",
    "/install/crestroncrpc",
    "/manage/network/name",
    "/manage/network/interface",
    "/manage/apt",
    "/manage/samba",
    "/manage/lms/accounts",
    "/manage/lms/account/tunein",
    "/manage/lms/account/mysqueezebox",
    "/manage/lms/account/googlemusic",
    "/manage/lms/account/spotify",
    "/manage/lms/medialocations",
    "/manage/squeezelite",
    "/manage/cdripper",
    "/manage/customhome_viaapi",
    "/manage/playenforcer",
    "/browse/filesystem",
    "/manage/remotemachines",
    "/manage/externalmusicdrive",
    "/manage/itunes/extended",
    "/manage/playfimx",
    "/manage/playfimx_x",
    "/manage/crestroncrpc",
    "/control/lms",
    "/sms/iheartradio/v1",
    "/sms/pandora/v1",
    "/sms/spotifyfamily",
    "/sms/siriusxm",
    "/sms/siriusxm/lms",
    "/sms/soundmachine",
    "/sms/spotify/v1",
};

const QString ApiRoot = QStringLiteral("/zaq/api/1");

} // namespace

QString TUriTool_ServerSystemAPI::RelPath_ToString(TUri_ServerSystemAPI_RelPath ARelPath)
{
    const int ordinal = int(ARelPath);
    // Converting to int first lets a value outside the table, such as 41 or higher, return an
    // empty string instead of reading past the array.
    if (ordinal < 0 || ordinal >= ServerSystemAPI_RelPathCount)
        return QString();
    return QString::fromLatin1(RelPaths[ordinal]);
}

TUri_ServerSystemAPI_RelPath TUriTool_ServerSystemAPI::RelPath_FromString(const QString& ARelPath)
{
    auto result = sarpInvalid;
    // An empty string returns sarpInvalid here, so the loop never matches the table's first entry.
    if (ARelPath.isEmpty())
        return result;
    // The loop does not break, so if two entries were equal the later ordinal would win.
    for (int i = 0; i < ServerSystemAPI_RelPathCount; ++i)
        if (ARelPath == QLatin1String(RelPaths[i]))
            result = TUri_ServerSystemAPI_RelPath(i);
    return result;
}

QString TUriTool_ServerSystemAPI::FullPath_ToString(TUri_ServerSystemAPI_RelPath ARelPath)
{
    return ApiRoot + RelPath_ToString(ARelPath);
}

QString TUriTool_ServerSystemAPI::GetUrl(const QString& AIPAddress, TUri_ServerSystemAPI_RelPath ARelPath)
{
    return GetUrl(AIPAddress, DefaultPort, ARelPath);
}

QString TUriTool_ServerSystemAPI::GetUrl(const QString& AIPAddress, std::int32_t AHttpPort, TUri_ServerSystemAPI_RelPath ARelPath)
{
    QString url;
    // With no address or a port of zero or less, the result is only the path, e.g.
    // "/zaq/api/1/discover" for sarpDiscover.
    if (!AIPAddress.isEmpty() && AHttpPort > 0)
        url = QStringLiteral("http://") + TIPv4Address::UrlHost(TrimControl(AIPAddress)) + QLatin1Char(':') + QString::number(AHttpPort);
    return url + FullPath_ToString(ARelPath);
}

QString TUriTool_ServerSystemAPI::GetUrl(const QString& AIPAddress, TUri_ServerSystemAPI_RelPath ARelPath, const QString& Action)
{
    return GetUrl(AIPAddress, DefaultPort, ARelPath, Action);
}

QString TUriTool_ServerSystemAPI::GetUrl(const QString& AIPAddress, std::int32_t AHttpPort, TUri_ServerSystemAPI_RelPath ARelPath,
                                         const QString& Action)
{
    // The action is percent-encoded, and callers add more parameters after it with "&".
    return GetUrl(AIPAddress, AHttpPort, ARelPath) + QStringLiteral("?action=") + TUriCoder::Encode(Action);
}
