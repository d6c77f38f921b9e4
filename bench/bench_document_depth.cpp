// bench_document_depth: what loading a data object costs, by document, one
// key=value pair per line (milliseconds of CPU time on this thread):
//   settings_ms        a settings file as the app writes it
//   descriptor_1mib_ms an update descriptor padded with a comment to the 1 MiB reply bound
//   nested_N_ms        a document N elements deep, the way a hostile reply would send it
//   nested_1mib_ms     1 MiB of nothing but start tags
// Each refused document reports the time to refuse it.
#include "config/Config.h"
#include "update/Data_ApplicationUpdate.h"

#include <QCoreApplication>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

double CpuMs(const std::function<void()>& AWork, int ARepeat)
{
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    for (int i = 0; i < ARepeat; ++i)
        AWork();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return (double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6) / ARepeat;
}

void Report(const char* AKey, const QString& AText, int ARepeat)
{
    bool loaded = false;
    const double ms = CpuMs(
        [&] {
            TDOC_ApplicationUpdate doc;
            loaded = doc.LoadFrom_String(AText);
        },
        ARepeat);
    std::printf("%s=%.3f\n%s_loaded=%d\n", AKey, ms, AKey, loaded ? 1 : 0);
}

QString Nested(int ADepth)
{
    const int inner = ADepth - 2;
    return QStringLiteral("<u><application_update>") + QStringLiteral("<x>").repeated(inner) + QStringLiteral("</x>").repeated(inner)
        + QStringLiteral("</application_update></u>");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    TDOX_Configuration config;
    config.FileExtensions() = TDOX_Configuration::DefaultFileExtensions();
    const QString settings = config.SaveTo_String();
    const double settingsMs = CpuMs(
        [&] {
            TDOX_Configuration c;
            c.LoadFrom_String(settings);
        },
        2000);
    std::printf("settings_ms=%.3f\n", settingsMs);

    TDOC_ApplicationUpdate update;
    update.SetVersion(QStringLiteral("9.0"));
    QString descriptor = update.SaveTo_String();
    descriptor += QStringLiteral("<!--") + QString((1 << 20) - descriptor.size() - 7, u'x') + QStringLiteral("-->");
    Report("descriptor_1mib_ms", descriptor, 20);

    for (const int depth : {64, 65, 10000, 100000})
        Report(qPrintable(QStringLiteral("nested_%1_ms").arg(depth)), Nested(depth), depth > 1000 ? 20 : 2000);
    Report("nested_1mib_ms", QStringLiteral("<u>") + QStringLiteral("<x>").repeated((1 << 20) / 3), 20);
    return 0;
}
