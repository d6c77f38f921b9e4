/*
 * Holds the application's identity, product names, support contacts and update address, readable
 * from an XML file named after the executable and kept beside it. The support block is a separate
 * data object owned by the identity document; its defaults, copying and XML all go through its own
 * methods, and it is stored as a child node. As elsewhere, a read keeps the current value when an
 * element is missing, so a partial file overrides only what it names.
 */
#include "config/Data_ApplicationConfig.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>

namespace {
const QString kWebSiteUrl = QStringLiteral("web_site_url");
const QString kEmailAddress = QStringLiteral("email_address");
const QString kTelephoneNumber = QStringLiteral("telephone_number");
const QString kTelephoneHours = QStringLiteral("telephone_hours");
const QString kApplicationName = QStringLiteral("application_name");
const QString kProductNameLong = QStringLiteral("product_name_long");
const QString kProductNameShort = QStringLiteral("product_name_short");
const QString kManufacturerName = QStringLiteral("manufacturer_name");
const QString kUpdateUrl = QStringLiteral("update_url");
} // namespace

// --- support block -----------------------------------------------------------

TDOC_ApplicationConfig_Support::TDOC_ApplicationConfig_Support() : TDOX_Base(QStringLiteral("app_config_support"))
{
    // Construction sets the built-in defaults; a file read later overrides them element by
    // element.
    Initialize();
}

TDOC_ApplicationConfig_Support::TDOC_ApplicationConfig_Support(const TDOC_ApplicationConfig_Support& AObj)
    : TDOC_ApplicationConfig_Support()
{
    Duplicate(&AObj);
}

void TDOC_ApplicationConfig_Support::Initialize()
{
    TDOX_Base::Initialize();
    // These built-in support contacts stay in force unless a loaded file names others.
    FWebSiteUrl = QStringLiteral("https://support.veltrane.example/");
    FEmailAddress = QStringLiteral("support@veltrane.example");
    FTelephoneNumber = QStringLiteral("+1 800 555 0142");
    FTelephoneHours = QStringLiteral("8:30 - 4:30 PST");
}

void TDOC_ApplicationConfig_Support::Duplicate(const TDOX_Base* AObj)
{
    TDOX_Base::Duplicate(AObj);
    // A source of another type copies only the base fields.
    const auto* src = dynamic_cast<const TDOC_ApplicationConfig_Support*>(AObj);
    if (!src)
        return;
    FWebSiteUrl = src->FWebSiteUrl;
    FEmailAddress = src->FEmailAddress;
    FTelephoneNumber = src->FTelephoneNumber;
    FTelephoneHours = src->FTelephoneHours;
}

void TDOC_ApplicationConfig_Support::WriteToNode(const TXmlWriteNode& ANode) const
{
    TDOX_Base::WriteToNode(ANode);
    if (!ANode)
        return;
    ChildNode_Write_AsString(ANode, kWebSiteUrl, FWebSiteUrl);
    ChildNode_Write_AsString(ANode, kEmailAddress, FEmailAddress);
    ChildNode_Write_AsString(ANode, kTelephoneNumber, FTelephoneNumber);
    ChildNode_Write_AsString(ANode, kTelephoneHours, FTelephoneHours);
}

void TDOC_ApplicationConfig_Support::ReadFromNode(const TXmlReadNode& ANode)
{
    TDOX_Base::ReadFromNode(ANode);
    if (ANode.isNull())
        return;
    FWebSiteUrl = ChildNode_Read_AsString(ANode, kWebSiteUrl, FWebSiteUrl);
    FEmailAddress = ChildNode_Read_AsString(ANode, kEmailAddress, FEmailAddress);
    FTelephoneNumber = ChildNode_Read_AsString(ANode, kTelephoneNumber, FTelephoneNumber);
    FTelephoneHours = ChildNode_Read_AsString(ANode, kTelephoneHours, FTelephoneHours);
}

// --- identity document -------------------------------------------------------

TDOC_ApplicationConfig::TDOC_ApplicationConfig()
    : TDOX_FileDocument(QStringLiteral("app_config"), QString::fromLatin1(kDocumentName))
    , FSupport(std::make_unique<TDOC_ApplicationConfig_Support>())
{
    // FSupport is created in the initializer list before this call, because Initialize resets it
    // through the pointer.
    Initialize();
}

