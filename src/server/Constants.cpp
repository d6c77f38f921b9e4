#include "server/Constants.h"

#include "dataobject/Zyph_UriCoder.h"
#include "dataobject/Zyph_XML_DataObject_Base.h"
#include "net/IPv4Address.h"

namespace {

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

QString TUriTool_ServerSystemAPI::RelPath_ToString(TUri_ServerSystemAPI_RelPath RelPath)
{
    const int ordinal = int(RelPath);
    if (ordinal < 0 || ordinal >= ServerSystemAPI_RelPathCount)
        return QString();
    return QString::fromLatin1(RelPaths[ordinal]);
}

TUri_ServerSystemAPI_RelPath TUriTool_ServerSystemAPI::RelPath_FromString(const QString& RelPath)
{
    auto result = sarpInvalid;
    if (RelPath.isEmpty())
        return result;
    for (int i = 0; i < ServerSystemAPI_RelPathCount; ++i)
        if (RelPath == QLatin1String(RelPaths[i]))
            result = TUri_ServerSystemAPI_RelPath(i);
    return result;
}

QString TUriTool_ServerSystemAPI::FullPath_ToString(TUri_ServerSystemAPI_RelPath RelPath)
{
    return ApiRoot + RelPath_ToString(RelPath);
}

QString TUriTool_ServerSystemAPI::GetUrl(const QString& IPAddress, TUri_ServerSystemAPI_RelPath RelPath)
{
    return GetUrl(IPAddress, DefaultPort, RelPath);
}

QString TUriTool_ServerSystemAPI::GetUrl(const QString& IPAddress, std::int32_t HttpPort, TUri_ServerSystemAPI_RelPath RelPath)
{
    QString url;
    if (!IPAddress.isEmpty() && HttpPort > 0)
        url = QStringLiteral("http://") + TIPv4Address::UrlHost(TrimControl(IPAddress)) + QLatin1Char(':') +
              QString::number(HttpPort);
    return url + FullPath_ToString(RelPath);
}

QString TUriTool_ServerSystemAPI::GetUrl(const QString& IPAddress, TUri_ServerSystemAPI_RelPath RelPath, const QString& Action)
{
    return GetUrl(IPAddress, DefaultPort, RelPath, Action);
}

QString TUriTool_ServerSystemAPI::GetUrl(const QString& IPAddress, std::int32_t HttpPort, TUri_ServerSystemAPI_RelPath RelPath,
                                         const QString& Action)
{
    return GetUrl(IPAddress, HttpPort, RelPath) + QStringLiteral("?action=") + TUriCoder::Encode(Action);
}
