#pragma once

#include "net/HttpReply.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class QIODevice;

// Time limits of every request: a server that accepts and never answers, or
// answers a byte at a time, ends in an error instead of holding its worker.
struct THttpLimits
{
    std::chrono::milliseconds ConnectTimeout{10000};
    // From the request's last byte to the reply's status line: the server's
    // time to think. Actions that take long get a longer one for their request.
    std::chrono::milliseconds ReplyTimeout{60000};
    // Abort when fewer than StallBytesPerSecond move for StallTime while the
    // request goes out or the reply comes in.
    long StallBytesPerSecond = 1;
    std::chrono::milliseconds StallTime{60000};
    // A reply read into memory within DefaultMaxBody must be whole this long
    // after its status line, however slowly it keeps coming.
    std::chrono::milliseconds SmallReplyTime{60000};
};

// A blocking HTTP/1.1 client over one libcurl easy handle. Every request of one
// client reuses the same connection while the server keeps it open. Meant for
// one thread at a time (the agent's); several clients may run on several
// threads. Redirects are not followed, no proxy is used, only http and https
// are allowed; https is verified against the system's CA store (or SetCAFile).
class THttpClient
{
public:
    static constexpr std::int64_t DefaultMaxBody = 1 << 20;

    THttpClient();
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // Applies from the next request on, so it can differ per request.
    void SetLimits(const THttpLimits& ALimits) { FLimits = ALimits; }
    const THttpLimits& Limits() const { return FLimits; }
    // Extra trust anchors in PEM form instead of the system's store; empty for the store.
    void SetCAFile(const QString& APath);
    // Polled during every request (at least once a second); true aborts it.
    void SetAbortCheck(std::function<bool()> ACheck);
    // Called during requests with the bytes sent and received so far in the
    // current request.
    void SetProgress(std::function<void(std::int64_t ASent, std::int64_t AReceived)> AProgress);

    THttpReply Get(const QString& AUrl, std::int64_t AMaxBody = DefaultMaxBody);
    // The same with the URL as the bytes to send: spares the conversion when
    // many requests share most of their URL.
    THttpReply GetEncoded(const QByteArray& AUrl, std::int64_t AMaxBody = DefaultMaxBody);
    // Writes the body to ATarget as it arrives.
    THttpReply GetToDevice(const QString& AUrl, QIODevice& ATarget, std::int64_t AMaxBody);
    // Replaces APath only when the request succeeds (2xx, whole body); the file
    // is otherwise left as it was.
    THttpReply GetToFile(const QString& AUrl, const QString& APath, std::int64_t AMaxBody);

    // Every request goes out once: never again on a new connection when the
    // server ends the reused one without a reply (it may have taken it).
    THttpReply Post(const QString& AUrl, const QByteArray& ABody, std::int64_t AMaxReply = DefaultMaxBody);
    // Streams the file as the body, never holding it whole in memory. A file
    // that cannot be opened fails with LocalFile before any request is made.
    THttpReply PostFile(const QString& AUrl, const QString& APath, std::int64_t AMaxReply = DefaultMaxBody);
    // Streams ASource, open for reading at its start, as a body of its size().
    THttpReply PostDevice(const QString& AUrl, QIODevice& ASource, std::int64_t AMaxReply = DefaultMaxBody);

    // TCP connections this client has opened so far.
    int ConnectionsOpened() const { return FConnectionsOpened; }

private:
    struct TTransfer;
    THttpReply Perform(const QByteArray& AUrl, TTransfer& ATransfer);
    // Sets the reply's error and its cause from how the transfer ended.
    static void Classify(int ACode, const TTransfer& ATransfer, THttpReply& AReply);
    void SetMethod(bool APost);
    // Makes "http://host:port/" the URL of the next request; false when
    // libcurl refuses it.
    bool UseOrigin(QByteArrayView AOrigin);

    // libcurl's handles, each freed by its own cleanup function.
    struct TCurlDeleter
    {
        void operator()(void* AHandle) const;
    };
    struct THeadersDeleter
    {
        void operator()(void* AList) const;
    };
    struct TUrlDeleter
    {
        void operator()(void* AUrl) const;
    };
    std::unique_ptr<void, TCurlDeleter> FCurl;
    std::unique_ptr<void, THeadersDeleter> FHeaders;
    // The origin last used, as text and as libcurl parsed it.
    QByteArray FOrigin;
    std::unique_ptr<void, TUrlDeleter> FOriginUrl;
    THttpLimits FLimits;
    QByteArray FCAFile;
    std::function<bool()> FAbortCheck;
    std::function<void(std::int64_t, std::int64_t)> FProgress;
    int FConnectionsOpened = 0;
};
