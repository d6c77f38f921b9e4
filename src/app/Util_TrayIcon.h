#pragma once

#include "shell/TrayClick.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>

class QWidget;

// The application's icon in the notification area, with a tip and a menu; a
// click pops up the menu, restores the owning window or raises an event.
class TqelTrayIcon : public QObject
{
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(TqelTrayIcon* ASender)>;

    // Takes the owner's window icon, or the application's when it has none.
    explicit TqelTrayIcon(QWidget* AOwner);
    ~TqelTrayIcon() override;

    TClickAction ClickAction_Right() const { return FClickActions.Right; }
    void SetClickAction_Right(TClickAction AValue);
    TClickAction ClickAction_Left() const { return FClickActions.Left; }
    void SetClickAction_Left(TClickAction AValue) { FClickActions.Left = AValue; }
    TClickAction ClickAction_Double() const { return FClickActions.Double; }
    void SetClickAction_Double(TClickAction AValue) { FClickActions.Double = AValue; }
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* AValue);
    const TNotifyEvent& OnClick() const { return FOnClick; }
    void SetOnClick(TNotifyEvent AValue) { FOnClick = std::move(AValue); }
    const TNotifyEvent& OnDblClick() const { return FOnDblClick; }
    void SetOnDblClick(TNotifyEvent AValue) { FOnDblClick = std::move(AValue); }

    bool Active() const { return FActive; }
    void SetActive(bool AValue);
    const QString& Tip() const { return FTip; }
    void SetTip(const QString& AValue);
    // The tip as the notification area shows it.
    QString ShownTip() const;
    const QIcon& Icon() const { return FIcon; }

    // Whether this desktop has a notification area at all. Without one the
    // icon never shows, so the window must not hide itself.
    static bool Available();

    // Minimise and restore a window through the window system; showing or
    // hiding it is the caller's business.
    static void Minimize(QWidget* AWindow);
    static void Restore(QWidget* AWindow);

    // What the notification area reports, as a click of that kind would.
    void Click(QSystemTrayIcon::ActivationReason AReason);

private:
    bool AddIcon();
    void HandOverMenu();
    void RemoveIcon();
    void DoRestore();

    TTrayClickActions FClickActions;
    bool FActive = false;
    QString FTip;
    QPointer<QMenu> FPopupMenu;
    TNotifyEvent FOnClick;
    TNotifyEvent FOnDblClick;
    QPointer<QWidget> FOwner;
    QSystemTrayIcon* FTray = nullptr;
    QIcon FIcon;
};
