#pragma once

#include "support/TestSupport.h"

#include <QDir>

// Real iTunes libraries published by other people stay outside the repository,
// in the team's shared folder beside the checkout or beside the worktrees'
// folder; empty when there is none.
inline QString RealLibrariesDir()
{
    QDir dir(TestSupport::SourceDir());
    do {
        const QString candidate = dir.filePath(QStringLiteral("shared/corpus/real"));
        if (QDir(candidate).exists())
            return QDir::cleanPath(candidate);
    } while (dir.cdUp());
    return {};
}
