#pragma once

#include <QString>

#include <cstdint>

// What a click on the notification-area icon does.
enum TClickAction : std::uint8_t { caNothing, caPopupMenu, caRestore };

enum class TTrayMouse : std::uint8_t { LeftDown, LeftDoubleClick, RightUp, Other };

enum class TTrayResponse : std::uint8_t {
    None,
    PopupMenu,   // pop the menu up at the cursor
    Restore,     // restore the window and show it
    Click,       // raise the click event
    DoubleClick, // raise the double-click event
};

class TClickActionHelper
{
public:
    static QString ToString(TClickAction AValue);
    // Falls back to caNothing for a text that names no action.
    static TClickAction FromString(const QString& AValue);
};

// The icon's click actions; the defaults are the application's. A double
// click arrives as a press first, so it restores, then does its own action.
struct TTrayClickActions
{
    static constexpr int kMaxTipLength = 127;

    TClickAction Right = caPopupMenu;
    TClickAction Left = caRestore;
    TClickAction Double = caNothing;

    // An action that cannot be carried out (no menu set, an owner that is no
    // window) raises the click event instead.
    TTrayResponse Respond(TTrayMouse AMouse, bool AHasMenu, bool AOwnerIsWindow) const;

    // The tip as shown: at most kMaxTipLength characters.
    static QString TipText(const QString& ATip);
};
