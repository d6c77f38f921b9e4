#include "app/Application.h"

#include "app/AppIcon.h"
#include "app/Frm_Main.h"
#include "app/SingleInstance.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

int TArvelleApplication::Run(QApplication& AApp)
{
    AApp.setApplicationName(QStringLiteral("arvelle"));
    AApp.setWindowIcon(AppMainIcon());
    // The window hides instead of closing, and a message box may be the last
    // window shown: only the closing question ends the program.
    AApp.setQuitOnLastWindowClosed(false);

    TSingleInstance instance(TSingleInstance::DefaultFolder(), TSingleInstance::DefaultName());
    switch (instance.Start()) {
    case TSingleInstance::TRole::Other:
        if (instance.Send("raise").isEmpty())
            std::fprintf(stderr, "arvelle: another copy is running but does not answer\n");
        return 0;
    case TSingleInstance::TRole::Failed:
        // Better two copies than none.
        std::fprintf(stderr, "arvelle: cannot tell whether another copy runs; starting anyway\n");
        break;
    case TSingleInstance::TRole::First: break;
    }

    TfrmMain window(TShellEnvironment::FromSystem());
    // Hidden windows and message boxes do not end the program by themselves.
    QObject::connect(
        &window, &TfrmMain::Closed, &AApp,
        [] {
            // Before the event loop runs (a start-up question is open) quitting
            // does nothing; closing the open boxes lets the start-up end.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
                    dialog->reject();
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
    instance.SetOnCommand([&window](const QByteArray& ACommand) { return Command(window, ACommand); });
    window.Start();
    // "Exit" from the icon's menu may have been answered while a start-up
    // question was open; the quit it asked for went to that box's loop.
    if (window.Closing())
        return 0;
    window.show();
    return AApp.exec();
}

QByteArray TArvelleApplication::Command(TfrmMain& AWindow, const QByteArray& ACommand)
{
    // Every action waits for the event loop: the command's reply must not wait
    // for a modal box that the action opens.
    if (ACommand == "raise") {
        QTimer::singleShot(0, &AWindow, &TfrmMain::actAppRestoreExecute);
        return "ok";
    }
    if (ACommand == "exit") {
        QTimer::singleShot(0, &AWindow, &TfrmMain::actAppCloseExecute);
        return "ok";
    }
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (ACommand == "state") {
        QByteArray state = AWindow.isHidden() ? "hidden" : AWindow.isMinimized() ? "minimized" : "shown";
        if (box)
            state += ' ' + box->windowTitle().toUtf8();
        return state;
    }
    if (ACommand.startsWith("answer ")) {
        const QString wanted = QString::fromUtf8(ACommand.mid(7)).trimmed();
        if (!box)
            return "no box";
        for (QAbstractButton* button : box->buttons()) {
            if (QString(button->text()).remove(u'&') == wanted) {
                QTimer::singleShot(0, button, &QAbstractButton::click);
                return "ok";
            }
        }
        return "no such button";
    }
    return "unknown";
}
