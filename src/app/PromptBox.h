#pragma once

#include "shell/ShellPrompts.h"

class QWidget;

// Shows the question as a modal message box over AParent; the line breaks of
// the system's texts become the toolkit's. Closing the box without a button
// gives the mildest answer (OK, No, Cancel).
TPromptAnswer ShowPromptBox(QWidget* AParent, const TPrompt& APrompt);
TPromptAnswer ShowPromptBox(QWidget* AParent, TPromptKind AKind, TPromptButtons AButtons, const QString& AText);
