/*
 * Keeps an owning, ordered list of drive records, with lookup by device path, a sort by path, and
 * XML reading and writing of the entries as child elements. Add refuses duplicates using the same
 * ASCII folding that Find and the sort apply. Duplicate and ReadFromNode append to the entries
 * already held.
 */
#include "drive/Data_ExternalDrive_List.h"

#include <algorithm>

namespace {

// Only the letters a to z change, as the servers' device paths are ASCII.
QString UpperAscii(const QString& AText)
{
    QString out = AText;
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

} // namespace

TDOC_ExternalDriveList::TDOC_ExternalDriveList() : TDOX_Base(QStringLiteral("external_drives"))
{
    Initialize();
}

TDOC_ExternalDriveList::TDOC_ExternalDriveList(const TDOC_ExternalDriveList& AObj) : TDOC_ExternalDriveList()
{
    Duplicate(&AObj);
}

TDOC_ExternalDriveList::~TDOC_ExternalDriveList() = default;

void TDOC_ExternalDriveList::Initialize()
{
    TDOX_Base::Initialize();
    Clear();
}

void TDOC_ExternalDriveList::Clear()
{
    FExternalDrives.clear();
}

void TDOC_ExternalDriveList::Duplicate(const TDOX_Base* AObj)
{
    TDOX_Base::Duplicate(AObj);
    const auto* src = dynamic_cast<const TDOC_ExternalDriveList*>(AObj);
    // Copying from itself is skipped, because pushing onto the vector being iterated would
    // invalidate the loop.
    if (!src || src == this)
        return;
    FExternalDrives.reserve(src->FExternalDrives.size());
    for (const auto& drive : src->FExternalDrives)
        FExternalDrives.push_back(std::make_unique<TDOC_ExternalDrive>(*drive));
}

TDOC_ExternalDrive* TDOC_ExternalDriveList::GetEntry(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        return nullptr;
    return FExternalDrives[size_t(AIndex)].get();
}

bool TDOC_ExternalDriveList::Add(std::unique_ptr<TDOC_ExternalDrive>& AExternalDrive)
{
    // The duplicate check ignores ASCII case, so /dev/sdb is refused when /DEV/SDB is listed.
    if (!AExternalDrive || Find(AExternalDrive->DevicePath(), false))
        return false;
    // On success the caller's pointer is left null.
    FExternalDrives.push_back(std::move(AExternalDrive));
    return true;
}

TDOC_ExternalDrive* TDOC_ExternalDriveList::Find(const QString& ADevicePath, bool ACaseSensitive) const
{
    const QString wanted = ACaseSensitive ? ADevicePath : UpperAscii(ADevicePath);
    for (const auto& drive : FExternalDrives) {
        const QString path = ACaseSensitive ? drive->DevicePath() : UpperAscii(drive->DevicePath());
        if (path == wanted)
            return drive.get();
    }
    return nullptr;
}

void TDOC_ExternalDriveList::Sort_byMountName()
{
    std::sort(FExternalDrives.begin(), FExternalDrives.end(), [](const auto& AA, const auto& AB) {
        // Both paths are folded first, then compared ordinally by code unit.
        return UpperAscii(AA->DevicePath()).compare(UpperAscii(AB->DevicePath()), Qt::CaseSensitive) < 0;
    });
}

void TDOC_ExternalDriveList::WriteToNode(const TXmlWriteNode& ANode) const
{
    TDOX_Base::WriteToNode(ANode);
    if (!ANode)
        return;
    for (const auto& drive : FExternalDrives)
        ChildNode_AddAndWrite(ANode, drive.get());
}

void TDOC_ExternalDriveList::ReadFromNode(const TXmlReadNode& ANode)
{
    TDOX_Base::ReadFromNode(ANode);
    if (ANode.isNull())
        return;
    const QString name = QStringLiteral("external_drive");
    // Only child elements named external_drive are read, in document order; any others are
    // skipped.
    for (TXmlReadNode e = ANode.firstChildElement(name); !e.isNull(); e = e.nextSiblingElement(name)) {
        auto drive = std::make_unique<TDOC_ExternalDrive>();
        drive->ReadFromNode(e);
        FExternalDrives.push_back(std::move(drive));
    }
}
