/*
 * Tests the XML documents for external music drives: an availability flag with a list of drive
 * entries, each holding six text fields. Reply and Drive build reply text, while NewDrive and
 * Paths create drives and read back a list's device paths. The cases cover reading and trimming
 * fields, the rules for counting as formatted or mounted as music, and how Add takes ownership and
 * refuses duplicates. They also cover how Find and sorting compare paths, and that loading,
 * Duplicate and copying replace entries with deep copies.
 */
#include "drive/Data_ExternalMusicDrive.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString Reply(const QString& AInner)
{
    // Documents load under different roots, here reply and elsewhere r, with the element inside
    // carrying the data.
    return QStringLiteral("<?xml version=\"1.0\"?><reply><external_music_drive>%1</external_music_drive></reply>").arg(AInner);
}

QString Drive(const QString& ADevice, const QString& ALabel = QString(), const QString& AMount = QString())
{
    // The partition path is the device path plus " 1"; label and mount point default to empty
    // elements.
    return QStringLiteral("<external_drive><device_path>%1</device_path><drive_model>Model</drive_model>"
                          "<total_size_as_string>1 TB</total_size_as_string><partition_device_path>%1 1</partition_device_path>"
                          "<partition_volume_label>%2</partition_volume_label><partition_mount_point>%3</partition_mount_point>"
                          "</external_drive>")
        .arg(ADevice, ALabel, AMount);
}

std::unique_ptr<TDOC_ExternalDrive> NewDrive(const QString& ADevicePath)
{
    // Model and size are fixed and only the device path varies; the round trip expects "2 TB"
    // back.
    return std::make_unique<TDOC_ExternalDrive>(ADevicePath, QStringLiteral("Model"), QStringLiteral("2 TB"));
}

QStringList Paths(const TDOC_ExternalDriveList& AList)
{
    QStringList paths;
    for (const auto& d : AList.ExternalDrives())
        paths << d->DevicePath();
    return paths;
}

} // namespace

