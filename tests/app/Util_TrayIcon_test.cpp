/*
 * Runs the tray icon wrapper under the offscreen platform, which has no notification area, and
 * calls Click with a platform activation reason in place of a real press. Each button has a click
 * action. By default the left button restores the owning window, the double click only raises its
 * own event, and the right button leaves the menu to the notification area. When an action cannot
 * be carried out, such as a menu action with no menu or a restore whose owner is no window, the
 * click or double-click callback is raised instead. The tip is stored in full but shown cut to 127
 * characters.
 */
#include "app/Util_TrayIcon.h"

#include "support/TestSupport.h"

#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

// The offscreen platform has no notification area: the icon never shows, but
// the clicks it would report still act.
TEST(TrayIcon, WithoutNotificationAreaStaysInactive)
{
    QWidget window;
    TqelTrayIcon tray(&window);
    ASSERT_FALSE(TqelTrayIcon::Available());
    // Available() is false here, so asking to be active leaves Active() false.
    tray.SetActive(true);
    EXPECT_FALSE(tray.Active());
    // 200 characters are kept as given, while the shown tip holds only the first 127.
    tray.SetTip(QString(200, u'x'));
    EXPECT_EQ(tray.Tip().size(), 200);
    EXPECT_EQ(tray.ShownTip(), QString(127, u'x'));
}

TEST(TrayIcon, ClicksByDefault)
{
    QWidget window;
    // Minimised and hidden, so that the restore on a left click has two visible effects to check.
    window.setWindowState(Qt::WindowMinimized);
    window.hide();
    TqelTrayIcon tray(&window);
    QMenu menu;
    menu.addAction(QStringLiteral("Restore"));
    tray.SetPopupMenu(&menu);
    int clicks = 0, doubleClicks = 0;
    tray.SetOnClick([&](TqelTrayIcon*) { ++clicks; });
    tray.SetOnDblClick([&](TqelTrayIcon*) { ++doubleClicks; });

    // Left: the hidden, minimised window comes back.
    tray.Click(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    // Double: nothing but its event.
    tray.Click(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(doubleClicks, 1);
    // Right: the notification area opens the handed-over menu itself.
    tray.Click(QSystemTrayIcon::Context);
    // The count of 0 covers all three clicks: neither the default restore on the left nor the
    // context reason raised OnClick.
    EXPECT_EQ(clicks, 0);
}

TEST(TrayIcon, ActionsThatCannotActRaiseTheClickEvent)
{
    struct TCase
    {
        const char* Name;
        TClickAction Action;
        QSystemTrayIcon::ActivationReason Reason;
        bool WithMenu;
        bool WithWindow;
        int Clicks;
        int DoubleClicks;
    };
    // A popup action without a menu falls back to the event of its own button: the right button
    // raises OnClick and the double click raises OnDblClick. caNothing raises OnClick on both the
    // left and the right. Only a menu action that has a menu raises no event.
    const TCase cases[] = {
        {"menu without menu, right", caPopupMenu, QSystemTrayIcon::Context, false, true, 1, 0},
        {"menu without menu, double", caPopupMenu, QSystemTrayIcon::DoubleClick, false, true, 0, 1},
        {"restore without window", caRestore, QSystemTrayIcon::Trigger, true, false, 1, 0},
        {"nothing, left", caNothing, QSystemTrayIcon::Trigger, true, true, 1, 0},
        {"nothing, right", caNothing, QSystemTrayIcon::Context, true, true, 1, 0},
        {"menu on the left", caPopupMenu, QSystemTrayIcon::Trigger, true, true, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget window;
        // child has a parent, so it is no top-level window, and a restore from it has nothing to
        // act on.
        QWidget child(&window); // an owner that is no window
        TqelTrayIcon tray(c.WithWindow ? &window : &child);
        QMenu menu;
        menu.addAction(QStringLiteral("Exit"));
        if (c.WithMenu)
            tray.SetPopupMenu(&menu);
        // One action for all three buttons, so the reason alone decides which path the case takes.
        tray.SetClickAction_Left(c.Action);
        tray.SetClickAction_Right(c.Action);
        tray.SetClickAction_Double(c.Action);
        int clicks = 0, doubleClicks = 0;
        tray.SetOnClick([&](TqelTrayIcon* AS) {
            // The callback receives the tray that raised it.
            EXPECT_EQ(AS, &tray);
            ++clicks;
        });
        tray.SetOnDblClick([&](TqelTrayIcon*) { ++doubleClicks; });
        tray.Click(c.Reason);
        EXPECT_EQ(clicks, c.Clicks);
        EXPECT_EQ(doubleClicks, c.DoubleClicks);
        if (c.Action == caPopupMenu && c.WithMenu && c.Reason == QSystemTrayIcon::Trigger) {
            EXPECT_TRUE(menu.isVisible());
        }
        // Closes any popup the case opened before the menu and tray go out of scope.
        menu.hide();
    }
}
