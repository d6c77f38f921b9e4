#pragma once

#include "config/ConfigFolders.h"
#include "dataobject/Zyph_XML_DataObject_Base.h"
#include "dataobject/Zyph_XML_FileDocument.h"

#include <QStringList>

#include <cstdint>

// The user's settings: start options, where the iTunes library file is, how
// often it is looked at and which media file extensions go to the servers.
class TDOX_Configuration : public TDOX_FileDocument
{
public:
    static constexpr auto kDocumentName = "ZAQ_iTunes_Helper_Configuration";
    static constexpr auto kFileName = "ZAQiTunesHelper.xml";
    static constexpr std::int32_t kDefaultCheckInterval = 600;

    TDOX_Configuration();
    TDOX_Configuration(const TDOX_Configuration& AObj);
    TDOX_Configuration& operator=(const TDOX_Configuration&) = delete;
    ~TDOX_Configuration() override;

    void Initialize() override;
    void Duplicate(const TDOX_Base* AObj) override;
    void WriteToNode(const TXmlWriteNode& ANode) const override;
    void ReadFromNode(const TXmlReadNode& ANode) override;

    bool StartAutomatic() const { return FStartAutomatic; }
    void SetStartAutomatic(bool AValue) { FStartAutomatic = AValue; }
    bool StartMinimized() const { return FStartMinimized; }
    void SetStartMinimized(bool AValue) { FStartMinimized = AValue; }
    bool iTunesXML_Autodiscover() const { return FiTunesXML_Autodiscover; }
    void SetiTunesXML_Autodiscover(bool AValue) { FiTunesXML_Autodiscover = AValue; }
    const QString& iTunesXML_Location() const { return FiTunesXML_Location; }
    void SetiTunesXML_Location(const QString& AValue) { FiTunesXML_Location = AValue; }
    std::int32_t iTunesXML_CheckInterval_InSeconds() const { return FiTunesXML_CheckInterval_InSeconds; }
    void SetiTunesXML_CheckInterval_InSeconds(std::int32_t AValue) { FiTunesXML_CheckInterval_InSeconds = AValue; }
    // Changed in place.
    QStringList& FileExtensions() { return FFileExtensions; }
    const QStringList& FileExtensions() const { return FFileExtensions; }

    // What a read that finds no extension puts into the list.
    static const QStringList& DefaultFileExtensions();

private:
    bool FStartAutomatic = false;
    bool FStartMinimized = false;
    bool FiTunesXML_Autodiscover = true;
    QString FiTunesXML_Location;
    std::int32_t FiTunesXML_CheckInterval_InSeconds = kDefaultCheckInterval;
    QStringList FFileExtensions;
};

// The settings file in the given per-user folder; empty when that is unknown.
QString ConfigFQFilename(const TConfigFolders& AFolders);

// Start-up load: resets AConfig, writes the file from the defaults when it is
// missing, then reads it. False when the folder is unknown or missing, or the
// file could not be read; AConfig then holds the defaults. The caller takes its
// own lock around the call.
bool LoadConfig(TDOX_Configuration& AConfig, const TConfigFolders& AFolders);
bool LoadConfig(TDOX_Configuration& AConfig);

// Writes AConfig to the settings file, replacing it atomically. False when the
// folder is unknown or missing or the file could not be written; the old file is
// then left as it was.
bool SaveConfig(const TDOX_Configuration& AConfig, const TConfigFolders& AFolders);
bool SaveConfig(const TDOX_Configuration& AConfig);
