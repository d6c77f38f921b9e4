/*
 * Wraps QSystemTrayIcon so that its clicks on the owner's icon become configured actions. Click
 * maps Qt's activation reasons onto mouse kinds and lets TTrayClickActions choose the response.
 * The menu and the owner are held by QPointer, so they read as null once destroyed. SetActive
 * shows or hides the Qt icon, and the tip reaches the icon only while it is shown.
 */
#include "app/Util_TrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QWidget>

TqelTrayIcon::TqelTrayIcon(QWidget* AOwner) : QObject(AOwner), FOwner(AOwner)
{
    // An owner without a window icon of its own, or a null owner, falls back to the application's
    // icon.
    FIcon = AOwner && !AOwner->windowIcon().isNull() ? AOwner->windowIcon() : QApplication::windowIcon();
    FTray = new QSystemTrayIcon(FIcon, this);
    connect(FTray, &QSystemTrayIcon::activated, this, &TqelTrayIcon::Click);
}

TqelTrayIcon::~TqelTrayIcon() = default;

bool TqelTrayIcon::Available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TqelTrayIcon::SetPopupMenu(QMenu* AValue)
{
    FPopupMenu = AValue;
    HandOverMenu();
}

void TqelTrayIcon::SetClickAction_Right(TClickAction AValue)
{
    FClickActions.Right = AValue;
    HandOverMenu();
}

void TqelTrayIcon::HandOverMenu()
{
    // Notification areas that speak D-Bus open the menu themselves and report no
    // right click, so the menu is handed over whenever a right click wants it.
    FTray->setContextMenu(FClickActions.Right == caPopupMenu ? FPopupMenu.data() : nullptr);
}

void TqelTrayIcon::SetActive(bool AValue)
{
    if (AValue)
        AddIcon();
    else
        RemoveIcon();
}

bool TqelTrayIcon::AddIcon()
{
    // Returns false when the icon is already shown or the desktop has no notification area, so a
    // repeated SetActive(true) does nothing.
    if (FActive || !Available())
        return false;
    // Icon and tip are set again on each show, because SetTip updates the Qt icon only while it is
    // active.
    FTray->setIcon(FIcon);
    FTray->setToolTip(ShownTip());
    FTray->show();
    FActive = true;
    return true;
}

void TqelTrayIcon::RemoveIcon()
{
    if (FActive)
        FTray->hide();
    FActive = false;
}

void TqelTrayIcon::SetTip(const QString& AValue)
{
    FTip = AValue;
    if (FActive)
        FTray->setToolTip(ShownTip());
}

QString TqelTrayIcon::ShownTip() const
{
    return TTrayClickActions::TipText(FTip);
}

void TqelTrayIcon::Minimize(QWidget* AWindow)
{
    if (AWindow)
        AWindow->setWindowState(AWindow->windowState() | Qt::WindowMinimized);
}

void TqelTrayIcon::Restore(QWidget* AWindow)
{
    if (AWindow)
        AWindow->setWindowState(AWindow->windowState() & ~Qt::WindowMinimized);
}

void TqelTrayIcon::Click(QSystemTrayIcon::ActivationReason AReason)
{
    TTrayMouse mouse = TTrayMouse::Other;
    switch (AReason) {
    case QSystemTrayIcon::Trigger: mouse = TTrayMouse::LeftDown; break;
    case QSystemTrayIcon::DoubleClick: mouse = TTrayMouse::LeftDoubleClick; break;
    // Context counts as the right button's release; middle clicks and unknown reasons stay Other.
    case QSystemTrayIcon::Context: mouse = TTrayMouse::RightUp; break;
    default: break;
    }
    const bool ownerIsWindow = FOwner && FOwner->isWindow();
    switch (FClickActions.Respond(mouse, FPopupMenu != nullptr, ownerIsWindow)) {
    case TTrayResponse::PopupMenu:
        // The notification area has opened the handed-over menu already.
        if (mouse == TTrayMouse::RightUp && FTray->contextMenu() == FPopupMenu)
            break;
        FPopupMenu->popup(QCursor::pos());
        break;
    case TTrayResponse::Restore: DoRestore(); break;
    case TTrayResponse::Click:
        if (FOnClick)
            FOnClick(this);
        break;
    case TTrayResponse::DoubleClick:
        if (FOnDblClick)
            FOnDblClick(this);
        break;
    case TTrayResponse::None: break;
    }
}

void TqelTrayIcon::DoRestore()
{
    Restore(FOwner);
    FOwner->show();
    FOwner->raise();
    FOwner->activateWindow();
}
