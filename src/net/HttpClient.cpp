#include "net/HttpClient.h"

#include <QFile>
#include <QSaveFile>

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace {

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

THttpError ErrorOf(CURLcode ACode)
{
    switch (ACode) {
    case CURLE_OK: return THttpError::None;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return THttpError::BadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return THttpError::Connect;
    case CURLE_OPERATION_TIMEDOUT: return THttpError::TimedOut;
    case CURLE_ABORTED_BY_CALLBACK: return THttpError::Aborted;
    case CURLE_FILESIZE_EXCEEDED: return THttpError::TooLarge;
    default: return THttpError::Transport;
    }
}

// libcurl prints the URL it is given, and the path with its query again for
// the request line, one byte at a time: a long query costs more than the rest
// of a request. A plain path and query therefore go as the request target
// beside a short origin. Anything that libcurl would check, clean or refuse
// (spaces, other bytes beyond printable ASCII, "#", "\", dot segments, user
// information) keeps the whole URL. Returns where the target starts, or -1.
qsizetype TargetStart(const QByteArray& AUrl)
{
    const qsizetype schemeEnd = AUrl.indexOf("://");
    if (schemeEnd < 0)
        return -1;
    const QByteArrayView scheme(AUrl.constData(), schemeEnd);
    if (scheme.compare("http", Qt::CaseInsensitive) != 0 && scheme.compare("https", Qt::CaseInsensitive) != 0)
        return -1;
    qsizetype at = schemeEnd + 3;
    const qsizetype hostStart = at;
    while (at < AUrl.size() && AUrl[at] != '/' && AUrl[at] != '?' && AUrl[at] != '#') {
        if (AUrl[at] == '@')
            return -1;
        ++at;
    }
    if (at == hostStart || at == AUrl.size() || AUrl[at] != '/')
        return -1;
    const qsizetype start = at;
    bool inQuery = false;
    for (; at < AUrl.size(); ++at) {
        const auto c = static_cast<unsigned char>(AUrl[at]);
        if (c <= ' ' || c >= 0x7f || c == '#' || c == '\\')
            return -1;
        if (c == '?')
            inQuery = true;
        else if (!inQuery && c == '.' && AUrl[at - 1] == '/')
            return -1;
    }
    return start;
}

} // namespace

// The state of one request, seen by libcurl's callbacks.
struct THttpClient::TTransfer
{
    // Reply body: into Body, or into Sink when set.
    QByteArray Body;
    QIODevice* Sink = nullptr;
    std::int64_t MaxBody = DefaultMaxBody;
    std::int64_t Received = 0;
    bool TooLarge = false;
    bool SinkFailed = false;

    // Request body streamed from Source when set.
    QIODevice* Source = nullptr;
    bool SourceFailed = false;
    int Attempts = 0;
    bool RetryRefused = false;

    QByteArray StatusLine;
    const std::function<bool()>* AbortCheck = nullptr;
    const std::function<void(std::int64_t, std::int64_t)>* Progress = nullptr;

    // The time limits, enforced here since libcurl's own stall limit also
    // runs while the server thinks.
    using TClock = std::chrono::steady_clock;
    const THttpLimits* Limits = nullptr;
    bool SmallReply = false;
    bool Requested = false; // connected, the request is going out
    bool Replying = false;  // a status line has arrived
    TClock::time_point SentAt{};
    TClock::time_point ReplyAt{};
    std::int64_t HeaderBytes = 0;
    // The stall window: when it began and the bytes moved by then.
    TClock::time_point WindowStart{};
    std::int64_t WindowBytes = 0;
    THttpCause Expired = THttpCause::None;

    // Whether a limit has run out; records which.
    bool LimitExpired(std::int64_t AUpTotal, std::int64_t AUpNow, std::int64_t ADownNow)
    {
        if (!Requested || !Limits)
            return false;
        const TClock::time_point now = TClock::now();
        const std::int64_t moved = AUpNow + ADownNow + HeaderBytes;
        const bool sending = !Replying && AUpNow < AUpTotal;
        if (!Replying && !sending) {
            if (SentAt == TClock::time_point{})
                SentAt = now;
            if (now - SentAt > Limits->ReplyTimeout)
                Expired = THttpCause::NoAnswer;
        } else if (now - WindowStart >= Limits->StallTime) {
            const double seconds = std::chrono::duration<double>(Limits->StallTime).count();
            if (double(moved - WindowBytes) < double(Limits->StallBytesPerSecond) * seconds)
                Expired = THttpCause::Stalled;
            WindowStart = now;
            WindowBytes = moved;
        }
        if (Replying && SmallReply && now - ReplyAt > Limits->SmallReplyTime)
            Expired = THttpCause::TooSlow;
        return Expired != THttpCause::None;
    }

