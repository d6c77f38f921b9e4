/*
 * Reports and compares version texts of the form major.minor.release.build. Version_AsString
 * formats the project version compiled in as ARVELLE_VERSION, after checking that any path it is
 * given resolves to the running executable. Split pulls up to four numbers out of the first
 * numeric run in a text, and both Compare overloads build on it, comparing part by part from major
 * down to build. OSDescription assembles a one-line system description from QSysInfo.
 */
#include "update/Zyph_Application_Version.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#ifndef ARVELLE_VERSION
#error "ARVELLE_VERSION must carry the project version"
#endif

QString TqelUtil_ApplicationVersion::Version_AsString(const QString& AExecutable_FQFilename_or_Bundle_FQFolder)
{
    const QString path = AExecutable_FQFilename_or_Bundle_FQFolder.trimmed();
    if (!path.isEmpty()) {
        const QString self = QCoreApplication::applicationFilePath();
        // Both sides go through canonicalFilePath, so links and relative parts resolve to the same
        // file; a path that does not exist has an empty canonical path, which never equals the
        // running program's, so it throws.
        if (self.isEmpty() || QFileInfo(path).canonicalFilePath() != QFileInfo(self).canonicalFilePath())
            throw TApplicationVersionError("No version information in " + path.toStdString());
    }
    TFourIntArray parts;
    Split(QStringLiteral(ARVELLE_VERSION), parts);
    return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
}

void TqelUtil_ApplicationVersion::Split(const QString& AVersion, TFourIntArray& AInts)
{
    AInts = {0, 0, 0, 0};
    // Optional groups keep their leading dot, which is stripped below. Example: "v2.10.3-rc"
    // matches "2.10.3" with groups "2", ".10", ".3" and no fourth, giving {2, 10, 3, 0}.
    static const QRegularExpression pattern(QStringLiteral("(\\d+)(\\.\\d+)?(\\.\\d+)?(\\.\\d+)?"));
    const QRegularExpressionMatch match = pattern.match(AVersion);
    if (!match.hasMatch())
        return;
    for (int i = 1; i <= 4; ++i) {
        // Groups after the last one that matched are left at the 0 set by the reset above; for "7"
        // the loop stops after the first part.
        if (match.lastCapturedIndex() < i)
            break;
        QString group = match.captured(i);
        group = group.mid(group.lastIndexOf(u'.') + 1);
        bool ok = false;
        // toInt fails on a run too large for int, such as "99999999999", and that part becomes 0.
        const int value = group.toInt(&ok);
        AInts[size_t(i - 1)] = ok ? value : 0;
    }
}

void TqelUtil_ApplicationVersion::Split(const QString& AVersion, int& AMajor, int& AMinor, int& ARelease, int& ABuild)
{
    TFourIntArray parts;
    Split(AVersion, parts);
    AMajor = parts[0];
    AMinor = parts[1];
    ARelease = parts[2];
    ABuild = parts[3];
}

int TqelUtil_ApplicationVersion::Compare(const QString& ALeft, const QString& ARight)
{
    TFourIntArray left;
    TFourIntArray right;
    Split(ALeft.trimmed(), left);
    Split(ARight.trimmed(), right);
    for (size_t i = 0; i < 4; ++i) {
        // The comparison is numeric per part, so "1.10" is newer than "1.9"; text with no digits
        // at all compares as 0.0.0.0.
        if (left[i] != right[i])
            return left[i] > right[i] ? 1 : -1;
    }
    return 0;
}

bool TqelUtil_ApplicationVersion::Compare(const QString& AVersionA, TCompareApplicationVersion AComparison, const QString& AVersionB)
{
    const int c = Compare(AVersionA, AVersionB);
    switch (AComparison) {
    case cavGreaterThan: return c > 0;
    case cavLessThan: return c < 0;
    case cavEquals: return c == 0;
    case cavNotEquals: return c != 0;
    }
    // Reached only for a value outside the four enumerators.
    return false;
}

QString TqelUtil_ApplicationVersion::OSDescription()
{
    QString text = QStringLiteral("%1 (%2 %3, %4-bit)")
                       .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion())
                       .arg(int(QSysInfo::WordSize));
    const QString cpu = QSysInfo::currentCpuArchitecture();
    // Only these three architecture names add a suffix; any other, such as "arm64", adds nothing.
    if (cpu == QStringLiteral("i386"))
        text += QStringLiteral(" on Intel (x86)");
    else if (cpu == QStringLiteral("x86_64"))
        text += QStringLiteral(" on Intel (x64)");
    else if (cpu == QStringLiteral("arm"))
        text += QStringLiteral(" on ARM (32-bit)");
    return text;
}
