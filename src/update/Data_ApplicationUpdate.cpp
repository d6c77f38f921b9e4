/*
 * Holds the fields of the update descriptor and writes and reads them as child elements of the
 * document's root node. The accessors for the running platform pick the macOS or the Windows
 * entries at compile time. UpdateAvailable combines a complete setup entry for this platform with
 * a version comparison. The text of a setup kind is mapped to and from the three-valued enum.
 */
#include "update/Data_ApplicationUpdate.h"

#include "update/Zyph_Application_Version.h"

#include <QMutexLocker>

namespace {
// Writing and reading use the same element names, so renaming one of them changes both directions
// at once.
const QString kAppName = QStringLiteral("application_name");
const QString kVersion = QStringLiteral("version");
const QString kUpdaterWinUrl = QStringLiteral("updater_win_url");
const QString kUpdaterMacUrl = QStringLiteral("updater_mac_url");
const QString kSetupWinFilename = QStringLiteral("setup_win_filename");
const QString kSetupWinUrl = QStringLiteral("setup_win_url");
const QString kSetupWinKind = QStringLiteral("setup_win_kind");
const QString kSetupMacFilename = QStringLiteral("setup_mac_filename");
const QString kSetupMacUrl = QStringLiteral("setup_mac_url");
const QString kSetupMacKind = QStringLiteral("setup_mac_kind");
} // namespace

QString TApplicationUpdateKind_Helper::ToString(TApplicationUpdateKind AKind)
{
    // ukUnknown, and any value outside the enum, maps to an empty string, which FromString reads
    // back as ukUnknown.
    switch (AKind) {
    case ukEXE: return QStringLiteral("EXE");
    case ukZIP: return QStringLiteral("ZIP");
    case ukUnknown: break;
    }
    return {};
}

TApplicationUpdateKind TApplicationUpdateKind_Helper::FromString(const QString& AKind)
{
    QString text = AKind;
    // Only ASCII a to z is upper-cased, whatever the locale, e.g. "Zip" becomes "ZIP"; TrimControl
    // then runs on the upper-cased text.
    for (QChar& c : text)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    text = TrimControl(text);
    if (text == QStringLiteral("EXE"))
        return ukEXE;
    if (text == QStringLiteral("ZIP"))
        return ukZIP;
    return ukUnknown;
}

TDOC_ApplicationUpdate::TDOC_ApplicationUpdate()
    : TDOX_FileDocument(QStringLiteral("application_update"), QString::fromLatin1(kDocumentName))
{
    // A new document starts with every string empty and both kinds set to ukUnknown.
    Initialize();
}

TDOC_ApplicationUpdate::TDOC_ApplicationUpdate(const TDOC_ApplicationUpdate& AObj) : TDOC_ApplicationUpdate()
{
    // The copy is delegated to Duplicate, so the base part is copied by TDOX_Base::Duplicate as
    // well.
    Duplicate(&AObj);
}

TDOC_ApplicationUpdate::~TDOC_ApplicationUpdate() = default;

void TDOC_ApplicationUpdate::Initialize()
{
    TDOX_Base::Initialize();
    FAppName.clear();
    FVersion.clear();
    FUpdater_Win_Url.clear();
    FUpdater_Mac_Url.clear();
    FSetup_Win_Filename.clear();
    FSetup_Win_Url.clear();
    FSetup_Win_Kind = ukUnknown;
    FSetup_Mac_Filename.clear();
    FSetup_Mac_Url.clear();
    FSetup_Mac_Kind = ukUnknown;
}

void TDOC_ApplicationUpdate::Duplicate(const TDOX_Base* AObj)
{
    TDOX_Base::Duplicate(AObj);
    const auto* src = dynamic_cast<const TDOC_ApplicationUpdate*>(AObj);
    // A source of another type copies only the base part and leaves these fields as they were.
    if (!src)
        return;
    FAppName = src->FAppName;
    FVersion = src->FVersion;
    FUpdater_Win_Url = src->FUpdater_Win_Url;
    FUpdater_Mac_Url = src->FUpdater_Mac_Url;
    FSetup_Win_Filename = src->FSetup_Win_Filename;
    FSetup_Win_Url = src->FSetup_Win_Url;
    FSetup_Win_Kind = src->FSetup_Win_Kind;
    FSetup_Mac_Filename = src->FSetup_Mac_Filename;
    FSetup_Mac_Url = src->FSetup_Mac_Url;
    FSetup_Mac_Kind = src->FSetup_Mac_Kind;
}

