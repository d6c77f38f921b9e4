/*
 * Holds the simulator's shared in-memory state and the texts built from it. Fault specs from the
 * command line become TSimFault values, the identity and the drive list become XML documents, and
 * per-action counters become JSON. TSimDrives and TSimStats each guard their data with their own
 * mutex, so the HTTP and UDP threads may call them at the same time. Private helpers such as Find
 * and DocumentLocked expect that mutex to be held already.
 */
#include "SimState.h"

#include <charconv>

namespace {

// Succeeds only when the whole text is a decimal int, because from_chars must consume every
// character; "12x", "", " 12" and "+12" fail, as does a value outside int's range.
bool ParseInt(const std::string& AText, int& AValue)
{
    const char* end = AText.data() + AText.size();
    auto [p, ec] = std::from_chars(AText.data(), end, AValue);
    return ec == std::errc() && p == end;
}

const char* const MusicLabel = "KX_MUSIC";
const char* const MusicMountPoint = "/mnt/KX_MUSIC";

} // namespace

// Splits at the first '=' into action and outcome, and refuses an empty action. Exact words are
// tried first, then the drip:, slow: and delay: prefixes, and anything else must be an HTTP status
// number. For example, "media_store=503" gives Status with Code 503 and "is_ready=slow:250" gives
// Slow with Ms 250. "is_ready=" fails because the empty text is no number.
std::optional<std::pair<std::string, TSimFault>> ParseFault(const std::string& ASpec)
{
    const auto eq = ASpec.find('=');
    if (eq == std::string::npos || eq == 0)
        return std::nullopt;
    const std::string action = ASpec.substr(0, eq);
    const std::string what = ASpec.substr(eq + 1);
    TSimFault fault;
    if (what == "hang") {
        fault.Kind = TSimFault::TKind::Hang;
    } else if (what == "drop") {
        fault.Kind = TSimFault::TKind::Drop;
    } else if (what == "drop-after-read") {
        fault.Kind = TSimFault::TKind::DropAfterRead;
    } else if (what == "garbage") {
        fault.Kind = TSimFault::TKind::Garbage;
    } else if (what == "cut") {
        fault.Kind = TSimFault::TKind::Cut;
    } else if (what == "endless") {
        fault.Kind = TSimFault::TKind::Endless;
    } else if (what == "oversize") {
        fault.Kind = TSimFault::TKind::Oversize;
    } else if (what == "notxml") {
        fault.Kind = TSimFault::TKind::NotXml;
    } else if (what == "nested") {
        fault.Kind = TSimFault::TKind::Nested;
    } else if (what.rfind("drip:", 0) == 0) {
        fault.Kind = TSimFault::TKind::Drip;
        // Drip needs at least 1 ms, while slow and delay below accept 0, so "x=drip:0" is refused
        // but "x=slow:0" is taken.
        if (!ParseInt(what.substr(5), fault.Ms) || fault.Ms < 1)
            return std::nullopt;
    } else if (what.rfind("slow:", 0) == 0) {
        fault.Kind = TSimFault::TKind::Slow;
        if (!ParseInt(what.substr(5), fault.Ms) || fault.Ms < 0)
            return std::nullopt;
    } else if (what.rfind("delay:", 0) == 0) {
        fault.Kind = TSimFault::TKind::Delay;
        if (!ParseInt(what.substr(6), fault.Ms) || fault.Ms < 0)
            return std::nullopt;
    } else {
        // Only codes from 100 to 599 pass here, so "x=600" and misspelt words such as "x=hangs"
        // both give nullopt.
        fault.Kind = TSimFault::TKind::Status;
        if (!ParseInt(what, fault.Code) || fault.Code < 100 || fault.Code > 599)
            return std::nullopt;
    }
    return std::make_pair(action, fault);
}

// Apostrophes pass through unchanged; every document built here quotes its attributes with double
// quotes, which are escaped.
std::string XmlEscape(const std::string& AText)
{
    std::string out;
    out.reserve(AText.size());
    for (char c : AText) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string DiscoverDocument(const TSimIdentity& AIdentity)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><Configuration><discovered_zaq"
           " software_serial_number=\""
        + XmlEscape(AIdentity.Serial)
        + "\""
          " hardware_serial_number=\""
        + XmlEscape(AIdentity.HwSerial)
        + "\""
          " model=\""
        + XmlEscape(AIdentity.Model)
        + "\""
          " software_version=\""
        + XmlEscape(AIdentity.Version) + "\"/></Configuration>";
}

// An unknown kind returns false without touching FDrives, so the earlier list stays. "blank" has
// no label, "formatted" is a ready music drive, and "two" adds an unlabelled second device.
bool TSimDrives::Setup(const std::string& AKind)
{
    const TDrive blank{"/dev/sdb", "SimDisk Portable", "931.5 GB", "/dev/sdb1", "", ""};
    const TDrive music{"/dev/sdb", "SimDisk Music", "1.8 TB", "/dev/sdb1", MusicLabel, MusicMountPoint};
    const TDrive spare{"/dev/sdc", "SimDisk Spare", "465.8 GB", "/dev/sdc1", "", ""};
    std::lock_guard lock(FLock);
    if (AKind == "none")
        FDrives = {};
    else if (AKind == "blank")
        FDrives = {blank};
    else if (AKind == "formatted")
        FDrives = {music};
    else if (AKind == "two")
        FDrives = {music, spare};
    else
        return false;
    return true;
}

