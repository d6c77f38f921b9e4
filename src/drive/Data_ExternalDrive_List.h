#pragma once

#include "drive/Data_ExternalDrive.h"

#include <memory>
#include <vector>

// The drives a server reports; owns its entries.
class TDOC_ExternalDriveList : public TDOX_Base
{
public:
    TDOC_ExternalDriveList();
    TDOC_ExternalDriveList(const TDOC_ExternalDriveList& AObj);
    TDOC_ExternalDriveList& operator=(const TDOC_ExternalDriveList&) = delete;
    ~TDOC_ExternalDriveList() override;

    void Initialize() override;
    void Duplicate(const TDOX_Base* AObj) override;
    void WriteToNode(const TXmlWriteNode& ANode) const override;
    void ReadFromNode(const TXmlReadNode& ANode) override;

    // Frees every entry.
    void Clear();
    int Count() const { return int(FExternalDrives.size()); }
    // Null outside 0 .. Count-1.
    TDOC_ExternalDrive* GetEntry(int AIndex) const;
    TDOC_ExternalDrive* ExternalDrive(int AIndex) const { return GetEntry(AIndex); }
    const std::vector<std::unique_ptr<TDOC_ExternalDrive>>& ExternalDrives() const { return FExternalDrives; }

    // Takes the drive over unless it is null or its device path is listed
    // already (letter case ignored); a refused drive stays with the caller.
    bool Add(std::unique_ptr<TDOC_ExternalDrive>& AExternalDrive);
    // The first entry with that device path; CaseSensitive false folds a to z.
    TDOC_ExternalDrive* Find(const QString& ADevicePath, bool ACaseSensitive) const;
    // By device path, a to z folded to upper case, ordinal; not stable.
    void Sort_byMountName();

private:
    std::vector<std::unique_ptr<TDOC_ExternalDrive>> FExternalDrives;
};
