// bench_shell PLIST [ENTRIES]: the controller reads PLIST, then reads it again
// while ENTRIES server entries (addresses where nothing listens) take each new
// library. A 1 ms timer on the main thread measures how long it was kept
// from running. Prints key=value lines:
//   read_s        the second read, from "Reparse now..." to the new library
//   max_stall_ms  the longest gap between two ticks of the probe timer during
//                 that read: the old library freed, the hand-over, the fan-out
//   max_busy_ms   the most CPU time the main thread spent between two ticks
//                 (what the gaps are made of, less the waits of a loaded machine)
//   ticks         probe ticks in that time
#include "config/Config.h"
#include "discovery/CliTool_DiscoverZAQ.h"
#include "shell/ShellController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

qint64 ThreadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool WaitFor(const std::function<bool()>& APredicate, int ATimeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!APredicate()) {
        if (t.elapsed() > ATimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_shell PLIST [ENTRIES]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int entries = argc == 3 ? std::atoi(argv[2]) : 4;

    QTemporaryDir dir;
    TShellEnvironment env;
    env.Folders.User = dir.path();
    env.Executable_FQFilename = dir.filePath(QStringLiteral("arvelle"));
    env.Now = [] { return QDateTime::currentDateTime(); };
    env.RunTimers = false;
    env.ParserPauseMs = 0;
    env.MakeDiscovery = [](QObject* AOwner) { return new TCliTool_DiscoverZAQ(AOwner, {}); };
    TDOX_Configuration config;
    config.SetiTunesXML_Autodiscover(false);
    config.SetiTunesXML_Location(path);
    if (!SaveConfig(config, env.Folders)) {
        std::fprintf(stderr, "bench_shell: cannot write the settings\n");
        return 1;
    }
    TShellPrompts_Headless prompts;
    TShellController shell(env, &prompts);
    shell.Start();
    if (!WaitFor([&] { return shell.XmlStatus().State != xsReading; }, 600000) || shell.XmlStatus().State != xsRead) {
        std::fprintf(stderr, "bench_shell: %s\n", qPrintable(shell.XmlStatus().StatusLine));
        return 1;
    }
    for (int i = 0; i < entries; ++i) {
        TDOX_DiscoveredZAQ record(QStringLiteral("127.0.41.%1").arg(100 + i));
        shell.AddZAQ(&record);
    }
    auto idle = [&] {
        for (const TZAQRow& r : shell.ZAQRows())
            if (r.Posting)
                return false;
        return true;
    };
    WaitFor(idle, 60000);

    QElapsedTimer gap;
    qint64 maxGapNs = 0;
    qint64 maxBusyNs = 0;
    qint64 lastCpu = ThreadCpuNs();
    long ticks = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        maxGapNs = std::max(maxGapNs, gap.nsecsElapsed());
        gap.restart();
        const qint64 cpu = ThreadCpuNs();
        maxBusyNs = std::max(maxBusyNs, cpu - lastCpu);
        lastCpu = cpu;
        ++ticks;
    });
    gap.start();
    probe.start();
    QElapsedTimer read;
    read.start();
    shell.ReparseNow(); // frees the first library as it starts
    WaitFor([&] { return shell.XmlStatus().State != xsReading; }, 600000);
    const double readS = double(read.nsecsElapsed()) / 1e9;
    WaitFor(idle, 60000);
    probe.stop();

    std::printf("entries=%d\nread_s=%.3f\nmax_stall_ms=%.2f\nmax_busy_ms=%.2f\nticks=%ld\n", entries, readS, double(maxGapNs) / 1e6,
                double(maxBusyNs) / 1e6, ticks);
    return shell.XmlStatus().State == xsRead ? 0 : 1;
}
