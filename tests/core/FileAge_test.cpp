/*
 * Tests the packing of local file times into 32-bit DOS date-time values: year minus 1980 from bit
 * 25 up, month from bit 21, day from bit 16, hour from bit 11, minute from bit 5, and seconds
 * halved in the low five bits. FileAge packs a file's modification time, PackDosDateTime and
 * UnpackDosDateTime convert in both directions, and LocalFileInfo reports size and full local
 * time. Failures show as -1, false or an empty result.
 */
#include "core/FileAge.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(FileAge, PacksTheLocalModificationTime)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QDateTime when(QDate(2016, 3, 5), QTime(15, 4, 7)); // local time
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    file.close();
    // Two-second resolution: 7 seconds are packed as 3.
    EXPECT_EQ(FileAge(path), (36 << 25) | (3 << 21) | (5 << 16) | (15 << 11) | (4 << 5) | 3);

    // Both a missing file and an empty path give -1.
    EXPECT_EQ(FileAge(dir.filePath(QStringLiteral("missing"))), -1);
    EXPECT_EQ(FileAge(QString()), -1);
}

TEST(FileAge, PackDosDateTime)
{
    // 1980-01-01 00:00:00 is the smallest value: year field 0, month 1, day 1.
    EXPECT_EQ(PackDosDateTime(1980, 1, 1, 0, 0, 0), (1 << 21) | (1 << 16));
    // 2107 is 1980 plus 127, which fills the seven year bits, so the top bit is set and the value
    // is negative as a signed 32-bit number.
    EXPECT_EQ(PackDosDateTime(2107, 12, 31, 23, 59, 59), std::int32_t(0xFF9FBF7D));
    // Years outside 1980 to 2107 cannot be stored and give -1.
    EXPECT_EQ(PackDosDateTime(1979, 12, 31, 23, 59, 59), -1);
    EXPECT_EQ(PackDosDateTime(2108, 1, 1, 0, 0, 0), -1);
    // Later times compare greater, as signed values, up to 2043.
    EXPECT_LT(PackDosDateTime(2019, 5, 4, 13, 7, 8), PackDosDateTime(2019, 5, 4, 13, 7, 10));
}

TEST(FileAge, UnpackGivesBackWhatWasPackedToTheEvenSecond)
{
    struct
    {
        QDate Date;
        QTime Time;
        QTime Unpacked;
    } cases[] = {
        {QDate(1980, 1, 1), QTime(0, 0, 0), QTime(0, 0, 0)},
        {QDate(2016, 3, 5), QTime(15, 4, 7), QTime(15, 4, 6)},
        {QDate(2024, 2, 29), QTime(23, 59, 58), QTime(23, 59, 58)},
    };
    for (const auto& c : cases) {
        QDate date;
        QTime time;
        ASSERT_TRUE(UnpackDosDateTime(
            PackDosDateTime(c.Date.year(), c.Date.month(), c.Date.day(), c.Time.hour(), c.Time.minute(), c.Time.second()), date, time));
        EXPECT_EQ(date, c.Date);
        EXPECT_EQ(time, c.Unpacked);
    }
    // Values that hold no date: the outputs stay as they were.
    QDate date(2000, 1, 1);
    QTime time(1, 2, 3);
    // -1, 0 (month and day zero), month 13 and hour 24 hold no date; UnpackDosDateTime must return
    // false without touching date and time.
    for (const std::int32_t bad : {-1, 0, (36 << 25) | (13 << 21) | (5 << 16), (36 << 25) | (3 << 21) | (5 << 16) | (24 << 11)})
        EXPECT_FALSE(UnpackDosDateTime(bad, date, time)) << bad;
    EXPECT_EQ(date, QDate(2000, 1, 1));
    EXPECT_EQ(time, QTime(1, 2, 3));
}

TEST(FileAge, LocalFileInfoOfRegularFilesOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write("12345"), 5);
    ASSERT_TRUE(file.flush()); // so the time set below is the last change
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2016, 3, 5), QTime(15, 4, 7)), QFileDevice::FileModificationTime));
    file.close();
    // Unlike the packed form, LocalFileInfo keeps odd seconds: 7 comes back as 7.
    const auto info = LocalFileInfo(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Size, 5);
    EXPECT_EQ(QDate(info->Year, info->Month, info->Day), QDate(2016, 3, 5));
    EXPECT_EQ(QTime(info->Hour, info->Minute, info->Second), QTime(15, 4, 7));
    // A folder, a missing file and an empty path all give an empty result.
    EXPECT_FALSE(LocalFileInfo(dir.path()));
    EXPECT_FALSE(LocalFileInfo(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(LocalFileInfo(QString()));
}
