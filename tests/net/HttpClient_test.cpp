/*
 * Tests THttpClient against a simulated server process, started per test on a loopback address
 * with optional faults bound to API actions. Each test checks what a reply carries (Error, Cause,
 * Code, status line, body, failure text) and how many connections the client and the server each
 * counted. The tests cover connection reuse, URL handling, body bounds, time-outs, abort and
 * upload streaming. They also check that a failed upload is not resent and that a download
 * replaces its target file only on success.
 */
#include "net/HttpClient.h"
#include "support/LoopbackAddress.h"
#include "support/ShortLimits.h"
#include "support/SimProcess.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using TestSupport::LoopbackAddress;
using TestSupport::ShortLimits;

namespace {

// Readiness query; several tests aim a "hang" fault at its action to get a server that never
// answers.
const QString Ready = QStringLiteral("/zaq/api/1/manage/itunes/extended?action=is_ready");

// Builds a media_store query with the fixed pid PID; the relname is inserted as given, so the
// caller percent-encodes it: "x%2Fa.mp3" is stored by the simulator under Root()/PID/x/a.mp3.
QString StoreQuery(const QString& ARelName)
{
    return QStringLiteral("/zaq/api/1/manage/itunes/extended?action=media_store&itunespid=PID&relname=%1"
                          "&dts=2020-01-02_03:04:05")
        .arg(ARelName);
}

// Seed 42 makes the content the same on every run, so a failure repeats; every byte is overwritten
// with a value in 0..255, so the array need not be zero-filled first.
QByteArray RandomBytes(qsizetype ASize)
{
    QByteArray bytes(ASize, Qt::Uninitialized);
    QRandomGenerator gen(42);
    for (auto& b : bytes)
        b = char(gen.bounded(256));
    return bytes;
}

} // namespace

