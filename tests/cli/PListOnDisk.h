#pragma once

// An iTunes property list naming real files: the given names below a music
// folder, each file holding its own name.

#include "support/PListNamingFiles.h"

#include <QStringList>
#include <QTemporaryDir>

class TPListOnDisk
{
public:
    explicit TPListOnDisk(const QStringList& ANames) { Write(ANames); }

    // Writes the files not written yet and replaces the property list.
    void Write(const QStringList& ANames)
    {
        Path = FDir.filePath(QStringLiteral("iTunes Music Library.xml"));
        TestSupport::WriteFile(Path, TestSupport::PListNamingFiles(FDir.filePath(QStringLiteral("Media")), ANames));
    }

    QString Path;

private:
    QTemporaryDir FDir;
};
