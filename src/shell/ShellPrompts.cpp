#include "shell/ShellPrompts.h"

TPromptAnswer TShellPrompts_Headless::Ask(const TPrompt& APrompt)
{
    switch (APrompt.Buttons) {
    case TPromptButtons::OK: return TPromptAnswer::OK;
    case TPromptButtons::YesNoCancel:
        // Only the closing question has three answers; without a window to
        // hide, closing means exiting.
        return APrompt.Id == TPromptId::CloseQuery ? TPromptAnswer::Yes : TPromptAnswer::Cancel;
    case TPromptButtons::YesNo: break;
    }
    return TPromptAnswer::No;
}

bool TShellPrompts_Headless::EditSettings(TDOX_Configuration&)
{
    return false;
}

bool TShellPrompts_Headless::RunDriveWizard(const QString&)
{
    return false;
}
