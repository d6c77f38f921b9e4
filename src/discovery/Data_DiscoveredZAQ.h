#pragma once

#include "dataobject/Zyph_XML_DataObject_Base.h"
#include "discovery/Data_ZAQModel.h"

// What a Corvana server says about itself, plus the address it answered from.
// The address is never part of the XML.
class TDOX_DiscoveredZAQ : public TDOX_Base
{
public:
    TDOX_DiscoveredZAQ();
    // Stores the address as given, without the check SetIPAddress makes.
    explicit TDOX_DiscoveredZAQ(const QString& AIPAddress);
    TDOX_DiscoveredZAQ(const TDOX_DiscoveredZAQ& AObj);
    TDOX_DiscoveredZAQ& operator=(const TDOX_DiscoveredZAQ&) = delete;

    const QString& IPAddress() const { return FIPAddress; }
    // Trimmed; kept only when it is a valid dotted address, else the old one stays.
    void SetIPAddress(const QString& AValue);
    const QString& SwSerialNo() const { return FSwSerialNo; }
    void SetSwSerialNo(const QString& AValue) { FSwSerialNo = AValue; }
    const QString& HwSerialNo() const { return FHwSerialNo; }
    void SetHwSerialNo(const QString& AValue) { FHwSerialNo = AValue; }
    TZAQModel Model() const { return FModel; }
    void SetModel(TZAQModel AValue) { FModel = AValue; }
    const QString& SwVersion() const { return FSwVersion; }
    void SetSwVersion(const QString& AValue) { FSwVersion = AValue; }

    void Initialize() override;
    void Duplicate(const TDOX_Base* AObj) override;
    void WriteToNode(const TXmlWriteNode& ANode) const override;
    void ReadFromNode(const TXmlReadNode& ANode) override;

private:
    QString FIPAddress;
    QString FSwSerialNo;
    QString FHwSerialNo;
    TZAQModel FModel = omUnknown;
    QString FSwVersion;
};
