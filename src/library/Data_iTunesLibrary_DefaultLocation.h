#pragma once

#include <QString>

#include <functional>

// Looks up the user's Music folder; empty when there is none. Tests give their own.
using TMusicFolderLookup = std::function<QString()>;

// The desktop's Music folder (XDG user dirs, usually ~/Music).
QString SystemMusicFolder();
