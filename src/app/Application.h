#pragma once

#include <QByteArray>

class QApplication;
class TfrmMain;

// The program as a whole: one running copy per user, the main window over the
// controller, and the event loop until the window has closed.
class TArvelleApplication
{
public:
    // The process's exit code. A second start asks the first copy to show its
    // window and ends with 0.
    static int Run(QApplication& AApp);

    // What a running copy does with a command line from another process:
    //   "raise"         show the window (a second start sends this)
    //   "exit"          "Exit" from the icon's menu, closing question included
    //   "state"         "shown", "minimized" or "hidden", then the open box's title if any
    //   "answer BUTTON" presses that button ("Yes", "No", ...) of the open message box
    // The last three let a test drive the real program from outside.
    static QByteArray Command(TfrmMain& AWindow, const QByteArray& ACommand);
};
