// The property-list reader. The same content read in one pass, in small chunks
// and in two halves must give the same library (or the same failure); a library
// that reads must save as a library document and load back unchanged. The reads
// go over memory; now and then the same content read from a file must agree.
#include "FuzzSupport.h"

#include "dataobject/XmlWriter.h"
#include "library/Data_iTunesLibrary.h"
#include "library/PListReader.h"
#include "library/PListReader_CharFilter.h"

#include <expat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace {

struct TResult
{
    bool Ok = false;
    bool Threw = false;
    QString Error;
    QString Library;
    bool Split = false;
    std::shared_ptr<TDOC_iTunesLibrary> Read;
};

// Every field of the library; a line break in any of its forms counts as one,
// since the document writes them as CR LF and XML reads that back as LF.
QString Dump(const TDOC_iTunesLibrary& ALib)
{
    QStringList lines;
    lines << ALib.ApplicationVersion() << ALib.OriginalMusicFolder() << ALib.HostMusicLocation() << ALib.PersistentID();
    for (const auto& t : ALib.Tracks()) {
        lines << QStringLiteral("track %1 %2 %3 %4 %5 %6 %7 %8 %9")
                     .arg(t->ID())
                     .arg(t->TrackNumber())
                     .arg(t->Year())
                     .arg(t->DateAdded(), 0, 'g', 17)
                     .arg(t->DateModified(), 0, 'g', 17)
                     .arg(t->SizeInBytes())
                     .arg(t->BitRate())
                     .arg(t->SampleRate())
                     .arg(t->TimeInSeconds());
        lines << t->PersistentID() << t->Name() << t->Artist() << t->Album() << t->Genre() << t->SortArtist() << t->OriginalLocation()
              << t->HostLocation() << t->RelativeLocation();
    }
    for (const auto& p : ALib.Playlists()) {
        lines << QStringLiteral("playlist %1").arg(p->ID()) << p->PersistentID() << p->Name();
        lines << p->TrackPersistentIDs().join(u'|');
    }
    QString text = lines.join(u'\n');
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QString Show(const TResult& A)
{
    return QStringLiteral("ok=%1 threw=%2 split=%3 error=%4\n%5").arg(A.Ok).arg(A.Threw).arg(A.Split).arg(A.Error, A.Library);
}

const QString kName = QStringLiteral("fuzz input");

// The content from memory, or from AFile when one is given.
TResult Read(const QByteArray& AContent, const QString& AFile, const PListReader::TOptions& AOptions)
{
    TResult result;
    result.Read = std::make_shared<TDOC_iTunesLibrary>();
    TDOC_iTunesLibrary& library = *result.Read;
    PListReader::TStats stats;
    PListReader::TOptions options = AOptions;
    options.Stats = &stats;
    try {
        result.Ok = AFile.isEmpty() ? PListReader::Read(AContent, kName, &library, result.Error, options)
                                    : PListReader::Read(AFile, &library, result.Error, options);
    } catch (const TInvalidDateTimeError&) {
        result.Threw = true;
    }
    result.Library = Dump(library);
    result.Split = stats.SplitUsed;
    return result;
}

// The line on which the document element ends, from expat itself given the
// whole input at once; 0 when it never ends there.
unsigned long DocumentEndLine(const QByteArray& AContent)
{
    struct TState
    {
        XML_Parser Parser = nullptr;
        int Depth = 0;
        unsigned long EndLine = 0;
    } state;
    state.Parser = XML_ParserCreate(nullptr);
    if (!state.Parser)
        std::abort();
    XML_SetUserData(state.Parser, &state);
    XML_SetElementHandler(
        state.Parser, [](void* AUser, const XML_Char*, const XML_Char**) { ++static_cast<TState*>(AUser)->Depth; },
        [](void* AUser, const XML_Char*) {
            auto* s = static_cast<TState*>(AUser);
            if (--s->Depth == 0 && s->EndLine == 0)
                s->EndLine = XML_GetCurrentLineNumber(s->Parser);
        });
    // Without the characters the reader drops before expat sees them.
    QByteArray filtered = AContent;
    PListReader::TForbiddenCharFilter filter;
    filter.Decide(AContent.left(4));
    std::string held;
    filtered.truncate(qsizetype(filter.Filter(filtered.data(), std::size_t(filtered.size()), true, 0, held)));
    XML_Parse(state.Parser, filtered.constData(), int(filtered.size()), XML_TRUE);
    XML_ParserFree(state.Parser);
    return state.EndLine;
}

unsigned long BreakLine(const QString& AError)
{
    static const QRegularExpression kLine(QStringLiteral(": line (\\d+), column \\d+: "));
    const QRegularExpressionMatch m = kLine.match(AError);
    return m.hasMatch() ? m.captured(1).toULong() : 0;
}

// After the document element expat reads token by token, and where a piece
// ends decides which bad token it reports, and where: the read fails either
// way, with the same library. Only there may two failures differ.
bool SameBreakAfterDocument(const TResult& A, const TResult& B, const std::function<unsigned long()>& ADocumentEndLine)
{
    static const QString kBreak = QStringLiteral("Failed to read %1: line ").arg(kName);
    if (A.Ok || B.Ok || A.Threw || B.Threw || A.Library != B.Library || !A.Error.startsWith(kBreak) || !B.Error.startsWith(kBreak))
        return false;
    static const QString kJunk = QStringLiteral(": junk after document element");
    if (A.Error.endsWith(kJunk) || B.Error.endsWith(kJunk))
        return true;
    const unsigned long end = ADocumentEndLine();
    return end > 0 && BreakLine(A.Error) >= end && BreakLine(B.Error) >= end;
}

bool Same(const TResult& A, const TResult& B, const std::function<unsigned long()>& ADocumentEndLine)
{
    return (A.Ok == B.Ok && A.Threw == B.Threw && A.Error == B.Error && A.Library == B.Library)
        || SameBreakAfterDocument(A, B, ADocumentEndLine);
}

const QString& InputFile()
{
    static const QString file = QDir::temp().filePath(QStringLiteral("arvelle-fuzz-plist-%1.xml").arg(QCoreApplication::applicationPid()));
    // Registered after the name exists, so it runs before the name goes.
    static const bool removedAtExit = std::atexit([] { QFile::remove(file); }) == 0;
    (void)removedAtExit;
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
    // Not copied, so that the sanitizer sees any read past the input's end.
    const QByteArray content = QByteArray::fromRawData(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    // Options from the input's size, so that the content itself stays as given.
    const std::uint64_t mix = std::uint64_t(ASize) * 0x9E3779B97F4A7C15ull;
    static const std::int64_t kChunks[] = {1, 7, 64, 4096};
    // Only looked for when two reads differ.
    std::optional<unsigned long> endLine;
    const std::function<unsigned long()> documentEndLine = [&] {
        if (!endLine)
            endLine = DocumentEndLine(content);
        return *endLine;
    };

    PListReader::TOptions whole;
    // One piece, as a file under the usual chunk size; a buffer of that size
    // for every input would cost more than the read.
    whole.ChunkSize = std::max<std::int64_t>(std::int64_t(ASize), 1);
    whole.SplitFrom = std::numeric_limits<std::int64_t>::max();
    const TResult single = Read(content, {}, whole);

    PListReader::TOptions chunked = whole;
    chunked.ChunkSize = kChunks[(mix >> 8) % 4];
    const TResult small = Read(content, {}, chunked);
    FUZZ_CHECK(Same(single, small, documentEndLine), QStringLiteral("chunks of %1 bytes read differently").arg(chunked.ChunkSize),
               Show(single), Show(small));

    PListReader::TOptions halves;
    halves.SplitFrom = 0;
    halves.SplitFraction = 0.05 + 0.9 * double((mix >> 16) % 1000) / 1000.0;
    halves.ChunkSize = kChunks[(mix >> 32) % 4];
    // A thread per input would cost more than the reads, and its timing
    // cannot be replayed anyway; the unit tests read the halves at once.
    halves.TailThread = false;
    const TResult split = Read(content, {}, halves);
    FUZZ_CHECK(Same(single, split, documentEndLine),
               QStringLiteral("two halves (at %1, chunks of %2) read differently").arg(halves.SplitFraction).arg(halves.ChunkSize),
               Show(single), Show(split));

    // A file only differs in how it is opened: one input in 32 is enough.
    if ((mix >> 40) % 32 == 0) {
        const QString& file = InputFile();
        {
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                std::abort();
            out.write(content);
        }
        TResult fromFile = Read(content, file, whole);
        fromFile.Error.replace(file, kName);
        FUZZ_CHECK(Same(single, fromFile, documentEndLine), "the file read differently from memory", Show(single), Show(fromFile));
    }

    if (!single.Ok)
        return 0;
    const QString saved = single.Read->SaveTo_String();
    FUZZ_CHECK(!saved.isEmpty(), "a library that reads does not save", single.Library);
    TDOC_iTunesLibrary back;
    FUZZ_CHECK(back.LoadFrom_String(saved), "a saved library does not load", saved);
    // A character XML cannot hold (a control that a location's escape decodes
    // to) is saved as U+FFFD; everything else comes back as it was.
    const QString expected = TXmlWriter::Writable(single.Library);
    FUZZ_CHECK(Dump(back) == expected, "a saved library loads back differently", expected, Dump(back));
    return 0;
}
