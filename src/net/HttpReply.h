#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// How a request ended below the HTTP level.
enum class THttpError : std::uint8_t {
    None,      // a whole reply arrived (whatever its status code)
    BadUrl,    // malformed URL or a scheme other than http/https
    Connect,   // no connection could be made
    TimedOut,  // a time limit ran out (the cause says which)
    Aborted,   // the abort check asked to stop
    TooLarge,  // the reply body exceeded its bound
    LocalFile, // the file to send or to write could not be used
    Transport  // the connection broke, a TLS failure, a reply that is no HTTP;
               // an upload that libcurl would have sent a second time
};

// What ended a request that failed below HTTP, in more detail.
enum class THttpCause : std::uint8_t {
    None,
    ConnectTimeout, // no connection within the connect time-out
    NoAnswer,       // the reply did not start within the reply time-out
    Stalled,        // nothing moved for the stall time
    TooSlow,        // a small reply was not whole within its time
    Closed,         // the connection ended before a reply
    Garbled,        // what came back is not HTTP
    CutShort        // the reply broke off after its status line
};

// The outcome of one request, with the rules every caller reads it by.
struct THttpReply
{
    THttpError Error = THttpError::None;
    // Status code of the last status line received; -1 when none arrived.
    int Code = -1;
    // "HTTP/1.1 200 OK", without the line break; empty when none arrived.
    QString StatusLine;
    // The body, for requests that read into memory.
    QByteArray Body;
    THttpCause Cause = THttpCause::None;
    // libcurl's description of a failure, for diagnostics only.
    QString ErrorText;

    // A whole reply with a code from 200 to 299.
    bool Success() const { return Error == THttpError::None && Code >= 200 && Code <= 299; }
    // A whole reply with the code 200 exactly: the servers' and the update
    // site's only success.
    bool IsOK() const { return Error == THttpError::None && Code == 200; }
    // What the user reads about a request that did not succeed: the reason
    // phrase of a reply that has one, otherwise what went wrong.
    QString FailureText() const;
    // The server gave no reply at all: nothing came, or nothing readable.
    bool Unanswered() const
    {
        return Code < 0 && (Error == THttpError::Connect || Error == THttpError::TimedOut || Error == THttpError::Transport);
    }

    // What follows the first occurrence of the code's digits in the status
    // line, trimmed; the whole status line when the digits do not occur in it.
    QString ReasonPhrase() const;
    static QString ReasonPhrase(const QString& AStatusLine, int ACode);
};
