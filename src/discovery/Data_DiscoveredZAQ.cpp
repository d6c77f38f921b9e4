/*
 * Holds one discovered server's serial numbers, model and version, with its address kept outside
 * the XML. WriteToNode and ReadFromNode move the four descriptive fields as attributes on top of
 * what TDOX_Base handles, and Duplicate copies them between records.
 */
#include "discovery/Data_DiscoveredZAQ.h"

#include "discovery/Zyph_Network_Calculator.h"

namespace {
// Attribute names shared by WriteToNode and ReadFromNode, so writing and reading stay in step.
const QString kSoftwareSerialNumber = QStringLiteral("software_serial_number");
const QString kHardwareSerialNumber = QStringLiteral("hardware_serial_number");
const QString kModel = QStringLiteral("model");
const QString kSoftwareVersion = QStringLiteral("software_version");
} // namespace

TDOX_DiscoveredZAQ::TDOX_DiscoveredZAQ() : TDOX_Base(QStringLiteral("discovered_zaq"))
{
    // Initialize resets every field, address included, to empty text and omUnknown.
    Initialize();
}

TDOX_DiscoveredZAQ::TDOX_DiscoveredZAQ(const QString& AIPAddress) : TDOX_DiscoveredZAQ()
{
    FIPAddress = AIPAddress;
}

TDOX_DiscoveredZAQ::TDOX_DiscoveredZAQ(const TDOX_DiscoveredZAQ& AObj) : TDOX_DiscoveredZAQ()
{
    // The copy starts from a fully initialized record, then Duplicate fills the base and own
    // fields.
    Duplicate(&AObj);
}

void TDOX_DiscoveredZAQ::SetIPAddress(const QString& AValue)
{
    const QString address = TrimControl(AValue);
    if (TqelNetwork_Calculator::IsAddressValid(address))
        FIPAddress = address;
}

void TDOX_DiscoveredZAQ::Initialize()
{
    TDOX_Base::Initialize();
    FIPAddress.clear();
    FSwSerialNo.clear();
    FHwSerialNo.clear();
    FModel = omUnknown;
    FSwVersion.clear();
}

void TDOX_DiscoveredZAQ::Duplicate(const TDOX_Base* AObj)
{
    TDOX_Base::Duplicate(AObj);
    const auto* other = dynamic_cast<const TDOX_DiscoveredZAQ*>(AObj);
    // A source of another TDOX_Base type gives only the base part; the own fields stay as they
    // were.
    if (!other)
        return;
    FIPAddress = other->FIPAddress;
    FSwSerialNo = other->FSwSerialNo;
    FHwSerialNo = other->FHwSerialNo;
    FModel = other->FModel;
    FSwVersion = other->FSwVersion;
}

void TDOX_DiscoveredZAQ::WriteToNode(const TXmlWriteNode& ANode) const
{
    TDOX_Base::WriteToNode(ANode);
    if (ANode.IsNull())
        return;
    Attribute_Write_AsString(ANode, kSoftwareSerialNumber, FSwSerialNo);
    Attribute_Write_AsString(ANode, kHardwareSerialNumber, FHwSerialNo);
    Attribute_Write_AsString(ANode, kModel, TZAQModelHelper::ToString(FModel));
    Attribute_Write_AsString(ANode, kSoftwareVersion, FSwVersion);
}

void TDOX_DiscoveredZAQ::ReadFromNode(const TXmlReadNode& ANode)
{
    TDOX_Base::ReadFromNode(ANode);
    if (ANode.isNull())
        return;
    FSwSerialNo = Attribute_Read_AsString(ANode, kSoftwareSerialNumber, FSwSerialNo);
    FHwSerialNo = Attribute_Read_AsString(ANode, kHardwareSerialNumber, FHwSerialNo);
    // The current model's text is the fallback, so a missing attribute keeps the model, while text
    // that names no model gives omUnknown through FromString.
    FModel = TZAQModelHelper::FromString(Attribute_Read_AsString(ANode, kModel, TZAQModelHelper::ToString(FModel)));
    FSwVersion = Attribute_Read_AsString(ANode, kSoftwareVersion, FSwVersion);
}