TEST(ExternalMusicDrive, ReadsReplies)
{
    struct TCase
    {
        const char* Name;
        QString Inner;
        bool Available;
        QStringList Devices;
    };
    // Available reads true only for the word true in any letter case with no surrounding blanks;
    // yes, 1 or a missing element read false.
    const TCase cases[] = {
        {"available, no drive list", "<available>true</available>", true, {}},
        {"True", "<available>True</available>", true, {}},
        {"TRUE", "<available>TRUE</available><external_drives/>", true, {}},
        {"yes", "<available>yes</available>", false, {}},
        {"1", "<available>1</available>", false, {}},
        {"true with blanks is not trimmed", "<available> true </available>", false, {}},
        {"missing", "<external_drives/>", false, {}},
        {"drives in document order, duplicates kept",
         "<available>false</available><external_drives>" + Drive("/dev/sdb") + Drive("/dev/sda") + Drive("/dev/sdb") + "</external_drives>",
         false,
         {"/dev/sdb", "/dev/sda", "/dev/sdb"}},
        {"drives outside the list element are ignored",
         Drive("/dev/sdc") + "<external_drives>" + Drive("/dev/sdd") + "</external_drives>",
         false,
         {"/dev/sdd"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDOC_ExternalMusicDrive doc;
        // A fresh document per case, so no entries carry over between rows.
        ASSERT_TRUE(doc.LoadFrom_String(Reply(c.Inner)));
        EXPECT_EQ(doc.Available(), c.Available);
        EXPECT_EQ(Paths(doc.KnownDrives()), c.Devices);
    }
}

TEST(ExternalDrive, FormattedAndMountedAsMusic)
{
    struct TCase
    {
        QString Label;
        QString Mount;
        bool Formatted;
        bool Mounted;
    };
    // Formatted needs the label KX_MUSIC after trimming, in exactly that case; mounted as music
    // also needs the mount point exactly /mnt/KX_MUSIC, so a trailing slash or another directory
    // fails.
    const TCase cases[] = {
        {"KX_MUSIC", "/mnt/KX_MUSIC", true, true},   {"KX_MUSIC ", "/mnt/KX_MUSIC", true, true}, // trimmed on reading
        {"kx_music", "/mnt/kx_music", false, false}, {"KX_MUSIC", "/mnt/KX_MUSIC/", true, false}, {"", "", false, false},
        {"MUSIC", "/media/KX_MUSIC", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE((c.Label + "|" + c.Mount).toStdString());
        TDOC_ExternalDriveList list;
        ASSERT_TRUE(list.LoadFrom_String("<r><external_drives>" + Drive("/dev/sdb", c.Label, c.Mount) + "</external_drives></r>"));
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.GetEntry(0)->IsFormatted(), c.Formatted);
        EXPECT_EQ(list.GetEntry(0)->IsMountedAsMusic(), c.Mounted);
    }
}

TEST(ExternalDrive, MissingChildrenReadAsEmptyAndAllSixAreWritten)
{
    TDOC_ExternalDrive drive;
    // Set before loading and gone afterwards, because reading replaces every field, not only the
    // elements present.
    drive.SetPartitionMountPoint(QStringLiteral("/stale"));
    ASSERT_TRUE(drive.LoadFrom_String(QStringLiteral("<r><external_drive><drive_model> WD </drive_model></external_drive></r>")));
    EXPECT_EQ(drive.DriveModel(), QStringLiteral("WD"));
    EXPECT_TRUE(drive.DevicePath().isEmpty());
    EXPECT_TRUE(drive.PartitionMountPoint().isEmpty());

    // All six children are written, empty ones as self-closing elements, under a Configuration
    // root; endsWith skips the XML declaration.
    EXPECT_TRUE(drive.SaveTo_String().endsWith(
        QStringLiteral("<Configuration><external_drive><device_path/><drive_model>WD</drive_model><total_size_as_string/>"
                       "<partition_device_path/><partition_volume_label/><partition_mount_point/></external_drive></Configuration>")));
}

TEST(ExternalDriveList, AddFindAndSort)
{
    TDOC_ExternalDriveList list;
    auto b = NewDrive(QStringLiteral("/dev/sdb"));
    auto* bRaw = b.get();
    // On success, Add takes ownership and empties the caller's pointer.
    EXPECT_TRUE(list.Add(b));
    EXPECT_FALSE(b);
    EXPECT_EQ(list.GetEntry(0), bRaw);

    // Refused: the caller keeps the drive.
    auto upper = NewDrive(QStringLiteral("/DEV/SDB"));
    // The duplicate check folds case, so /DEV/SDB matches /dev/sdb; a refused or empty pointer
    // stays with the caller.
    EXPECT_FALSE(list.Add(upper));
    ASSERT_TRUE(upper);
    std::unique_ptr<TDOC_ExternalDrive> none;
    EXPECT_FALSE(list.Add(none));
    EXPECT_EQ(list.Count(), 1);

    // None of these matches an existing path after case folding, so each is accepted.
    for (const char* path : {"/dev/sdC", "/dev/sda", "/dev/SDD", "/dev/sd_"}) {
        auto d = NewDrive(QString::fromLatin1(path));
        EXPECT_TRUE(list.Add(d)) << path;
    }

    // The second argument makes the match case-sensitive; with false, case is folded.
    EXPECT_EQ(list.Find(QStringLiteral("/DEV/SDB"), false), bRaw);
    EXPECT_EQ(list.Find(QStringLiteral("/DEV/SDB"), true), nullptr);
    EXPECT_EQ(list.Find(QStringLiteral("/dev/sdb"), true), bRaw);
    EXPECT_EQ(list.Find(QStringLiteral("/dev/sdz"), false), nullptr);
    // Indexes below zero or at Count return nullptr.
    EXPECT_EQ(list.GetEntry(-1), nullptr);
    EXPECT_EQ(list.GetEntry(list.Count()), nullptr);

    // Ordinal after folding a to z: '_' (0x5F) sorts after the upper-case letters.
    list.Sort_byMountName();
    // Folded, the keys read /DEV/SDA, /DEV/SDB, /DEV/SDC, /DEV/SDD and /DEV/SD_, so /dev/sd_ ends
    // last.
    EXPECT_EQ(Paths(list), (QStringList{"/dev/sda", "/dev/sdb", "/dev/sdC", "/dev/SDD", "/dev/sd_"}));
}

TEST(ExternalDriveList, ReadingAndCopyingReplaceEntries)
{
    TDOC_ExternalDriveList list;
    auto old = NewDrive(QStringLiteral("/dev/old"));
    list.Add(old);
    // Loading drops the entry added earlier and keeps both /dev/sdb entries, since reading does
    // not refuse duplicates as Add does.
    ASSERT_TRUE(list.LoadFrom_String("<r><external_drives>" + Drive("/dev/sdb") + Drive("/dev/sdb") + "</external_drives></r>"));
    EXPECT_EQ(Paths(list), (QStringList{"/dev/sdb", "/dev/sdb"}));

    TDOC_ExternalMusicDrive source;
    source.SetAvailable(true);
    auto s1 = NewDrive(QStringLiteral("/dev/s1"));
    source.KnownDrives().Add(s1);

    TDOC_ExternalMusicDrive target;
    auto t1 = NewDrive(QStringLiteral("/dev/t1"));
    target.KnownDrives().Add(t1);
    // Duplicate replaces the target's flag and entries with copies of the source's.
    target.Duplicate(&source);
    EXPECT_TRUE(target.Available());
    EXPECT_EQ(Paths(target.KnownDrives()), QStringList{"/dev/s1"});

    // A deep copy: changing it leaves the source alone.
    target.KnownDrives().GetEntry(0)->SetDevicePath(QStringLiteral("/dev/changed"));
    // The copy constructor copies deeply too, so the source's entry is unchanged.
    TDOC_ExternalMusicDrive copy(source);
    EXPECT_EQ(source.KnownDrives().GetEntry(0)->DevicePath(), QStringLiteral("/dev/s1"));
    EXPECT_EQ(copy.KnownDrives().GetEntry(0)->DevicePath(), QStringLiteral("/dev/s1"));
}

TEST(ExternalMusicDrive, RoundTrip)
{
    TDOC_ExternalMusicDrive doc;
    doc.SetAvailable(true);
    auto d = NewDrive(QStringLiteral("/dev/sdb"));
    d->SetPartitionVolumeLabel(QStringLiteral("KX_MUSIC"));
    d->SetPartitionMountPoint(QStringLiteral("/mnt/KX_MUSIC"));
    doc.KnownDrives().Add(d);

    const QString text = doc.SaveTo_String();
    // The flag is written as lower-case true, directly followed by the drive list.
    EXPECT_TRUE(text.contains(QStringLiteral("<external_music_drive><available>true</available><external_drives><external_drive>")));
    TDOC_ExternalMusicDrive back;
    ASSERT_TRUE(back.LoadFrom_String(text));
    ASSERT_EQ(back.KnownDrives().Count(), 1);
    // Label and mount point survive the round trip, so both checks still hold after reading back.
    EXPECT_TRUE(back.KnownDrives().GetEntry(0)->IsFormatted());
    EXPECT_TRUE(back.KnownDrives().GetEntry(0)->IsMountedAsMusic());
    EXPECT_EQ(back.KnownDrives().GetEntry(0)->TotalSizeS(), QStringLiteral("2 TB"));
}
