#pragma once

#include <QIcon>

// The application's main icon, drawn at the sizes window managers and
// notification areas ask for.
QIcon AppMainIcon();
