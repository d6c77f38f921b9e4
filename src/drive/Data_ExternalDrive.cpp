/*
 * Holds one external drive record, resets it, copies it and maps each field to a text child
 * element of its XML node. Every constructor goes through the default one, so Initialize has
 * cleared all fields before a copy or the given values are applied. Reading and writing both call
 * the base class first and then handle the six fields under the keys below.
 */
#include "drive/Data_ExternalDrive.h"

namespace {
// Element names for the six fields; ReadFromNode and WriteToNode must use the same ones, or a
// written drive would read back with its old or empty values.
const QString kDevicePath = QStringLiteral("device_path");
const QString kDriveModel = QStringLiteral("drive_model");
const QString kTotalSize = QStringLiteral("total_size_as_string");
const QString kPartitionDevicePath = QStringLiteral("partition_device_path");
const QString kPartitionVolumeLabel = QStringLiteral("partition_volume_label");
const QString kPartitionMountPoint = QStringLiteral("partition_mount_point");
} // namespace

TDOC_ExternalDrive::TDOC_ExternalDrive() : TDOX_Base(QStringLiteral("external_drive"))
{
    Initialize();
}

TDOC_ExternalDrive::TDOC_ExternalDrive(const TDOC_ExternalDrive& AObj) : TDOC_ExternalDrive()
{
    Duplicate(&AObj);
}

TDOC_ExternalDrive::TDOC_ExternalDrive(const QString& ADevicePath, const QString& ADriveModel, const QString& ATotalSizeS)
    : TDOC_ExternalDrive()
{
    FDevicePath = ADevicePath;
    FDriveModel = ADriveModel;
    FTotalSizeS = ATotalSizeS;
}

void TDOC_ExternalDrive::Initialize()
{
    TDOX_Base::Initialize();
    FDevicePath.clear();
    FDriveModel.clear();
    FTotalSizeS.clear();
    FPartitionDevicePath.clear();
    FPartitionVolumeLabel.clear();
    FPartitionMountPoint.clear();
}

void TDOC_ExternalDrive::Duplicate(const TDOX_Base* AObj)
{
    TDOX_Base::Duplicate(AObj);
    // The base part is always copied, but the drive's own fields only when the source is a
    // TDOC_ExternalDrive; a null or other object leaves them as they were.
    const auto* src = dynamic_cast<const TDOC_ExternalDrive*>(AObj);
    if (!src)
        return;
    FDevicePath = src->FDevicePath;
    FDriveModel = src->FDriveModel;
    FTotalSizeS = src->FTotalSizeS;
    FPartitionDevicePath = src->FPartitionDevicePath;
    FPartitionVolumeLabel = src->FPartitionVolumeLabel;
    FPartitionMountPoint = src->FPartitionMountPoint;
}

bool TDOC_ExternalDrive::IsFormatted() const
{
    // Only the partition's volume label is checked, not the drive's model or size.
    return FPartitionVolumeLabel == QLatin1String(kMusicVolumeLabel);
}

bool TDOC_ExternalDrive::IsMountedAsMusic() const
{
    return FPartitionMountPoint == QLatin1String(kMusicMountPoint);
}

void TDOC_ExternalDrive::WriteToNode(const TXmlWriteNode& ANode) const
{
    TDOX_Base::WriteToNode(ANode);
    if (!ANode)
        return;
    ChildNode_Write_AsString(ANode, kDevicePath, FDevicePath);
    ChildNode_Write_AsString(ANode, kDriveModel, FDriveModel);
    ChildNode_Write_AsString(ANode, kTotalSize, FTotalSizeS);
    ChildNode_Write_AsString(ANode, kPartitionDevicePath, FPartitionDevicePath);
    ChildNode_Write_AsString(ANode, kPartitionVolumeLabel, FPartitionVolumeLabel);
    ChildNode_Write_AsString(ANode, kPartitionMountPoint, FPartitionMountPoint);
}

void TDOC_ExternalDrive::ReadFromNode(const TXmlReadNode& ANode)
{
    TDOX_Base::ReadFromNode(ANode);
    if (ANode.isNull())
        return;
    // Each current value serves as the default, so a missing child element leaves that field
    // unchanged.
    FDevicePath = ChildNode_Read_AsString(ANode, kDevicePath, FDevicePath);
    FDriveModel = ChildNode_Read_AsString(ANode, kDriveModel, FDriveModel);
    FTotalSizeS = ChildNode_Read_AsString(ANode, kTotalSize, FTotalSizeS);
    FPartitionDevicePath = ChildNode_Read_AsString(ANode, kPartitionDevicePath, FPartitionDevicePath);
    FPartitionVolumeLabel = ChildNode_Read_AsString(ANode, kPartitionVolumeLabel, FPartitionVolumeLabel);
    FPartitionMountPoint = ChildNode_Read_AsString(ANode, kPartitionMountPoint, FPartitionMountPoint);
}
