/*
 * Shows a shell prompt as a modal QMessageBox and turns the button pressed back into a prompt
 * answer. The struct overload only unpacks its fields into the second overload. That overload
 * builds the box, runs it with exec() and, when exec returns none of the listed buttons, falls
 * back according to the button set.
 */
#include "app/PromptBox.h"

#include <QMessageBox>

namespace {

// The message boxes' titles follow the toolkit's usual ones.
QString BoxTitle(TPromptKind AKind)
{
    switch (AKind) {
    case TPromptKind::Error: return QStringLiteral("Error");
    case TPromptKind::Warning: return QStringLiteral("Warning");
    case TPromptKind::Confirmation: break;
    }
    return QStringLiteral("Confirm");
}

QMessageBox::Icon BoxIcon(TPromptKind AKind)
{
    switch (AKind) {
    case TPromptKind::Error: return QMessageBox::Critical;
    case TPromptKind::Warning: return QMessageBox::Warning;
    case TPromptKind::Confirmation: break;
    }
    return QMessageBox::Question;
}

} // namespace

TPromptAnswer ShowPromptBox(QWidget* AParent, const TPrompt& APrompt)
{
    return ShowPromptBox(AParent, APrompt.Kind, APrompt.Buttons, APrompt.Text);
}

TPromptAnswer ShowPromptBox(QWidget* AParent, TPromptKind AKind, TPromptButtons AButtons, const QString& AText)
{
    // CRLF pairs become single newlines before the text reaches the box, so "a\r\nb" shows as two
    // lines without a stray carriage return.
    QMessageBox box(BoxIcon(AKind), BoxTitle(AKind), QString(AText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                    QMessageBox::NoButton, AParent);
    // Plain text, so angle brackets in a message are shown as they are and not read as markup.
    box.setTextFormat(Qt::PlainText);
    switch (AButtons) {
    case TPromptButtons::OK: box.setStandardButtons(QMessageBox::Ok); break;
    case TPromptButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case TPromptButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return TPromptAnswer::Yes;
    case QMessageBox::No: return TPromptAnswer::No;
    case QMessageBox::Ok: return TPromptAnswer::OK;
    default: break;
    }
    // Closed by Escape or the title bar: the mildest answer.
    switch (AButtons) {
    case TPromptButtons::OK: return TPromptAnswer::OK;
    case TPromptButtons::YesNo: return TPromptAnswer::No;
    case TPromptButtons::YesNoCancel: break;
    }
    return TPromptAnswer::Cancel;
}
