/*
 * Maps a mouse event on the notification-area icon to what the icon should do, and converts click
 * actions to and from their names.
 */
#include "shell/TrayClick.h"

#include <array>

namespace {

const std::array<const char*, 3> kNames = {"caNothing", "caPopupMenu", "caRestore"};

} // namespace

QString TClickActionHelper::ToString(TClickAction AValue)
{
    // Any value past caRestore converts to the caNothing name.
    return QString::fromLatin1(kNames[AValue < kNames.size() ? AValue : caNothing]);
}

TClickAction TClickActionHelper::FromString(const QString& AValue)
{
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (AValue == QLatin1String(kNames[i]))
            return TClickAction(i);
    return caNothing;
}

TTrayResponse TTrayClickActions::Respond(TTrayMouse AMouse, bool AHasMenu, bool AOwnerIsWindow) const
{
    TClickAction action = caNothing;
    TTrayResponse event = TTrayResponse::Click;
    switch (AMouse) {
    case TTrayMouse::LeftDown: action = Left; break;
    case TTrayMouse::LeftDoubleClick:
        action = Double;
        event = TTrayResponse::DoubleClick;
        break;
    case TTrayMouse::RightUp: action = Right; break;
    case TTrayMouse::Other: return TTrayResponse::None;
    }
    // With the defaults, a right-button release with no menu set gives Click, because caPopupMenu
    // cannot be carried out.
    if (action == caPopupMenu && AHasMenu)
        return TTrayResponse::PopupMenu;
    if (action == caRestore && AOwnerIsWindow)
        return TTrayResponse::Restore;
    return event;
}

QString TTrayClickActions::TipText(const QString& ATip)
{
    return ATip.left(kMaxTipLength);
}