    static size_t OnHeader(char* AData, size_t ASize, size_t ACount, void* AUser)
    {
        auto* t = static_cast<TTransfer*>(AUser);
        const size_t n = ASize * ACount;
        // Each reply (a 100 Continue included) starts with its status line; the last one counts.
        if (n >= 5 && std::memcmp(AData, "HTTP/", 5) == 0) {
            t->StatusLine = QByteArray(AData, qsizetype(n)).trimmed();
            if (!t->Replying) {
                // The stall window starts over with the reply.
                t->Replying = true;
                t->ReplyAt = t->WindowStart = TTransfer::TClock::now();
                t->WindowBytes = t->HeaderBytes;
            }
        }
        t->HeaderBytes += std::int64_t(n);
        return n;
    }

    static size_t OnWrite(char* AData, size_t ASize, size_t ACount, void* AUser)
    {
        auto* t = static_cast<TTransfer*>(AUser);
        const size_t n = ASize * ACount;
        if (t->Received + std::int64_t(n) > t->MaxBody) {
            t->TooLarge = true;
            return 0;
        }
        t->Received += std::int64_t(n);
        if (t->Sink) {
            if (t->Sink->write(AData, qint64(n)) != qint64(n)) {
                t->SinkFailed = true;
                return 0;
            }
        } else {
            t->Body.append(AData, qsizetype(n));
        }
        return n;
    }

    static size_t OnRead(char* ABuffer, size_t ASize, size_t ACount, void* AUser)
    {
        auto* t = static_cast<TTransfer*>(AUser);
        if (!t->Source)
            return 0;
        const qint64 got = t->Source->read(ABuffer, qint64(ASize * ACount));
        if (got < 0) {
            t->SourceFailed = true;
            return CURL_READFUNC_ABORT;
        }
        return size_t(got);
    }

    // libcurl sends a request again on a new connection when a reused one
    // ends without a reply. The server may well have taken it already, and the
    // servers' actions (format, mount, rescan) are GETs too, so every request
    // is sent once: its second start is refused (and, with no seek callback,
    // so is the rewind of a body already sent).
    static int OnPrereq(void* AUser, char*, char*, int, int)
    {
        auto* t = static_cast<TTransfer*>(AUser);
        if (++t->Attempts > 1) {
            t->RetryRefused = true;
            return CURL_PREREQFUNC_ABORT;
        }
        t->Requested = true;
        t->SentAt = {};
        t->WindowStart = TClock::now();
        t->WindowBytes = 0;
        return CURL_PREREQFUNC_OK;
    }

    static int OnProgress(void* AUser, curl_off_t, curl_off_t ANow, curl_off_t AUpTotal, curl_off_t AUpNow)
    {
        auto* t = static_cast<TTransfer*>(AUser);
        if (t->Progress && *t->Progress)
            (*t->Progress)(std::int64_t(AUpNow), std::int64_t(ANow));
        if (t->LimitExpired(std::int64_t(AUpTotal), std::int64_t(AUpNow), std::int64_t(ANow)))
            return 1;
        return (t->AbortCheck && *t->AbortCheck && (*t->AbortCheck)()) ? 1 : 0;
    }
};

void THttpClient::TCurlDeleter::operator()(void* AHandle) const
{
    curl_easy_cleanup(static_cast<CURL*>(AHandle));
}

void THttpClient::THeadersDeleter::operator()(void* AList) const
{
    curl_slist_free_all(static_cast<curl_slist*>(AList));
}

void THttpClient::TUrlDeleter::operator()(void* AUrl) const
{
    curl_url_cleanup(static_cast<CURLU*>(AUrl));
}

