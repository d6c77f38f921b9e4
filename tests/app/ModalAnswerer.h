#pragma once

// Answers the modal boxes and dialogs that come up while a test waits, as a
// user would, and keeps what they showed.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>

class TModalAnswerer
{
public:
    struct TShown
    {
        QString Title;
        QString Text;
        QStringList Buttons;
    };
    // Handles a modal window that is no message box (a dialog).
    using TDialogHandler = std::function<void(QWidget* ADialog)>;

    TModalAnswerer()
    {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }

    // The button each following message box gets, by its text ("Yes", "No", ...).
    void AnswerBoxes(const QString& AButton) { FAnswer = AButton; }
    void HandleDialogs(TDialogHandler AHandler) { FDialogHandler = std::move(AHandler); }

    const QList<TShown>& Shown() const { return FShown; }
    void Clear() { FShown.clear(); }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == FHandled)
            return;
        FHandled = modal;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            TShown shown{box->windowTitle(), box->text(), {}};
            QAbstractButton* wanted = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                const QString text = QString(b->text()).remove(u'&');
                shown.Buttons << text;
                if (text == FAnswer)
                    wanted = b;
            }
            FShown << shown;
            if (wanted)
                wanted->click();
            else
                box->reject();
            return;
        }
        if (FDialogHandler)
            FDialogHandler(modal);
    }

    QTimer FTimer;
    QPointer<QWidget> FHandled;
    QString FAnswer = QStringLiteral("No");
    TDialogHandler FDialogHandler;
    QList<TShown> FShown;
};
