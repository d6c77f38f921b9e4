/*
 * Declares the external drive record: six text fields with plain accessors, two tests against
 * fixed music-volume names, and the base class's reset, copy and XML hooks.
 */
#pragma once

#include "dataobject/Zyph_XML_DataObject_Base.h"

// One external drive as a server reports it: the whole drive and its first
// partition.
class TDOC_ExternalDrive : public TDOX_Base
{
public:
    // The server's music volume.
    static constexpr auto kMusicVolumeLabel = "KX_MUSIC";
    // The mount point that IsMountedAsMusic expects, compared as exact text.
    static constexpr auto kMusicMountPoint = "/mnt/KX_MUSIC";

    TDOC_ExternalDrive();
    TDOC_ExternalDrive(const TDOC_ExternalDrive& AObj);
    TDOC_ExternalDrive(const QString& ADevicePath, const QString& ADriveModel, const QString& ATotalSizeS);
    // Copy assignment is deleted; a copy is made only through the copy constructor, which goes
    // through Duplicate.
    TDOC_ExternalDrive& operator=(const TDOC_ExternalDrive&) = delete;

    void Initialize() override;
    void Duplicate(const TDOX_Base* AObj) override;
    void WriteToNode(const TXmlWriteNode& ANode) const override;
    void ReadFromNode(const TXmlReadNode& ANode) override;

    // Exact comparisons, letter case included.
    bool IsFormatted() const;
    bool IsMountedAsMusic() const;

    const QString& DevicePath() const { return FDevicePath; }
    void SetDevicePath(const QString& AValue) { FDevicePath = AValue; }
    const QString& DriveModel() const { return FDriveModel; }
    void SetDriveModel(const QString& AValue) { FDriveModel = AValue; }
    const QString& TotalSizeS() const { return FTotalSizeS; }
    void SetTotalSizeS(const QString& AValue) { FTotalSizeS = AValue; }
    const QString& PartitionDevicePath() const { return FPartitionDevicePath; }
    void SetPartitionDevicePath(const QString& AValue) { FPartitionDevicePath = AValue; }
    const QString& PartitionVolumeLabel() const { return FPartitionVolumeLabel; }
    void SetPartitionVolumeLabel(const QString& AValue) { FPartitionVolumeLabel = AValue; }
    const QString& PartitionMountPoint() const { return FPartitionMountPoint; }
    void SetPartitionMountPoint(const QString& AValue) { FPartitionMountPoint = AValue; }

private:
    QString FDevicePath;
    QString FDriveModel;
    // The drive's total size as text, kept as given and never parsed.
    QString FTotalSizeS;
    QString FPartitionDevicePath;
    // Compared against kMusicVolumeLabel by IsFormatted.
    QString FPartitionVolumeLabel;
    QString FPartitionMountPoint;
};
