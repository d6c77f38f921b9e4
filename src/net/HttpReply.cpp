#include "net/HttpReply.h"

QString THttpReply::FailureText() const
{
    if (Error == THttpError::TooLarge)
        return QStringLiteral("Reply too large");
    return ReasonPhrase();
}

QString THttpReply::ReasonPhrase() const
{
    return ReasonPhrase(StatusLine, Code);
}

QString THttpReply::ReasonPhrase(const QString& AStatusLine, int ACode)
{
    const QString digits = QString::number(ACode);
    const qsizetype at = AStatusLine.indexOf(digits);
    if (at < 0)
        return AStatusLine;
    return AStatusLine.mid(at + digits.size()).trimmed();
}