void TDOC_ApplicationUpdate::WriteToNode(const TXmlWriteNode& ANode) const
{
    TDOX_Base::WriteToNode(ANode);
    // An empty write node gets only what the base wrote.
    if (!ANode)
        return;
    ChildNode_Write_AsString(ANode, kAppName, FAppName);
    ChildNode_Write_AsString(ANode, kVersion, FVersion);
    ChildNode_Write_AsString(ANode, kUpdaterWinUrl, FUpdater_Win_Url);
    ChildNode_Write_AsString(ANode, kUpdaterMacUrl, FUpdater_Mac_Url);
    ChildNode_Write_AsString(ANode, kSetupWinFilename, FSetup_Win_Filename);
    ChildNode_Write_AsString(ANode, kSetupWinUrl, FSetup_Win_Url);
    ChildNode_Write_AsString(ANode, kSetupWinKind, TApplicationUpdateKind_Helper::ToString(FSetup_Win_Kind));
    ChildNode_Write_AsString(ANode, kSetupMacFilename, FSetup_Mac_Filename);
    ChildNode_Write_AsString(ANode, kSetupMacUrl, FSetup_Mac_Url);
    ChildNode_Write_AsString(ANode, kSetupMacKind, TApplicationUpdateKind_Helper::ToString(FSetup_Mac_Kind));
}

void TDOC_ApplicationUpdate::ReadFromNode(const TXmlReadNode& ANode)
{
    TDOX_Base::ReadFromNode(ANode);
    if (ANode.isNull())
        return;
    // Each string falls back to its current value when its element is absent, so reading into an
    // initialized document leaves a missing entry empty.
    FAppName = ChildNode_Read_AsString(ANode, kAppName, FAppName);
    FVersion = ChildNode_Read_AsString(ANode, kVersion, FVersion);
    FUpdater_Win_Url = ChildNode_Read_AsString(ANode, kUpdaterWinUrl, FUpdater_Win_Url);
    FUpdater_Mac_Url = ChildNode_Read_AsString(ANode, kUpdaterMacUrl, FUpdater_Mac_Url);
    FSetup_Win_Filename = ChildNode_Read_AsString(ANode, kSetupWinFilename, FSetup_Win_Filename);
    FSetup_Win_Url = ChildNode_Read_AsString(ANode, kSetupWinUrl, FSetup_Win_Url);
    // Kinds are read with an empty fallback instead, so a missing kind element always gives
    // ukUnknown and never the previous kind.
    FSetup_Win_Kind = TApplicationUpdateKind_Helper::FromString(ChildNode_Read_AsString(ANode, kSetupWinKind, QString()));
    FSetup_Mac_Filename = ChildNode_Read_AsString(ANode, kSetupMacFilename, FSetup_Mac_Filename);
    FSetup_Mac_Url = ChildNode_Read_AsString(ANode, kSetupMacUrl, FSetup_Mac_Url);
    FSetup_Mac_Kind = TApplicationUpdateKind_Helper::FromString(ChildNode_Read_AsString(ANode, kSetupMacKind, QString()));
}

#ifdef Q_OS_MACOS
// A macOS build returns the Mac entries; every other build returns the Windows ones.
const QString& TDOC_ApplicationUpdate::Updater_Url() const
{
    return FUpdater_Mac_Url;
}
const QString& TDOC_ApplicationUpdate::Setup_Filename() const
{
    return FSetup_Mac_Filename;
}
const QString& TDOC_ApplicationUpdate::Setup_Url() const
{
    return FSetup_Mac_Url;
}
TApplicationUpdateKind TDOC_ApplicationUpdate::Setup_Kind() const
{
    return FSetup_Mac_Kind;
}
#else
const QString& TDOC_ApplicationUpdate::Updater_Url() const
{
    return FUpdater_Win_Url;
}
const QString& TDOC_ApplicationUpdate::Setup_Filename() const
{
    return FSetup_Win_Filename;
}
const QString& TDOC_ApplicationUpdate::Setup_Url() const
{
    return FSetup_Win_Url;
}
TApplicationUpdateKind TDOC_ApplicationUpdate::Setup_Kind() const
{
    return FSetup_Win_Kind;
}
#endif

bool TDOC_ApplicationUpdate::Setup_OK() const
{
    // All three parts are required; e.g. a ZIP entry that has a file name but no address fails.
    return !Setup_Filename().isEmpty() && !Setup_Url().isEmpty() && Setup_Kind() != ukUnknown;
}

bool TDOC_ApplicationUpdate::UpdateAvailable(const QString& ACurrentVersion) const
{
    // Compare is below zero only when the current version is older; an empty announced version
    // never counts as an update.
    return !FVersion.isEmpty() && Setup_OK() && TqelUtil_ApplicationVersion::Compare(ACurrentVersion, FVersion) < 0;
}
