#pragma once

#include "dataobject/Zyph_XML_DataObject_Base.h"
#include "dataobject/Zyph_XML_FileDocument.h"

#include <cstdint>

enum TApplicationUpdateKind : std::uint8_t { ukUnknown, ukEXE, ukZIP };

class TApplicationUpdateKind_Helper
{
public:
    // "EXE", "ZIP", or empty for ukUnknown.
    static QString ToString(TApplicationUpdateKind AKind);
    // Trimmed and upper-cased (a to z); anything but EXE and ZIP is ukUnknown.
    static TApplicationUpdateKind FromString(const QString& AKind);
};

// The update descriptor published at the update address: the newest version
// and where its updater and setup package are, for Windows and for macOS. This
// platform reads the Windows entries, the only other ones being for macOS.
class TDOC_ApplicationUpdate : public TDOX_FileDocument
{
public:
    static constexpr auto kDocumentName = "ZAQv2_Application_Update";

    TDOC_ApplicationUpdate();
    TDOC_ApplicationUpdate(const TDOC_ApplicationUpdate& AObj);
    TDOC_ApplicationUpdate& operator=(const TDOC_ApplicationUpdate&) = delete;
    ~TDOC_ApplicationUpdate() override;

    void Initialize() override;
    void Duplicate(const TDOX_Base* AObj) override;
    void WriteToNode(const TXmlWriteNode& ANode) const override;
    void ReadFromNode(const TXmlReadNode& ANode) override;

    // The entries of the running platform.
    const QString& Updater_Url() const;
    const QString& Setup_Filename() const;
    const QString& Setup_Url() const;
    TApplicationUpdateKind Setup_Kind() const;

    // File name, address and a known kind are all given.
    bool Setup_OK() const;
    // A complete setup entry of a version newer than CurrentVersion.
    bool UpdateAvailable(const QString& ACurrentVersion) const;

    const QString& AppName() const { return FAppName; }
    void SetAppName(const QString& AValue) { FAppName = AValue; }
    const QString& Version() const { return FVersion; }
    void SetVersion(const QString& AValue) { FVersion = AValue; }
    const QString& Updater_Win_Url() const { return FUpdater_Win_Url; }
    void SetUpdater_Win_Url(const QString& AValue) { FUpdater_Win_Url = AValue; }
    const QString& Updater_Mac_Url() const { return FUpdater_Mac_Url; }
    void SetUpdater_Mac_Url(const QString& AValue) { FUpdater_Mac_Url = AValue; }
    const QString& Setup_Win_Filename() const { return FSetup_Win_Filename; }
    void SetSetup_Win_Filename(const QString& AValue) { FSetup_Win_Filename = AValue; }
    const QString& Setup_Win_Url() const { return FSetup_Win_Url; }
    void SetSetup_Win_Url(const QString& AValue) { FSetup_Win_Url = AValue; }
    TApplicationUpdateKind Setup_Win_Kind() const { return FSetup_Win_Kind; }
    void SetSetup_Win_Kind(TApplicationUpdateKind AValue) { FSetup_Win_Kind = AValue; }
    const QString& Setup_Mac_Url() const { return FSetup_Mac_Url; }
    void SetSetup_Mac_Url(const QString& AValue) { FSetup_Mac_Url = AValue; }
    TApplicationUpdateKind Setup_Mac_Kind() const { return FSetup_Mac_Kind; }
    void SetSetup_Mac_Kind(TApplicationUpdateKind AValue) { FSetup_Mac_Kind = AValue; }

private:
    QString FAppName;
    QString FVersion;
    QString FUpdater_Win_Url;
    QString FUpdater_Mac_Url;
    QString FSetup_Win_Filename;
    QString FSetup_Win_Url;
    TApplicationUpdateKind FSetup_Win_Kind = ukUnknown;
    QString FSetup_Mac_Filename;
    QString FSetup_Mac_Url;
    TApplicationUpdateKind FSetup_Mac_Kind = ukUnknown;
};
