#pragma once

#include <QString>

// The configuration folders of this platform: the per-user one (the roaming
// application-data folder elsewhere) and the system-wide one. A value, so tests
// simply name their own folders.
struct TConfigFolders
{
    QString User; // empty when it cannot be determined
    QString System;

    // $XDG_CONFIG_HOME (usually ~/.config) and the first of $XDG_CONFIG_DIRS
    // (usually /etc/xdg). The per-user folder is made when it is missing, as a
    // fresh account may not have one yet.
    static TConfigFolders FromSystem();
};