THttpClient::THttpClient()
{
    GlobalInit();
    FCurl.reset(curl_easy_init());
    // The client's own headers that uploads must not carry: no content type
    // for raw bodies, and no 100-continue round trip before each upload.
    FHeaders.reset(curl_slist_append(nullptr, "Content-Type:"));
    if (FHeaders)
        curl_slist_append(static_cast<curl_slist*>(FHeaders.get()), "Expect:");
    auto* c = static_cast<CURL*>(FCurl.get());
    if (!c)
        return;
    // What every request shares; the handle keeps it between requests.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &TTransfer::OnHeader);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &TTransfer::OnWrite);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &TTransfer::OnRead);
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &TTransfer::OnPrereq);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &TTransfer::OnProgress);
}

THttpClient::~THttpClient() = default;

void THttpClient::SetCAFile(const QString& APath)
{
    FCAFile = APath.toLocal8Bit();
    if (FCurl)
        curl_easy_setopt(static_cast<CURL*>(FCurl.get()), CURLOPT_CAINFO, FCAFile.isEmpty() ? nullptr : FCAFile.constData());
}

void THttpClient::SetAbortCheck(std::function<bool()> ACheck)
{
    FAbortCheck = std::move(ACheck);
}

void THttpClient::SetProgress(std::function<void(std::int64_t, std::int64_t)> AProgress)
{
    FProgress = std::move(AProgress);
}

void THttpClient::SetMethod(bool APost)
{
    // A GET sends neither header, and libcurl looks through the list for
    // every header it writes.
    auto* c = static_cast<CURL*>(FCurl.get());
    curl_easy_setopt(c, APost ? CURLOPT_POST : CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, APost ? static_cast<curl_slist*>(FHeaders.get()) : nullptr);
    // An upload is never sent twice, so it avoids a connection that has been
    // idle long enough for the server to be closing it (libcurl's default for queries).
    curl_easy_setopt(c, CURLOPT_MAXAGE_CONN, APost ? 1L : 118L);
}

bool THttpClient::UseOrigin(QByteArrayView AOrigin)
{
    // Parsed once per origin instead of once per request.
    if (AOrigin != FOrigin) {
        FOrigin.clear();
        if (!FOriginUrl)
            FOriginUrl.reset(curl_url());
        const QByteArray origin = AOrigin.toByteArray();
        if (!FOriginUrl || curl_url_set(static_cast<CURLU*>(FOriginUrl.get()), CURLUPART_URL, origin.constData(), 0) != CURLUE_OK)
            return false;
        FOrigin = origin;
    }
    curl_easy_setopt(static_cast<CURL*>(FCurl.get()), CURLOPT_CURLU, static_cast<CURLU*>(FOriginUrl.get()));
    return true;
}

void THttpClient::Classify(int ACode, const TTransfer& ATransfer, THttpReply& AReply)
{
    const auto rc = CURLcode(ACode);
    AReply.Error = ErrorOf(rc);
    const bool gotStatus = !ATransfer.StatusLine.isEmpty();
    if (ATransfer.Expired != THttpCause::None) {
        AReply.Error = THttpError::TimedOut;
        AReply.Cause = ATransfer.Expired;
    } else if (ATransfer.RetryRefused || rc == CURLE_SEND_FAIL_REWIND) {
        AReply.Error = THttpError::Transport;
        AReply.Cause = THttpCause::Closed;
    } else if (ATransfer.TooLarge) {
        AReply.Error = THttpError::TooLarge;
    } else if (ATransfer.SinkFailed || ATransfer.SourceFailed) {
        AReply.Error = THttpError::LocalFile;
    } else if (rc == CURLE_OPERATION_TIMEDOUT) {
        AReply.Cause = ATransfer.Requested ? THttpCause::NoAnswer : THttpCause::ConnectTimeout;
    } else if (ATransfer.Requested && (rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_WEIRD_SERVER_REPLY)) {
        // HTTP/0.9 is refused: bytes that are no status line.
        AReply.Error = THttpError::Transport;
        AReply.Cause = THttpCause::Garbled;
    } else if (AReply.Error == THttpError::Transport) {
        AReply.Cause = gotStatus ? THttpCause::CutShort : THttpCause::Closed;
    }
}

