/*
 * Checks how configured tray click actions turn a mouse event into a response, given whether a
 * popup menu exists and whether the owner is a window, along with tip truncation and action names.
 */
#include "shell/TrayClick.h"

#include <gtest/gtest.h>

TEST(TrayClick, ResponsesOfTheDefaultsAndOfActionsThatCannotBeCarriedOut)
{
    const TTrayClickActions defaults;
    TTrayClickActions allMenus;
    allMenus.Left = allMenus.Right = allMenus.Double = caPopupMenu;
    TTrayClickActions allRestore;
    allRestore.Left = allRestore.Right = allRestore.Double = caRestore;
    // By default a left press restores, a right release pops up the menu and a double click passes
    // through. Without a menu, or with an owner that is not a window, the response falls back to a
    // plain Click. A double click set to open a menu that does not exist falls back to
    // DoubleClick, while Restore needs no menu.
    struct
    {
        const TTrayClickActions* Actions;
        TTrayMouse Mouse;
        bool HasMenu, OwnerIsWindow;
        TTrayResponse Response;
    } cases[] = {
        {&defaults, TTrayMouse::LeftDown, true, true, TTrayResponse::Restore},
        {&defaults, TTrayMouse::RightUp, true, true, TTrayResponse::PopupMenu},
        {&defaults, TTrayMouse::LeftDoubleClick, true, true, TTrayResponse::DoubleClick},
        {&defaults, TTrayMouse::Other, true, true, TTrayResponse::None},
        {&defaults, TTrayMouse::RightUp, false, true, TTrayResponse::Click},
        {&defaults, TTrayMouse::LeftDown, true, false, TTrayResponse::Click},
        {&allMenus, TTrayMouse::LeftDoubleClick, false, true, TTrayResponse::DoubleClick},
        {&allMenus, TTrayMouse::LeftDoubleClick, true, true, TTrayResponse::PopupMenu},
        {&allRestore, TTrayMouse::RightUp, false, true, TTrayResponse::Restore},
    };
    // Counts cases so a failure names its row.
    int i = 0;
    for (const auto& c : cases)
        EXPECT_EQ(c.Actions->Respond(c.Mouse, c.HasMenu, c.OwnerIsWindow), c.Response) << "case " << i++;
}

TEST(TrayClick, TipIsCutTo127CharactersAndActionsHaveNames)
{
    // 200 characters are cut to 127; shorter text is kept as it is.
    EXPECT_EQ(TTrayClickActions::TipText(QString(200, u'x')).size(), 127);
    EXPECT_EQ(TTrayClickActions::TipText(QStringLiteral("dOredi Dorodi")), QStringLiteral("dOredi Dorodi"));
    for (const TClickAction a : {caNothing, caPopupMenu, caRestore})
        EXPECT_EQ(TClickActionHelper::FromString(TClickActionHelper::ToString(a)), a);
    EXPECT_EQ(TClickActionHelper::ToString(caPopupMenu), QStringLiteral("caPopupMenu"));
    // An unknown name maps to caNothing.
    EXPECT_EQ(TClickActionHelper::FromString(QStringLiteral("caBogus")), caNothing);
}
