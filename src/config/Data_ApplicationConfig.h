#pragma once

#include "dataobject/Zyph_XML_DataObject_Base.h"
#include "dataobject/Zyph_XML_FileDocument.h"

#include <memory>

// Support contacts of the application identity.
class TDOC_ApplicationConfig_Support : public TDOX_Base
{
public:
    TDOC_ApplicationConfig_Support();
    TDOC_ApplicationConfig_Support(const TDOC_ApplicationConfig_Support& AObj);
    TDOC_ApplicationConfig_Support& operator=(const TDOC_ApplicationConfig_Support&) = delete;

    void Initialize() override;
    void Duplicate(const TDOX_Base* AObj) override;
    void WriteToNode(const TXmlWriteNode& ANode) const override;
    void ReadFromNode(const TXmlReadNode& ANode) override;

    const QString& WebSiteUrl() const { return FWebSiteUrl; }
    void SetWebSiteUrl(const QString& AValue) { FWebSiteUrl = AValue; }
    const QString& EmailAddress() const { return FEmailAddress; }
    void SetEmailAddress(const QString& AValue) { FEmailAddress = AValue; }
    const QString& TelephoneNumber() const { return FTelephoneNumber; }
    void SetTelephoneNumber(const QString& AValue) { FTelephoneNumber = AValue; }
    const QString& TelephoneHours() const { return FTelephoneHours; }
    void SetTelephoneHours(const QString& AValue) { FTelephoneHours = AValue; }

private:
    QString FWebSiteUrl;
    QString FEmailAddress;
    QString FTelephoneNumber;
    QString FTelephoneHours;
};

// The application identity, read from the file beside the executable: names,
// support contacts and the address of the update descriptor. Never written by
// the application.
class TDOC_ApplicationConfig : public TDOX_FileDocument
{
public:
    static constexpr auto kDocumentName = "ZAQv2_AppConfig";

    TDOC_ApplicationConfig();
    TDOC_ApplicationConfig(const TDOC_ApplicationConfig& AObj);
    TDOC_ApplicationConfig& operator=(const TDOC_ApplicationConfig&) = delete;
    ~TDOC_ApplicationConfig() override;

    void Initialize() override;
    void Duplicate(const TDOX_Base* AObj) override;
    void WriteToNode(const TXmlWriteNode& ANode) const override;
    void ReadFromNode(const TXmlReadNode& ANode) override;

    const QString& ApplicationName() const { return FApplicationName; }
    void SetApplicationName(const QString& AValue) { FApplicationName = AValue; }
    const QString& ProductNameLong() const { return FProductNameLong; }
    void SetProductNameLong(const QString& AValue) { FProductNameLong = AValue; }
    const QString& ProductNameShort() const { return FProductNameShort; }
    void SetProductNameShort(const QString& AValue) { FProductNameShort = AValue; }
    const QString& ManufacturerName() const { return FManufacturerName; }
    void SetManufacturerName(const QString& AValue) { FManufacturerName = AValue; }
    TDOC_ApplicationConfig_Support& Support() { return *FSupport; }
    const TDOC_ApplicationConfig_Support& Support() const { return *FSupport; }
    const QString& UpdateUrl() const { return FUpdateUrl; }
    void SetUpdateUrl(const QString& AValue) { FUpdateUrl = AValue; }

    // The identity file of an executable: its path with the extension replaced
    // by ".xml" ("bin/arvelle" gives "bin/arvelle.xml").
    static QString FQFilenameFor(const QString& AExecutable_FQFilename);
    // That of the running program.
    static QString FQFilename();
    // Start-up load: reads the file when it exists; false when nothing was read,
    // the defaults then stay.
    bool LoadBesideExecutable(const QString& AExecutable_FQFilename = QString());

private:
    QString FApplicationName;
    QString FProductNameLong;
    QString FProductNameShort;
    QString FManufacturerName;
    std::unique_ptr<TDOC_ApplicationConfig_Support> FSupport;
    QString FUpdateUrl;
};
