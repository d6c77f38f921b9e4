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

    EXPECT_EQ(FileAge(dir.filePath(QStringLiteral("missing"))), -1);
    EXPECT_EQ(FileAge(QString()), -1);
}

TEST(FileAge, PackDosDateTime)
{
    EXPECT_EQ(PackDosDateTime(1980, 1, 1, 0, 0, 0), (1 << 21) | (1 << 16));
    EXPECT_EQ(PackDosDateTime(2107, 12, 31, 23, 59, 59), std::int32_t(0xFF9FBF7D));
    EXPECT_EQ(PackDosDateTime(1979, 12, 31, 23, 59, 59), -1);
    EXPECT_EQ(PackDosDateTime(2108, 1, 1, 0, 0, 0), -1);
    // Later times compare greater, as signed values, up to 2043.
    EXPECT_LT(PackDosDateTime(2019, 5, 4, 13, 7, 8), PackDosDateTime(2019, 5, 4, 13, 7, 10));
}
