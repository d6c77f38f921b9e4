/*
 * Combines an availability flag with an owned list of known drives. Reset, copy and XML handling
 * each deal with the flag and then pass on to that list.
 */
#include "drive/Data_ExternalMusicDrive.h"

namespace {
const QString kAvailable = QStringLiteral("available");
} // namespace

TDOC_ExternalMusicDrive::TDOC_ExternalMusicDrive()
    : TDOX_Base(QStringLiteral("external_music_drive"))
    , FKnownDrives(std::make_unique<TDOC_ExternalDriveList>())
{
    Initialize();
}

TDOC_ExternalMusicDrive::TDOC_ExternalMusicDrive(const TDOC_ExternalMusicDrive& AObj) : TDOC_ExternalMusicDrive()
{
    Duplicate(&AObj);
}

TDOC_ExternalMusicDrive::~TDOC_ExternalMusicDrive() = default;

void TDOC_ExternalMusicDrive::Initialize()
{
    TDOX_Base::Initialize();
    FAvailable = false;
    FKnownDrives->Initialize();
}

void TDOC_ExternalMusicDrive::Duplicate(const TDOX_Base* AObj)
{
    TDOX_Base::Duplicate(AObj);
    const auto* src = dynamic_cast<const TDOC_ExternalMusicDrive*>(AObj);
    if (!src || src == this)
        return;
    FAvailable = src->FAvailable;
    FKnownDrives->Duplicate(src->FKnownDrives.get());
}

void TDOC_ExternalMusicDrive::WriteToNode(const TXmlWriteNode& ANode) const
{
    TDOX_Base::WriteToNode(ANode);
    if (!ANode)
        return;
    ChildNode_Write_AsBoolean(ANode, kAvailable, FAvailable);
    // The list is written as a nested child element after the flag.
    ChildNode_AddAndWrite(ANode, FKnownDrives.get());
}

void TDOC_ExternalMusicDrive::ReadFromNode(const TXmlReadNode& ANode)
{
    TDOX_Base::ReadFromNode(ANode);
    if (ANode.isNull())
        return;
    // A missing flag element keeps the current value.
    FAvailable = ChildNode_Read_AsBoolean(ANode, kAvailable, FAvailable);
    ChildNode_FindAndRead(ANode, FKnownDrives.get());
}
