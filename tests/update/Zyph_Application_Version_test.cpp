/*
 * Tests TqelUtil_ApplicationVersion: splitting a version text into four integers, comparing two
 * version texts, and reading the running program's own version. Each split case runs both Split
 * forms. They start from non-zero values, so any part Split left untouched would show.
 */
#include "update/Zyph_Application_Version.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

using V = TqelUtil_ApplicationVersion;

TEST(ApplicationVersion, Splits)
{
    struct TCase
    {
        QString Text;
        TFourIntArray Parts;
    };
    // Split takes the first run of dot-separated digit groups anywhere in the text, up to four,
    // and missing parts become 0. It stops at an empty group ("1..2") or a letter ("v1.2a.3"). A
    // group too large for int becomes 0, so 2147483648 does while 2147483647 stays. Only ASCII
    // digits count.
    const TCase cases[] = {
        {"2.1.0.14", {2, 1, 0, 14}},
        {"2.1", {2, 1, 0, 0}},
        {"release 3.10 beta", {3, 10, 0, 0}},
        {"1.2.3.4.5", {1, 2, 3, 4}},
        {"no digits", {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"007.08", {7, 8, 0, 0}},
        {"1..2", {1, 0, 0, 0}},
        {"v1.2a.3", {1, 2, 0, 0}},
        {"123456789012.5", {0, 5, 0, 0}},
        {"2147483647.2147483648", {2147483647, 0, 0, 0}},
        {"\xD9\xA3.1", {1, 0, 0, 0}}, // Arabic-Indic digit three is no digit here
    };
    for (const TCase& c : cases) {
        TFourIntArray parts{9, 9, 9, 9};
        V::Split(c.Text, parts);
        EXPECT_EQ(parts, c.Parts) << c.Text.toStdString();
        int a = -1, b = -1, r = -1, d = -1;
        V::Split(c.Text, a, b, r, d);
        EXPECT_EQ((TFourIntArray{a, b, r, d}), c.Parts) << c.Text.toStdString();
    }
}

TEST(ApplicationVersion, Compares)
{
    struct TCase
    {
        QString Left;
        QString Right;
        int Result;
    };
    // Compare gives -1, 0 or 1 from the split parts, so trailing zero parts and surrounding blanks
    // make no difference, and an overflowing part compares as 0.
    const TCase cases[] = {
        {"2.1", "2.1.0.0", 0}, {"2.10", "2.9", 1}, {"2.9", "2.10", -1},          {" 1.0.0.2 ", "1.0.0.1", 1}, {"1.0.0.1", "1.0.1.0", -1},
        {"", "0.0.0.1", -1},   {"", "", 0},        {"1.123456789012", "1.0", 0}, {"3", "2.99.99.99", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE((c.Left + " vs " + c.Right).toStdString());
        EXPECT_EQ(V::Compare(c.Left, c.Right), c.Result);
        EXPECT_EQ(V::Compare(c.Left, cavGreaterThan, c.Right), c.Result > 0);
        EXPECT_EQ(V::Compare(c.Left, cavLessThan, c.Right), c.Result < 0);
        EXPECT_EQ(V::Compare(c.Left, cavEquals, c.Right), c.Result == 0);
        EXPECT_EQ(V::Compare(c.Left, cavNotEquals, c.Right), c.Result != 0);
    }
}

TEST(ApplicationVersion, OwnVersionIsTheProjectVersion)
{
    const QString own = V::Version_AsString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(own).hasMatch()) << own.toStdString();
    EXPECT_EQ(V::Compare(own, QStringLiteral("0.0.0.0")), 1);
    // A blank file name and the test program's own path both give the project version. Another
    // executable such as /bin/sh throws TApplicationVersionError.
    EXPECT_EQ(V::Version_AsString(QStringLiteral("  ")), own);
    EXPECT_EQ(V::Version_AsString(QCoreApplication::applicationFilePath()), own);
    EXPECT_THROW(V::Version_AsString(QStringLiteral("/bin/sh")), TApplicationVersionError);
    EXPECT_FALSE(V::OSDescription().isEmpty());
}