// The reason is the text after the code, with surrounding spaces trimmed: no text after the code
// gives an empty reason, and a line without a code is returned whole.
TEST(HttpClient, ReasonPhraseIsWhatFollowsTheCodeInTheStatusLine)
{
    struct TCase
    {
        const char* Line;
        int Code;
        const char* Reason;
    } cases[] = {
        {"HTTP/1.1 404 Not Found", 404, "Not Found"},
        {"HTTP/1.1 200 OK", 200, "OK"},
        {"HTTP/1.1 500   Internal Server Error  ", 500, "Internal Server Error"},
        {"HTTP/1.1 503", 503, ""},
        {"no code here", 404, "no code here"},
        {"", -1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(THttpReply::ReasonPhrase(QString::fromLatin1(c.Line), c.Code), QString::fromLatin1(c.Reason)) << c.Line;
}

// The 404 fault is bound only to rescan, so readiness and discover still answer normally; all 32
// requests must share one connection.
TEST(HttpClient, RepliesCarryCodeStatusLineAndBodyOverOneConnection)
{
    TSimProcess sim(LoopbackAddress(), {QStringLiteral("--fault"), QStringLiteral("rescan=404")});
    ASSERT_TRUE(sim.Started());
    THttpClient client;
    for (int i = 0; i < 30; ++i) {
        const THttpReply ok = client.Get(sim.Url(Ready));
        ASSERT_TRUE(ok.Success());
        EXPECT_EQ(ok.Code, 200);
        EXPECT_EQ(ok.StatusLine, QStringLiteral("HTTP/1.1 200 OK"));
    }
    const THttpReply missing = client.Get(sim.Url(QStringLiteral("/zaq/api/1/manage/itunes/extended?action=rescan")));
    EXPECT_FALSE(missing.Success());
    // An HTTP error status is not a transport error: Success() is false while Error stays None and
    // Code holds the status.
    EXPECT_EQ(missing.Error, THttpError::None);
    EXPECT_EQ(missing.Code, 404);
    EXPECT_EQ(missing.ReasonPhrase(), QStringLiteral("Not Found"));
    const THttpReply doc = client.Get(sim.Url(QStringLiteral("/zaq/api/1/discover")));
    EXPECT_TRUE(doc.Body.contains("discovered_zaq"));
    // Both sides must count a single connection, so the client reused it for every request.
    EXPECT_EQ(client.ConnectionsOpened(), 1);
    EXPECT_EQ(sim.Connections(), 1);
}

// Compares each request line the simulator logged with what was sent: percent escapes, dots inside
// the query, sub-delimiters and a trailing "?" must reach the server unchanged.
TEST(HttpClient, TheServerSeesThePathAndQueryAsGiven)
{
    TSimProcess sim(LoopbackAddress());
    ASSERT_TRUE(sim.Started());
    THttpClient client;
    const QString api = QStringLiteral("/zaq/api/1/manage/itunes/extended?action=");
    struct TCase
    {
        QString Sent, Seen;
    } cases[] = {
        {api + QStringLiteral("media_getdts&itunespid=P&relname=Music%2FCaf%C3%A9+Live.mp3"), {}},
        {api + QStringLiteral("media_getdts&itunespid=P&relname=..%2F.%2Fa~b*(c)!'d"), {}},
        {api + QStringLiteral("is_ready&x=/./../y"), {}},
        // libcurl's own cleaning stays: dot segments of the path and the fragment go.
        {QStringLiteral("/zaq/api/1/./manage/itunes/../itunes/extended?action=is_ready"), api + QStringLiteral("is_ready")},
        {api + QStringLiteral("is_ready#part"), api + QStringLiteral("is_ready")},
        {QStringLiteral("/zaq/api/1/discover?"), {}},
    };
    QStringList expected;
    for (const auto& c : cases) {
        EXPECT_EQ(client.Get(sim.Url(c.Sent)).Error, THttpError::None) << qPrintable(c.Sent);
        // An empty Seen means the server must see Sent verbatim.
        expected << QStringLiteral("GET ") + (c.Seen.isEmpty() ? c.Sent : c.Seen);
    }
    // Replaces the first four characters of the URL ("http") with upper case to check that the
    // scheme is matched without regard to case.
    const QByteArray upperScheme = "HTTP" + sim.Url(api + QStringLiteral("is_ready")).toUtf8().mid(4);
    EXPECT_TRUE(client.GetEncoded(upperScheme).Success());
    expected << QStringLiteral("GET ") + api + QStringLiteral("is_ready");
    // A raw space makes the URL fail with BadUrl before any request goes out, so nothing is
    // appended to expected and the comparison below also proves nothing was sent.
    EXPECT_EQ(client.Get(sim.Url(api + QStringLiteral("is_ready&x=a b"))).Error, THttpError::BadUrl);
    EXPECT_EQ(sim.RequestLines(), expected);
    // Seven requests, the upper-case one included, still used one connection.
    EXPECT_EQ(client.ConnectionsOpened(), 1);

    // Another server in between, then the first again.
    TSimProcess other(LoopbackAddress());
    ASSERT_TRUE(other.Started());
    EXPECT_TRUE(client.Get(other.Url(api + QStringLiteral("is_ready&to=other"))).Success());
    EXPECT_TRUE(client.Get(sim.Url(api + QStringLiteral("is_ready&to=first"))).Success());
    EXPECT_EQ(other.RequestLines(), QStringList({QStringLiteral("GET ") + api + QStringLiteral("is_ready&to=other")}));
    // mid() skips the lines already checked, leaving only the request sent after switching back.
    EXPECT_EQ(sim.RequestLines().mid(expected.size()), QStringList({QStringLiteral("GET ") + api + QStringLiteral("is_ready&to=first")}));
}

// The bound is inclusive: a limit of body size minus one fails with TooLarge, while a limit equal
// to the size succeeds.
TEST(HttpClient, BodyBeyondItsBoundFails)
{
    TSimProcess sim(LoopbackAddress());
    ASSERT_TRUE(sim.Started());
    THttpClient client;
    const QString url = sim.Url(QStringLiteral("/zaq/api/1/discover"));
    const THttpReply whole = client.Get(url);
    ASSERT_TRUE(whole.Success());
    const THttpReply cut = client.Get(url, whole.Body.size() - 1);
    EXPECT_EQ(cut.Error, THttpError::TooLarge);
    EXPECT_FALSE(cut.Success());
    EXPECT_TRUE(client.Get(url, whole.Body.size()).Success());
}

TEST(HttpClient, FailuresWithoutAReply)
{
    THttpClient client;
    // The test expects no server to listen on this port, so a connection attempt is refused.
    const QString nobody = QStringLiteral("http://%1:9720").arg(LoopbackAddress());
    const THttpReply refused = client.Get(nobody + QStringLiteral("/zaq/api/1/discover"));
    EXPECT_EQ(refused.Error, THttpError::Connect);
    EXPECT_EQ(refused.Code, -1);
    // Without a reply there is no status line to take a reason phrase from, so both stay empty.
    EXPECT_TRUE(refused.StatusLine.isEmpty());
    EXPECT_TRUE(refused.ReasonPhrase().isEmpty());
    EXPECT_EQ(client.Get(QStringLiteral("file:///etc/hostname")).Error, THttpError::BadUrl);
    // LocalFile rather than Connect: the missing source file is reported even though no server
    // listens there either.
    EXPECT_EQ(client.PostFile(nobody + QStringLiteral("/"), QStringLiteral("/nonexistent/file")).Error, THttpError::LocalFile);
}

// With ShortLimits a hanging server ends in TimedOut well under 5 s. With default limits only the
// abort check can end the wait, which the second half shows by setting the flag from another
// thread after 300 ms.
TEST(HttpClient, HangingServerEndsAtTheReplyTimeOutAndAbortEndsAtOnce)
{
    TSimProcess sim(LoopbackAddress(), {QStringLiteral("--fault"), QStringLiteral("is_ready=hang")});
    ASSERT_TRUE(sim.Started());
    THttpClient client;
    client.SetLimits(ShortLimits());
    QElapsedTimer timer;
    timer.start();
    const THttpReply hung = client.Get(sim.Url(Ready));
    EXPECT_EQ(hung.Error, THttpError::TimedOut);
    EXPECT_EQ(hung.Code, -1);
    EXPECT_LT(timer.elapsed(), 5000);

    std::atomic<bool> abort = false;
    THttpClient patient; // default limits: only the abort can end it
    patient.SetAbortCheck([&] { return abort.load(); });
    std::thread stopper([&] {
        QThread::msleep(300);
        abort = true;
    });
    timer.restart();
    const THttpReply aborted = patient.Get(sim.Url(Ready));
    stopper.join();
    EXPECT_EQ(aborted.Error, THttpError::Aborted);
    // The reply must come soon after the flag is set, so the abort check is polled during the wait
    // rather than only at its end.
    EXPECT_LT(timer.elapsed(), 3000);
}

// Each fault yields its own Cause and failure text. Code is 200 where a status line arrived before
// the failure (drip, cut) and -1 where none did.
TEST(HttpClient, EveryWaitEndsWithAReasonOfItsOwn)
{
    TSimProcess sim(QStringLiteral("127.0.3.11"),
                    {"--fault", "is_ready=hang", "--fault", "rescan=drip:100", "--fault", "rescan_full=garbage", "--fault", "discover=cut",
                     "--fault", "media_getdts=drop-after-read", "--fault", "media_store=slow:4000", "--fault", "xml_store=slow:2500"});
    ASSERT_TRUE(sim.Started());
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.mp3"));
    // 16 MiB is large enough that the upload cannot complete while the slow media_store fault
    // keeps the server from reading it.
    ASSERT_TRUE(TestSupport::WriteFile(big, RandomBytes(16 * 1024 * 1024)));
    const QString api = QStringLiteral("/zaq/api/1/manage/itunes/extended?action=");
    struct TCase
    {
        const char* Name;
        std::function<THttpReply(THttpClient&)> Request;
        THttpError Error;
        THttpCause Cause;
        int Code;
        const char* Text;
    } cases[] = {
        {"no reply", [&](THttpClient& AC) { return AC.Get(sim.Url(Ready)); }, THttpError::TimedOut, THttpCause::NoAnswer, -1,
         "The server did not answer in time"},
        // Ten bytes a second never stall, but a small reply has its time.
        {"drip", [&](THttpClient& AC) { return AC.Get(sim.Url(api + QStringLiteral("rescan"))); }, THttpError::TimedOut,
         THttpCause::TooSlow, 200, "The server's reply took too long"},
        {"garbage", [&](THttpClient& AC) { return AC.Get(sim.Url(api + QStringLiteral("rescan_full"))); }, THttpError::Transport,
         THttpCause::Garbled, -1, "The server's reply was not understood"},
        {"cut", [&](THttpClient& AC) { return AC.Get(sim.Url(QStringLiteral("/zaq/api/1/discover"))); }, THttpError::Transport,
         THttpCause::CutShort, 200, "The server's reply broke off"},
        {"closed", [&](THttpClient& AC) { return AC.Get(sim.Url(api + QStringLiteral("media_getdts&itunespid=P&relname=a"))); },
         THttpError::Transport, THttpCause::Closed, -1, "The server closed the connection without answering"},
        // The server stops reading the upload.
        {"stalled upload", [&](THttpClient& AC) { return AC.PostFile(sim.Url(StoreQuery(QStringLiteral("big.mp3"))), big); },
         THttpError::TimedOut, THttpCause::Stalled, -1, "The transfer to or from the server stalled"},
    };
    for (const auto& c : cases) {
        // A fresh client per case keeps a broken connection from one case out of the next.
        THttpClient client;
        client.SetLimits(ShortLimits());
        QElapsedTimer timer;
        timer.start();
        const THttpReply reply = c.Request(client);
        EXPECT_EQ(reply.Error, c.Error) << c.Name;
        EXPECT_EQ(reply.Cause, c.Cause) << c.Name;
        EXPECT_EQ(reply.Code, c.Code) << c.Name;
        EXPECT_EQ(reply.FailureText(), QString::fromLatin1(c.Text)) << c.Name;
        // Unanswered() must be true exactly when no status code was received.
        EXPECT_TRUE(reply.Unanswered() == (c.Code < 0)) << c.Name;
        EXPECT_LT(timer.elapsed(), 4000) << c.Name;
    }

    // Thinking is no stall: 2.5 s before the reply, against a stall time of
    // 1 s, within a reply time-out set for this request alone.
    THttpClient client;
    // Only the reply time-out is raised to 10 s; the stall limit stays that of ShortLimits. The
    // second Post, back under ShortLimits, must fail with NoAnswer against the same slow action.
    THttpLimits patient = ShortLimits();
    patient.ReplyTimeout = std::chrono::seconds(10);
    client.SetLimits(patient);
    const QByteArray document = "<Configuration><itunes_library/></Configuration>";
    EXPECT_TRUE(client.Post(sim.Url(api + QStringLiteral("xml_store&itunespid=P")), document).IsOK());
    client.SetLimits(ShortLimits());
    const THttpReply impatient = client.Post(sim.Url(api + QStringLiteral("xml_store&itunespid=P")), document);
    EXPECT_EQ(impatient.Cause, THttpCause::NoAnswer);
}

// FailureText() is built from Code and StatusLine alone, with no request made. With a reason it
// gives the reason; without one it gives "The server answered" plus the code. A 202 is not IsOK()
// and keeps its reason after the code.
TEST(HttpClient, FailureTextOfWholeReplies)
{
    struct TCase
    {
        int Code;
        const char* Line;
        const char* Text;
    } cases[] = {
        {404, "HTTP/1.1 404 Not Found", "Not Found"},
        {500, "HTTP/1.1 500 Internal Server Error", "Internal Server Error"},
        {503, "HTTP/1.1 503", "The server answered 503"},
        {202, "HTTP/1.1 202 Accepted", "The server answered 202 Accepted"},
    };
    for (const auto& c : cases) {
        THttpReply reply;
        reply.Code = c.Code;
        reply.StatusLine = QString::fromLatin1(c.Line);
        EXPECT_FALSE(reply.IsOK());
        EXPECT_EQ(reply.FailureText(), QString::fromLatin1(c.Text)) << c.Line;
    }
    THttpReply tooLarge;
    tooLarge.Error = THttpError::TooLarge;
    tooLarge.Code = 200;
    // An Error takes precedence over a status of 200 in the failure text.
    EXPECT_EQ(tooLarge.FailureText(), QStringLiteral("Reply too large"));
}

TEST(HttpClient, PostFileStreamsTheFileUnchanged)
{
    TSimProcess sim(LoopbackAddress());
    ASSERT_TRUE(sim.Started());
    QTemporaryDir dir;
    // 3 MiB plus 17 bytes, so the upload does not end on a round size.
    const QByteArray content = RandomBytes(3 * 1024 * 1024 + 17);
    const QString source = dir.filePath(QStringLiteral("a.mp3"));
    ASSERT_TRUE(TestSupport::WriteFile(source, content));
    THttpClient client;
    std::int64_t sent = 0;
    // The callback runs repeatedly during the upload; keeping the maximum lets the check below
    // require that the last report equals the full file size.
    client.SetProgress([&](std::int64_t ASent, std::int64_t) { sent = std::max(sent, ASent); });
    const THttpReply reply = client.PostFile(sim.Url(StoreQuery(QStringLiteral("x%2Fa.mp3"))), source);
    ASSERT_TRUE(reply.Success()) << reply.ErrorText.toStdString();
    EXPECT_EQ(TestSupport::ReadFile(sim.Root() + QStringLiteral("/PID/x/a.mp3")), content);
    EXPECT_EQ(sent, content.size());

    // An empty file is an empty body, and bytes in memory go the same way.
    const QString empty = dir.filePath(QStringLiteral("empty.mp3"));
    ASSERT_TRUE(TestSupport::WriteFile(empty, QByteArray()));
    ASSERT_TRUE(client.PostFile(sim.Url(StoreQuery(QStringLiteral("e.mp3"))), empty).Success());
    EXPECT_TRUE(QFile::exists(sim.Root() + QStringLiteral("/PID/e.mp3")));
    // The length is given so the literal is not cut at its embedded NUL byte; the stored file must
    // keep all seven bytes.
    ASSERT_TRUE(client.Post(sim.Url(StoreQuery(QStringLiteral("m.mp3"))), QByteArray("abc\0def", 7)).Success());
    EXPECT_EQ(TestSupport::ReadFile(sim.Root() + QStringLiteral("/PID/m.mp3")), QByteArray("abc\0def", 7));
    // Three uploads, empty and in-memory included, all went over one connection.
    EXPECT_EQ(client.ConnectionsOpened(), 1);
}

// The server drops the connection during an 8 MiB upload. No file may be left on the server, and
// the following GET must succeed over a second connection.
TEST(HttpClient, DroppedUploadFailsAndTheNextRequestReconnects)
{
    TSimProcess sim(LoopbackAddress(), {QStringLiteral("--fault"), QStringLiteral("media_store=drop")});
    ASSERT_TRUE(sim.Started());
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("big.mp3"));
    ASSERT_TRUE(TestSupport::WriteFile(source, RandomBytes(8 * 1024 * 1024)));
    THttpClient client;
    client.SetLimits(ShortLimits());
    const THttpReply dropped = client.PostFile(sim.Url(StoreQuery(QStringLiteral("big.mp3"))), source);
    EXPECT_EQ(dropped.Error, THttpError::Transport);
    EXPECT_EQ(dropped.Code, -1);
    EXPECT_FALSE(QFile::exists(sim.Root() + QStringLiteral("/PID/big.mp3")));
    EXPECT_TRUE(client.Get(sim.Url(Ready)).Success());
    EXPECT_EQ(client.ConnectionsOpened(), 2);
}

TEST(HttpClient, UploadThatTheServerReadAndLeftUnansweredIsNotSentAgain)
{
    // The server closes the reused connection once it has read the request:
    // the upload may have been taken, so it fails instead of going again.
    TSimProcess sim(QStringLiteral("127.0.3.10"), {QStringLiteral("--fault"), QStringLiteral("media_store=drop-after-read")});
    ASSERT_TRUE(sim.Started());
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small.mp3"));
    const QString empty = dir.filePath(QStringLiteral("empty.mp3"));
    ASSERT_TRUE(TestSupport::WriteFile(small, RandomBytes(3000)));
    ASSERT_TRUE(TestSupport::WriteFile(empty, QByteArray()));
    THttpClient client;
    client.SetLimits(ShortLimits());
    // One upload of each kind, from memory, from a file and from an empty file, each preceded by a
    // GET so the connection is already in use.
    const std::function<THttpReply()> uploads[] = {
        [&] { return client.Post(sim.Url(StoreQuery(QStringLiteral("m.mp3"))), "abc"); },
        [&] { return client.PostFile(sim.Url(StoreQuery(QStringLiteral("small.mp3"))), small); },
        [&] { return client.PostFile(sim.Url(StoreQuery(QStringLiteral("empty.mp3"))), empty); },
    };
    int sent = 0;
    for (const auto& upload : uploads) {
        ASSERT_TRUE(client.Get(sim.Url(Ready)).Success()); // the upload then goes over a reused connection
        const THttpReply reply = upload();
        ++sent;
        EXPECT_EQ(reply.Error, THttpError::Transport) << sent;
        EXPECT_EQ(reply.Code, -1) << sent;
        // The server must have seen media_store exactly once per upload, so the client never
        // retried it on a new connection.
        EXPECT_EQ(sim.ActionCount(QStringLiteral("media_store")), sent);
    }
    // After the failures the client still works and can open a new connection.
    EXPECT_TRUE(client.Get(sim.Url(Ready)).Success());
}

// GetToFile leaves the existing file as it was on an HTTP error and on a body over the limit. On
// success the file is replaced with the downloaded body.
TEST(HttpClient, GetToFileReplacesTheFileOnlyOnSuccess)
{
    TSimProcess sim(LoopbackAddress(), {QStringLiteral("--fault"), QStringLiteral("rescan=500")});
    ASSERT_TRUE(sim.Started());
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.xml"));
    ASSERT_TRUE(TestSupport::WriteFile(target, "old"));
    THttpClient client;
    const THttpReply failed = client.GetToFile(sim.Url(QStringLiteral("/zaq/api/1/manage/itunes/extended?action=rescan")), target, 1 << 20);
    EXPECT_EQ(failed.Code, 500);
    EXPECT_EQ(TestSupport::ReadFile(target), QByteArray("old"));
    // A limit of 10 bytes is below the size of the discover document, so this download fails with
    // TooLarge.
    const THttpReply tooLarge = client.GetToFile(sim.Url(QStringLiteral("/zaq/api/1/discover")), target, 10);
    EXPECT_EQ(tooLarge.Error, THttpError::TooLarge);
    EXPECT_EQ(TestSupport::ReadFile(target), QByteArray("old"));
    ASSERT_TRUE(client.GetToFile(sim.Url(QStringLiteral("/zaq/api/1/discover")), target, 1 << 20).Success());
    EXPECT_TRUE(TestSupport::ReadFile(target).contains("discovered_zaq"));
}
