/*
 * Turns the outcome of a request into text for the user. FailureText picks a sentence from the
 * error and its cause, or uses the reason phrase when a whole reply arrived. ReasonPhrase finds
 * that phrase by locating the code's digits in the stored status line.
 */
#include "net/HttpReply.h"

QString THttpReply::FailureText() const
{
    switch (Error) {
    case THttpError::None: {
        const QString phrase = ReasonPhrase();
        // A success code other than the one asked for reads as what it is.
        if (!phrase.isEmpty() && (Code < 200 || Code > 299))
            return phrase;
        // The inner text is trimmed, so a code with no phrase, such as a bare 503, gives "The
        // server answered 503" without a trailing blank.
        return QStringLiteral("The server answered %1").arg(QStringLiteral("%1 %2").arg(Code).arg(phrase).trimmed());
    }
    case THttpError::BadUrl: return QStringLiteral("Not a valid server address");
    case THttpError::Connect: return QStringLiteral("No connection to the server");
    case THttpError::TimedOut:
        switch (Cause) {
        case THttpCause::ConnectTimeout: return QStringLiteral("The server could not be reached in time");
        case THttpCause::Stalled: return QStringLiteral("The transfer to or from the server stalled");
        case THttpCause::TooSlow: return QStringLiteral("The server's reply took too long");
        default: return QStringLiteral("The server did not answer in time");
        }
    case THttpError::Aborted: return QStringLiteral("Cancelled");
    case THttpError::TooLarge: return QStringLiteral("Reply too large");
    case THttpError::LocalFile: return QStringLiteral("The local file could not be used");
    case THttpError::Transport:
        switch (Cause) {
        case THttpCause::Closed: return QStringLiteral("The server closed the connection without answering");
        case THttpCause::Garbled: return QStringLiteral("The server's reply was not understood");
        case THttpCause::CutShort: return QStringLiteral("The server's reply broke off");
        default: return QStringLiteral("The connection to the server broke");
        }
    }
    // Reached only by an Error value outside the listed enumerators, since every case returns.
    return QString();
}

QString THttpReply::ReasonPhrase() const
{
    return ReasonPhrase(StatusLine, Code);
}

QString THttpReply::ReasonPhrase(const QString& AStatusLine, int ACode)
{
    const QString digits = QString::number(ACode);
    // For "HTTP/1.1 404 Not Found" and 404, the digits start at index 9, so the text from index 12
    // on, trimmed, is "Not Found".
    const qsizetype at = AStatusLine.indexOf(digits);
    // A line without the digits comes back whole, and so does the empty line of a reply whose Code
    // is -1.
    if (at < 0)
        return AStatusLine;
    return AStatusLine.mid(at + digits.size()).trimmed();
}
