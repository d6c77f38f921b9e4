#include "app/Util_TrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QWidget>

TqelTrayIcon::TqelTrayIcon(QWidget* AOwner)
    : QObject(AOwner)
    , FOwner(AOwner)
{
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
    FClickAction_Right = AValue;
    HandOverMenu();
}

void TqelTrayIcon::HandOverMenu()
{
    // Notification areas that speak D-Bus open the menu themselves and report no
    // right click, so the menu is handed over whenever a right click wants it.
    FTray->setContextMenu(FClickAction_Right == TClickAction::caPopupMenu ? FPopupMenu.data() : nullptr);
}

void TqelTrayIcon::SetActive(bool Value)
{
    if (Value)
        AddIcon();
    else
        RemoveIcon();
}

bool TqelTrayIcon::AddIcon()
{
    if (FActive || !Available())
        return false;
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

void TqelTrayIcon::SetTip(const QString& Value)
{
    FTip = Value;
    if (FActive)
        FTray->setToolTip(ShownTip());
}

QString TqelTrayIcon::ShownTip() const
{
    return FTip.left(MaxTipLength);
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
    switch (AReason) {
    case QSystemTrayIcon::Trigger:
        DoAction(FClickAction_Left, FOnClick);
        break;
    case QSystemTrayIcon::DoubleClick:
        DoAction(FClickAction_Double, FOnDblClick);
        break;
    case QSystemTrayIcon::Context:
        // The notification area has opened the handed-over menu already.
        if (FClickAction_Right == TClickAction::caPopupMenu && FPopupMenu && FTray->contextMenu() == FPopupMenu)
            break;
        DoAction(FClickAction_Right, FOnClick);
        break;
    default:
        break;
    }
}

void TqelTrayIcon::DoAction(TClickAction AAction, const TNotifyEvent& AEvent)
{
    switch (AAction) {
    case TClickAction::caPopupMenu:
        DoPopupMenu(AEvent);
        break;
    case TClickAction::caRestore:
        DoRestore(AEvent);
        break;
    case TClickAction::caNothing:
        if (AEvent)
            AEvent(this);
        break;
    }
}

void TqelTrayIcon::DoPopupMenu(const TNotifyEvent& AEvent)
{
    if (!FPopupMenu) {
        if (AEvent)
            AEvent(this);
        return;
    }
    FPopupMenu->popup(QCursor::pos());
}

void TqelTrayIcon::DoRestore(const TNotifyEvent& AEvent)
{
    if (!FOwner || !FOwner->isWindow()) {
        if (AEvent)
            AEvent(this);
        return;
    }
    Restore(FOwner);
    FOwner->show();
    FOwner->raise();
    FOwner->activateWindow();
}