bool TSimDrives::MusicReady() const
{
    std::lock_guard lock(FLock);
    for (const auto& d : FDrives)
        if (d.Label == MusicLabel && d.MountPoint == MusicMountPoint)
            return true;
    return false;
}

std::string TSimDrives::Document() const
{
    std::lock_guard lock(FLock);
    return DocumentLocked();
}

// The caller holds FLock. available is true when any drive has both the music label and the music
// mount point, the same test as MusicReady; every drive is listed whether or not it qualifies.
std::string TSimDrives::DocumentLocked() const
{
    bool available = false;
    std::string drives;
    for (const auto& d : FDrives) {
        available = available || (d.Label == MusicLabel && d.MountPoint == MusicMountPoint);
        drives += "<external_drive><device_path>" + XmlEscape(d.DevicePath) + "</device_path><drive_model>" + XmlEscape(d.Model)
            + "</drive_model><total_size_as_string>" + XmlEscape(d.Size) + "</total_size_as_string><partition_device_path>"
            + XmlEscape(d.PartitionDevicePath) + "</partition_device_path><partition_volume_label>" + XmlEscape(d.Label)
            + "</partition_volume_label><partition_mount_point>" + XmlEscape(d.MountPoint) + "</partition_mount_point></external_drive>";
    }
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><Configuration>"
                       "<external_music_drive><available>")
        + (available ? "true" : "false") + "</available><external_drives>" + drives
        + "</external_drives></external_music_drive></Configuration>";
}

// The caller holds FLock. Returns the first drive with that device path, or null when none
// matches.
TSimDrives::TDrive* TSimDrives::Find(const std::string& ADevice)
{
    for (auto& d : FDrives)
        if (d.DevicePath == ADevice)
            return &d;
    return nullptr;
}

TSimDrives::TResult TSimDrives::Format(const std::string& ADevice)
{
    std::lock_guard lock(FLock);
    TDrive* drive = Find(ADevice);
    if (!drive)
        return TResult::UnknownDevice;
    // Clearing every drive on the music mount point first keeps at most one drive mounted there.
    // With "two", formatting /dev/sdc unmounts /dev/sdb, which keeps its label, and /dev/sdc gets
    // both the label and the mount point.
    for (auto& d : FDrives)
        if (d.MountPoint == MusicMountPoint)
            d.MountPoint.clear();
    drive->Label = MusicLabel;
    drive->MountPoint = MusicMountPoint;
    return TResult::Ok;
}

TSimDrives::TResult TSimDrives::Mount(const std::string& ADevice)
{
    std::lock_guard lock(FLock);
    TDrive* drive = Find(ADevice);
    if (!drive)
        return TResult::UnknownDevice;
    // Only a labelled drive may be mounted; an unlabelled one reports NotFormatted and nothing
    // changes.
    if (drive->Label != MusicLabel)
        return TResult::NotFormatted;
    for (auto& d : FDrives)
        if (d.MountPoint == MusicMountPoint)
            d.MountPoint.clear();
    drive->MountPoint = MusicMountPoint;
    return TResult::Ok;
}

void TSimDrives::Dismount()
{
    std::lock_guard lock(FLock);
    for (auto& d : FDrives)
        if (d.MountPoint == MusicMountPoint)
            d.MountPoint.clear();
}

void TSimStats::CountConnection()
{
    std::lock_guard lock(FLock);
    ++FConnections;
}

void TSimStats::CountAction(const std::string& AAction)
{
    std::lock_guard lock(FLock);
    ++FActions[AAction];
}

// The four names in posting always come first, in that order, with 0 when never counted; other
// actions follow in the map's alphabetical order. With FActions {discover: 2, is_ready: 1}, the
// actions part reads {"is_ready": 1, "media_getdts": 0, "media_store": 0, "xml_store": 0,
// "discover": 2}.
std::string TSimStats::Json() const
{
    static const char* const posting[] = {"is_ready", "media_getdts", "media_store", "xml_store"};
    std::lock_guard lock(FLock);
    std::string out = "{\"connections\": " + std::to_string(FConnections) + ", \"actions\": {";
    bool first = true;
    auto add = [&](const std::string& AName, std::uint64_t ACount) {
        out += (first ? "\"" : ", \"") + AName + "\": " + std::to_string(ACount);
        first = false;
    };
    for (const char* name : posting) {
        auto it = FActions.find(name);
        add(name, it == FActions.end() ? 0 : it->second);
    }
    for (const auto& [name, count] : FActions) {
        bool isPosting = false;
        for (const char* p : posting)
            isPosting = isPosting || name == p;
        if (!isPosting)
            add(name, count);
    }
    return out + "}}";
}