THttpReply THttpClient::Perform(const QByteArray& AUrl, TTransfer& ATransfer)
{
    THttpReply reply;
    auto* c = static_cast<CURL*>(FCurl.get());
    if (!c) {
        reply.Error = THttpError::Transport;
        reply.ErrorText = QStringLiteral("libcurl could not be initialised");
        return reply;
    }
    ATransfer.AbortCheck = &FAbortCheck;
    ATransfer.Progress = &FProgress;
    ATransfer.Limits = &FLimits;
    ATransfer.SmallReply = !ATransfer.Sink && ATransfer.MaxBody <= DefaultMaxBody;

    char errorBuffer[CURL_ERROR_SIZE] = {};
    const qsizetype targetStart = TargetStart(AUrl);
    if (targetStart > 0 && UseOrigin(QByteArrayView(AUrl.constData(), targetStart + 1))) {
        curl_easy_setopt(c, CURLOPT_REQUEST_TARGET, AUrl.constData() + targetStart);
    } else {
        curl_easy_setopt(c, CURLOPT_CURLU, nullptr);
        curl_easy_setopt(c, CURLOPT_URL, AUrl.constData());
        curl_easy_setopt(c, CURLOPT_REQUEST_TARGET, nullptr);
    }
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(FLimits.ConnectTimeout.count()));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(ATransfer.MaxBody));
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &ATransfer);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ATransfer);
    curl_easy_setopt(c, CURLOPT_READDATA, &ATransfer);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &ATransfer);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ATransfer);

    const CURLcode rc = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);

    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    long connects = 0;
    if (curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK)
        FConnectionsOpened += int(connects);

    reply.StatusLine = QString::fromLatin1(ATransfer.StatusLine);
    reply.Code = (code > 0 && !ATransfer.StatusLine.isEmpty()) ? int(code) : -1;
    Classify(rc, ATransfer, reply);
    if (rc != CURLE_OK)
        reply.ErrorText = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
    reply.Body = std::move(ATransfer.Body);
    return reply;
}

THttpReply THttpClient::Get(const QString& AUrl, std::int64_t AMaxBody)
{
    return GetEncoded(AUrl.toUtf8(), AMaxBody);
}

THttpReply THttpClient::GetEncoded(const QByteArray& AUrl, std::int64_t AMaxBody)
{
    TTransfer t;
    t.MaxBody = AMaxBody;
    SetMethod(false);
    return Perform(AUrl, t);
}

THttpReply THttpClient::GetToDevice(const QString& AUrl, QIODevice& ATarget, std::int64_t AMaxBody)
{
    TTransfer t;
    t.MaxBody = AMaxBody;
    t.Sink = &ATarget;
    SetMethod(false);
    return Perform(AUrl.toUtf8(), t);
}

THttpReply THttpClient::GetToFile(const QString& AUrl, const QString& APath, std::int64_t AMaxBody)
{
    QSaveFile file(APath);
    if (!file.open(QIODevice::WriteOnly)) {
        THttpReply reply;
        reply.Error = THttpError::LocalFile;
        reply.ErrorText = file.errorString();
        return reply;
    }
    THttpReply reply = GetToDevice(AUrl, file, AMaxBody);
    if (!reply.Success()) {
        file.cancelWriting();
        return reply;
    }
    if (!file.commit()) {
        reply.Error = THttpError::LocalFile;
        reply.ErrorText = file.errorString();
    }
    return reply;
}

THttpReply THttpClient::Post(const QString& AUrl, const QByteArray& ABody, std::int64_t AMaxReply)
{
    TTransfer t;
    t.MaxBody = AMaxReply;
    auto* c = static_cast<CURL*>(FCurl.get());
    SetMethod(true);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(ABody.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, ABody.constData());
    return Perform(AUrl.toUtf8(), t);
}

THttpReply THttpClient::PostFile(const QString& AUrl, const QString& APath, std::int64_t AMaxReply)
{
    QFile file(APath);
    // libcurl asks for large blocks; Qt's own buffer would only add a copy.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        THttpReply reply;
        reply.Error = THttpError::LocalFile;
        reply.ErrorText = file.errorString();
        return reply;
    }
    return PostDevice(AUrl, file, AMaxReply);
}

THttpReply THttpClient::PostDevice(const QString& AUrl, QIODevice& ASource, std::int64_t AMaxReply)
{
    TTransfer t;
    t.MaxBody = AMaxReply;
    t.Source = &ASource;
    auto* c = static_cast<CURL*>(FCurl.get());
    SetMethod(true);
    // No fields: the body comes from the read callback, with a Content-Length.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(ASource.size()));
    curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    return Perform(AUrl.toUtf8(), t);
}
