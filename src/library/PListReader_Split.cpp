#include "library/PListReader_Split.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace PListReader {

namespace {

// The tail's findings continue the head's.
void JoinParts(TPart& AHead, TPart&& ATail)
{
    std::move(ATail.TopLevel.begin(), ATail.TopLevel.end(), std::back_inserter(AHead.TopLevel));
    if (ATail.Tracks.Resets() > 0)
        AHead.Tracks = std::move(ATail.Tracks); // a later "Tracks" dictionary replaced this one
    else
        AHead.Tracks.Continue(std::move(ATail.Tracks));
    if (ATail.PlaylistsSeen) {
        AHead.PlaylistsSeen = true;
        AHead.Playlists = std::move(ATail.Playlists);
    }
}

} // namespace

std::int64_t FindTrackEntry(QIODevice& AFile, std::int64_t AFrom)
{
    static constexpr std::int64_t kWindow = 256 * 1024;
    static constexpr int kWindows = 16;
    static const QByteArray key = "<key>";
    for (int w = 0; w < kWindows; ++w) {
        const std::int64_t start = AFrom + w * (kWindow - 64);
        // A buffer, unlike a file, refuses (with a warning) to seek past its end.
        if (start >= AFile.size() || !AFile.seek(start))
            return -1;
        // Never more than is left: a buffer of the whole window for a small
        // file costs more than the search.
        const QByteArray window = AFile.read(std::clamp<std::int64_t>(AFile.size() - start, 1, kWindow));
        if (window.isEmpty())
            return -1;
        for (qsizetype at = window.indexOf(key); at >= 0; at = window.indexOf(key, at + 1)) {
            qsizetype i = at + key.size();
            const qsizetype digits = i;
            while (i < window.size() && window[i] >= '0' && window[i] <= '9')
                ++i;
            if (i == digits || !window.mid(i).startsWith("</key>"))
                continue;
            i += 6;
            while (i < window.size() && IsXmlSpace(window[i]))
                ++i;
            if (window.mid(i).startsWith("<dict>"))
                return start + at;
        }
    }
    return -1;
}

TSplitRead::TSplitRead(std::int64_t ASize, const TOptions& AOptions)
    : FSize(ASize)
    , FOptions(AOptions)
    , FTail([this] { return FCancelTail.load() || (FOptions.Cancelled && FOptions.Cancelled()); })
{}

TSplitRead::~TSplitRead()
{
    // Whatever ended the head's parse, the tail's thread is joined before the tail goes.
    JoinThread(true);
}

void TSplitRead::Attach(TReader& AHead, TOpenTail AOpenTail)
{
    FOpenTail = std::move(AOpenTail);
    AHead.OnTracks = [this](std::int64_t APrefixEnd) { return Start(APrefixEnd); };
    AHead.OnSplitFailed = [this] { FCancelTail = true; };
    AHead.AtSplit = [this](const TReader::TJoinState& AHere) {
        const std::optional<TReader::TJoinState> start = FTailStarted.get();
        return start && *start == AHere;
    };
}

// The head met the first "Tracks" dictionary, whose start tag ends at
// APrefixEnd; gives the split offset, or -1 when the file is read whole.
std::int64_t TSplitRead::Start(std::int64_t APrefixEnd)
{
    // The tail parses the prefix again; with the usual few keys before the
    // tracks that costs nothing.
    if (FSize < FOptions.SplitFrom)
        return -1;
    FTailFile = FOpenTail();
    if (!FTailFile)
        return -1;
    const std::int64_t at = FOptions.SplitAt >= 0
        ? FOptions.SplitAt
        : FindTrackEntry(*FTailFile, APrefixEnd + std::int64_t(double(FSize - APrefixEnd) * FOptions.SplitFraction));
    if (at <= APrefixEnd)
        return -1;
    if (FOptions.Stats)
        FOptions.Stats->SplitTried = true;
    auto tail = [this, APrefixEnd, at] {
        bool started = false;
        FTail.OnResume = [&](const TReader::TJoinState& AState) {
            started = true;
            FTailStart.set_value(AState);
        };
        try {
            FTail.ParseTail(*FTailFile, APrefixEnd, at, FOptions.ChunkSize);
        } catch (...) {
            FTailError = std::current_exception();
        }
        if (!started)
            FTailStart.set_value(std::nullopt); // the head may be waiting for it
    };
    if (FOptions.TailThread)
        FThread = std::make_unique<std::thread>(std::move(tail));
    else
        tail();
    return at;
}

void TSplitRead::JoinThread(bool ACancel)
{
    if (!FThread)
        return;
    if (ACancel)
        FCancelTail = true;
    FThread->join();
    FThread.reset();
}

TSplitRead::TOutcome TSplitRead::Finish(TReader& AHead)
{
    JoinThread(!AHead.ReachedSplit());
    if (!AHead.ReachedSplit())
        return TOutcome::Alone;
    if (FOptions.Stats)
        FOptions.Stats->SplitUsed = true;
    if (FTailError)
        std::rethrow_exception(FTailError);
    if (FTail.Failure() == TFailure::Unreadable || FTail.Failure() == TFailure::Cancelled)
        return TOutcome::TailFailed;
    if (!FTail.ResumedCleanly()) {
        if (FOptions.Stats)
            FOptions.Stats->SplitUsed = false;
        return TOutcome::ReadAgain;
    }
    if (FTail.Failure() == TFailure::Malformed)
        return TOutcome::TailFailed;
    JoinParts(AHead.Part(), std::move(FTail.Part()));
    return TOutcome::Joined;
}

// A break that the tail found, placed in the whole file: the tail read the
// lines up to the split's line again as the prefix.
TBreak TSplitRead::TailBreak(const TReader& AHead) const
{
    TBreak result = FTail.Break();
    const auto [splitLine, splitColumn] = AHead.SplitAt();
    const auto [resumedLine, resumedColumn] = FTail.ResumedAt();
    if (result.Line == resumedLine)
        result.Column += splitColumn - resumedColumn;
    result.Line += splitLine - resumedLine;
    return result;
}

} // namespace PListReader
