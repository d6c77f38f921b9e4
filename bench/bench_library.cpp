// bench_library PLIST: reads an iTunes library the ways the system does and
// prints what each step took, one key=value pair per line:
//   read_s        ReadFromPListXML into a new library (read_cpu_s: CPU time, both threads;
//                 split: whether it went in two halves)
//   document_s    the library document a poster sends, SaveTo_Bytes (document_cpu_s: CPU time)
//   take_ms       the parser agent's hand-over on the main thread (TakeData)
//   copy_ms       the deep copy the monitor would otherwise make there
//   free_ms       freeing a library of that size
#include "library/Agent_iTunesXmlParser.h"
#include "library/Data_iTunesLibrary.h"
#include "library/PListReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <ctime>

namespace {

double Seconds(const QElapsedTimer& ATimer)
{
    return double(ATimer.nsecsElapsed()) / 1e9;
}

// CPU time, which other load on the machine disturbs less than the wall clock.
double CpuSeconds(clockid_t AClock)
{
    timespec t{};
    clock_gettime(AClock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_library PLIST\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);

    QElapsedTimer timer;
    auto library = std::make_unique<TDOC_iTunesLibrary>();
    QString error;
    double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    timer.start();
    PListReader::TOptions options;
    PListReader::TStats stats;
    options.Stats = &stats;
    if (!PListReader::Read(path, library.get(), error, options)) {
        std::fprintf(stderr, "bench_library: %s\n", qPrintable(error));
        return 1;
    }
    const double read = Seconds(timer);
    const double readCpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
    const int tracks = library->TrackCount();
    const int playlists = library->PlaylistCount();
    qsizetype entries = 0;
    for (const auto& p : library->Playlists())
        entries += p->TrackPersistentIDs().size();

    cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    timer.start();
    const QByteArray document = library->SaveTo_Bytes(QString());
    const double documentTime = Seconds(timer);
    const double documentCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu;

    timer.start();
    library.reset();
    const double freeTime = Seconds(timer);

    // The agent as the monitor runs it, without the pause.
    double take = -1;
    double copy = -1;
    bool done = false;
    auto* agent = new TAgent_iTunesXmlParser(path, 0);
    agent->SetOnTerminate([&](TAgent_iTunesXmlParser& AA) {
        QElapsedTimer t;
        t.start();
        const TDOC_iTunesLibrary copied(*AA.Data());
        copy = Seconds(t) * 1000;
        t.start();
        std::unique_ptr<TDOC_iTunesLibrary> taken = AA.TakeData();
        take = Seconds(t) * 1000;
        done = true;
        QCoreApplication::quit();
    });
    agent->start();
    if (!done)
        app.exec();

    if (document.isEmpty()) {
        std::fprintf(stderr, "bench_library: the library document could not be written\n");
        return 1;
    }
    std::printf("split=%d\n", int(stats.SplitUsed));
    std::printf("tracks=%d\nplaylists=%d\nentries=%lld\nread_s=%.3f\nread_cpu_s=%.3f\ndocument_s=%.3f\ndocument_cpu_s=%.3f\n"
                "document_bytes=%lld\ntake_ms=%.3f\ncopy_ms=%.1f\nfree_ms=%.1f\n",
                tracks, playlists, qint64(entries), read, readCpu, documentTime, documentCpu, qint64(document.size()), take, copy,
                freeTime * 1000);
    return 0;
}