TDOC_ApplicationConfig::TDOC_ApplicationConfig(const TDOC_ApplicationConfig& AObj) : TDOC_ApplicationConfig()
{
    Duplicate(&AObj);
}

TDOC_ApplicationConfig::~TDOC_ApplicationConfig() = default;

void TDOC_ApplicationConfig::Initialize()
{
    TDOX_Base::Initialize();
    FApplicationName = QStringLiteral("Application");
    FProductNameLong = QStringLiteral("Corvana Product");
    FProductNameShort = QStringLiteral("Corvana");
    FManufacturerName = QStringLiteral("Veltrane");
    FSupport->Initialize();
    // The update address stays empty unless a file sets it.
    FUpdateUrl.clear();
}

void TDOC_ApplicationConfig::Duplicate(const TDOX_Base* AObj)
{
    TDOX_Base::Duplicate(AObj);
    const auto* src = dynamic_cast<const TDOC_ApplicationConfig*>(AObj);
    if (!src)
        return;
    FApplicationName = src->FApplicationName;
    FProductNameLong = src->FProductNameLong;
    FProductNameShort = src->FProductNameShort;
    FManufacturerName = src->FManufacturerName;
    // The support block is copied field by field into the block this object already owns, so the
    // pointer itself never changes.
    FSupport->Duplicate(src->FSupport.get());
    FUpdateUrl = src->FUpdateUrl;
}

void TDOC_ApplicationConfig::WriteToNode(const TXmlWriteNode& ANode) const
{
    TDOX_Base::WriteToNode(ANode);
    if (!ANode)
        return;
    ChildNode_Write_AsString(ANode, kApplicationName, FApplicationName);
    ChildNode_Write_AsString(ANode, kProductNameLong, FProductNameLong);
    ChildNode_Write_AsString(ANode, kProductNameShort, FProductNameShort);
    ChildNode_Write_AsString(ANode, kManufacturerName, FManufacturerName);
    // The support block is written as a child node of its own, and ChildNode_FindAndRead reads it
    // back in ReadFromNode.
    ChildNode_AddAndWrite(ANode, FSupport.get());
    ChildNode_Write_AsString(ANode, kUpdateUrl, FUpdateUrl);
}

void TDOC_ApplicationConfig::ReadFromNode(const TXmlReadNode& ANode)
{
    TDOX_Base::ReadFromNode(ANode);
    if (ANode.isNull())
        return;
    FApplicationName = ChildNode_Read_AsString(ANode, kApplicationName, FApplicationName);
    FProductNameLong = ChildNode_Read_AsString(ANode, kProductNameLong, FProductNameLong);
    FProductNameShort = ChildNode_Read_AsString(ANode, kProductNameShort, FProductNameShort);
    FManufacturerName = ChildNode_Read_AsString(ANode, kManufacturerName, FManufacturerName);
    ChildNode_FindAndRead(ANode, FSupport.get());
    FUpdateUrl = ChildNode_Read_AsString(ANode, kUpdateUrl, FUpdateUrl);
}

QString TDOC_ApplicationConfig::FQFilenameFor(const QString& AExecutable_FQFilename)
{
    // For /opt/app/bin/helper.bin the name becomes helper and the result is
    // /opt/app/bin/helper.xml. A name without a dot simply gains .xml, and a name such as .hidden
    // becomes just .xml.
    const QFileInfo info(AExecutable_FQFilename);
    QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    // The folder is cut from the given string itself, so it keeps the caller's separators and any
    // relative form.
    const QString dir = AExecutable_FQFilename.left(AExecutable_FQFilename.size() - info.fileName().size());
    return dir + name + QStringLiteral(".xml");
}

QString TDOC_ApplicationConfig::FQFilename()
{
    // The running executable's own path, as Qt reports it.
    return FQFilenameFor(QCoreApplication::applicationFilePath());
}

bool TDOC_ApplicationConfig::LoadBesideExecutable(const QString& AExecutable_FQFilename)
{
    // An empty argument means the running executable.
    const QString file = AExecutable_FQFilename.isEmpty() ? FQFilename() : FQFilenameFor(AExecutable_FQFilename);
    // A missing file is not an error here: the method returns false and the built-in defaults
    // stay.
    if (!QFileInfo::exists(file))
        return false;
    try {
        // A load that throws also gives false.
        return LoadFrom_File(file);
    } catch (const std::exception&) {
        return false;
    }
}
