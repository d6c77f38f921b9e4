// bench_post ADDRESS PLIST [CONNECTIONS]: reads the library, posts it once with
// the poster (every extension accepted; CONNECTIONS for the timestamp queries,
// the poster's default without) and prints what the post took: one line of
// key=value pairs. Only the post is timed; the resident set size is sampled
// every 5 ms while it runs. walk_seconds is the time until the library
// document's turn came (to within 5 ms).
#include "library/Data_iTunesLibrary.h"
#include "server/Agent_iTunesZaqPoster.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

long ResidentKB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: bench_post ADDRESS PLIST [CONNECTIONS]\n");
        return 2;
    }
    const int connections = argc == 4 ? std::atoi(argv[3]) : TAgent_iTunesZaqPoster::DefaultConnections;
    if (connections < 1) {
        std::fprintf(stderr, "bench_post: bad connection count %s\n", argv[3]);
        return 2;
    }
    auto library = std::make_shared<TDOC_iTunesLibrary>();
    QString error;
    if (!TDOC_iTunesLibrary::ReadFromPListXML(QString::fromLocal8Bit(argv[2]), library.get(), error)) {
        std::fprintf(stderr, "bench_post: %s\n", qPrintable(error));
        return 1;
    }
    const long rssBefore = ResidentKB();
    auto* poster
        = new TAgent_iTunesZaqPoster(QString::fromLocal8Bit(argv[1]), std::shared_ptr<const TDOC_iTunesLibrary>(library), QStringList());
    poster->SetConnections(connections);
    bool done = false;
    bool success = false;
    QString message;
    TPosterProgress last;
    poster->SetOnTerminate([&](TAgent_iTunesZaqPoster& A) {
        done = true;
        poster = nullptr;
        success = A.Success();
        message = A.ErrorMsg();
        last = A.Progress();
    });
    QElapsedTimer timer;
    timer.start();
    poster->start();
    long rssPeak = rssBefore;
    double libraryStart = 0;
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        rssPeak = std::max(rssPeak, ResidentKB());
        if (libraryStart == 0 && poster && poster->Progress().Phase >= TPosterProgress::TPhase::Library)
            libraryStart = double(timer.nsecsElapsed()) / 1e9;
        QThread::msleep(5);
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("success=%d tracks=%d accepted=%d uploaded=%d failed=%d bytes=%lld seconds=%.3f tracks_per_s=%.0f "
                "mb_per_s=%.1f walk_seconds=%.3f rss_before_mb=%.1f rss_peak_mb=%.1f connections=%d%s%s\n",
                int(success), last.TracksExamined, last.TracksAccepted, last.FilesUploaded, last.FilesFailed, (long long)last.BytesUploaded,
                seconds, last.TracksExamined / seconds, last.BytesUploaded / 1e6 / seconds, libraryStart > 0 ? libraryStart : seconds,
                rssBefore / 1024.0, rssPeak / 1024.0, connections, success ? "" : " error=", qPrintable(message));
    return success ? 0 : 1;
}
