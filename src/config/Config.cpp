/*
 * Keeps the user's settings, writes them as child elements of an XML document and reads them back,
 * and loads or saves the settings file in a given per-user folder. Every read passes the current
 * value as its default, so a missing element leaves what Initialize set. LoadConfig resets the
 * settings, creates a missing file from the defaults, then reads it; SaveConfig only writes. Both
 * return false when the user folder is empty or is not a directory.
 */
#include "config/Config.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

namespace {
const QString kStartAutomatic = QStringLiteral("start_automatic");
const QString kStartMinimized = QStringLiteral("start_minimized");
const QString kAutodiscover = QStringLiteral("itunes_xml_autodiscover");
const QString kLocation = QStringLiteral("itunes_xml_location");
const QString kCheckInterval = QStringLiteral("itunes_xml_checkinterval_inseconds");
const QString kExtensions = QStringLiteral("accepted_file_extensions");
const QString kExtension = QStringLiteral("extension");
} // namespace

TDOX_Configuration::TDOX_Configuration() : TDOX_FileDocument(QStringLiteral("configuration"), QString::fromLatin1(kDocumentName))
{
    Initialize();
}

TDOX_Configuration::TDOX_Configuration(const TDOX_Configuration& AObj) : TDOX_Configuration()
{
    Duplicate(&AObj);
}

TDOX_Configuration::~TDOX_Configuration() = default;

const QStringList& TDOX_Configuration::DefaultFileExtensions()
{
    static const QStringList extensions = {
        QStringLiteral(".aac"),  QStringLiteral(".aif"), QStringLiteral(".aiff"),
        QStringLiteral(".flac"), QStringLiteral(".m4a"), QStringLiteral(".mp3"),
    };
    return extensions;
}

void TDOX_Configuration::Initialize()
{
    TDOX_Base::Initialize();
    FStartAutomatic = false;
    FStartMinimized = false;
    FiTunesXML_Autodiscover = true;
    FiTunesXML_Location.clear();
    FiTunesXML_CheckInterval_InSeconds = kDefaultCheckInterval;
    // The extension list is cleared here as well, which matters because ReadFromNode appends to
    // it.
    FFileExtensions.clear();
}

void TDOX_Configuration::Duplicate(const TDOX_Base* AObj)
{
    TDOX_Base::Duplicate(AObj);
    // A source of another type copies only the base fields and leaves these unchanged.
    const auto* src = dynamic_cast<const TDOX_Configuration*>(AObj);
    if (!src)
        return;
    FStartAutomatic = src->FStartAutomatic;
    FStartMinimized = src->FStartMinimized;
    FiTunesXML_Autodiscover = src->FiTunesXML_Autodiscover;
    FiTunesXML_Location = src->FiTunesXML_Location;
    FiTunesXML_CheckInterval_InSeconds = src->FiTunesXML_CheckInterval_InSeconds;
    FFileExtensions = src->FFileExtensions;
}

void TDOX_Configuration::WriteToNode(const TXmlWriteNode& ANode) const
{
    TDOX_Base::WriteToNode(ANode);
    if (!ANode)
        return;
    ChildNode_Write_AsBoolean(ANode, kStartAutomatic, FStartAutomatic);
    ChildNode_Write_AsBoolean(ANode, kStartMinimized, FStartMinimized);
    ChildNode_Write_AsBoolean(ANode, kAutodiscover, FiTunesXML_Autodiscover);
    ChildNode_Write_AsString(ANode, kLocation, FiTunesXML_Location);
    ChildNode_Write_AsInteger(ANode, kCheckInterval, FiTunesXML_CheckInterval_InSeconds);
    // The extensions are written under a single list element, one child per entry in list order;
    // an empty list still writes the empty list element.
    const TXmlWriteNode list = ANode.AppendChild(kExtensions);
    for (const QString& extension : FFileExtensions)
        ChildNode_Write_AsString(list, kExtension, extension);
}

void TDOX_Configuration::ReadFromNode(const TXmlReadNode& ANode)
{
    TDOX_Base::ReadFromNode(ANode);
    if (ANode.isNull())
        return;
    FStartAutomatic = ChildNode_Read_AsBoolean(ANode, kStartAutomatic, FStartAutomatic);
    FStartMinimized = ChildNode_Read_AsBoolean(ANode, kStartMinimized, FStartMinimized);
    FiTunesXML_Autodiscover = ChildNode_Read_AsBoolean(ANode, kAutodiscover, FiTunesXML_Autodiscover);
    FiTunesXML_Location = ChildNode_Read_AsString(ANode, kLocation, FiTunesXML_Location);
    FiTunesXML_CheckInterval_InSeconds = ChildNode_Read_AsInteger(ANode, kCheckInterval, FiTunesXML_CheckInterval_InSeconds);
    const TXmlReadNode list = ANode.firstChildElement(kExtensions);
    // Entries are appended to the list as it stands, so a read into a filled object adds to it;
    // LoadConfig clears the list first through Initialize.
    for (TXmlReadNode e = list.firstChildElement(kExtension); !e.isNull(); e = e.nextSiblingElement(kExtension))
        FFileExtensions.append(TrimControl(e.text()));
    // A file with no extension entries gets the six defaults, so an empty list never survives a
    // save and reload.
    if (FFileExtensions.isEmpty())
        FFileExtensions = DefaultFileExtensions();
}

// --- the settings file -----------------------------------------------------

QString ConfigFQFilename(const TConfigFolders& AFolders)
{
    // With no per-user folder, no path is formed at all.
    if (AFolders.User.isEmpty())
        return {};
    return QDir(AFolders.User).filePath(QString::fromLatin1(TDOX_Configuration::kFileName));
}

static bool FolderUsable(const TConfigFolders& AFolders)
{
    return !AFolders.User.isEmpty() && QFileInfo(AFolders.User).isDir();
}

bool LoadConfig(TDOX_Configuration& AConfig, const TConfigFolders& AFolders)
{
    // Reset first, so every path that returns false leaves the defaults in AConfig.
    AConfig.Initialize();
    if (!FolderUsable(AFolders))
        return false;
    const QString file = ConfigFQFilename(AFolders);
    // On a first run the defaults are written out and then read back like any other file.
    if (!QFileInfo::exists(file))
        AConfig.SaveTo_File(file);
    try {
        return AConfig.LoadFrom_File(file);
    } catch (const std::exception&) {
        // An unreadable file is replaced by the settings now in force.
        AConfig.SaveTo_File(file);
        return false;
    }
}

bool LoadConfig(TDOX_Configuration& AConfig)
{
    return LoadConfig(AConfig, TConfigFolders::FromSystem());
}

bool SaveConfig(const TDOX_Configuration& AConfig, const TConfigFolders& AFolders)
{
    if (!FolderUsable(AFolders))
        return false;
    try {
        // A write error thrown by the document becomes false.
        return AConfig.SaveTo_File(ConfigFQFilename(AFolders));
    } catch (const std::exception&) {
        return false;
    }
}

bool SaveConfig(const TDOX_Configuration& AConfig)
{
    return SaveConfig(AConfig, TConfigFolders::FromSystem());
}
