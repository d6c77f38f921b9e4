/*
 * Declares the music-drive reply: an availability flag plus a list of known drives that the object
 * owns.
 */
#pragma once

#include "drive/Data_ExternalDrive_List.h"

#include <memory>

// A server's reply about its external music drive.
class TDOC_ExternalMusicDrive : public TDOX_Base
{
public:
    TDOC_ExternalMusicDrive();
    TDOC_ExternalMusicDrive(const TDOC_ExternalMusicDrive& AObj);
    TDOC_ExternalMusicDrive& operator=(const TDOC_ExternalMusicDrive&) = delete;
    ~TDOC_ExternalMusicDrive() override;

    void Initialize() override;
    void Duplicate(const TDOX_Base* AObj) override;
    void WriteToNode(const TXmlWriteNode& ANode) const override;
    void ReadFromNode(const TXmlReadNode& ANode) override;

    bool Available() const { return FAvailable; }
    void SetAvailable(bool AValue) { FAvailable = AValue; }
    // Returns a reference that is never null, since the constructor always creates the list.
    TDOC_ExternalDriveList& KnownDrives() { return *FKnownDrives; }
    const TDOC_ExternalDriveList& KnownDrives() const { return *FKnownDrives; }

private:
    bool FAvailable = false;
    std::unique_ptr<TDOC_ExternalDriveList> FKnownDrives;
};
