#pragma once

#include "library/PListReader_Stream.h"

#include <QIODevice>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace PListReader {

// A track entry of the "Tracks" dictionary at or after AFrom, as iTunes writes
// them: <key>digits</key>, whitespace, <dict>. Only a guess: the head checks it.
std::int64_t FindTrackEntry(QIODevice& AFile, std::int64_t AFrom);

// A large library read in two halves at once, one per core. The head (the
// caller's reader) parses from the start; at its first "Tracks" dictionary the
// tail starts on a second thread, parses the file's beginning up to there
// again and goes on from a track entry in the middle. The head stops at that
// entry only when its whole state there is the one the tail started from;
// otherwise the tail is cancelled and the head reads on alone.
class TSplitRead
{
public:
    enum class TOutcome : std::uint8_t {
        Alone,      // no tail, or one the head did not meet: the head's part is the whole
        Joined,     // the tail's part now continues the head's
        TailFailed, // the halves met and the tail failed: TailFailure, TailBreak
        ReadAgain,  // the halves do not provably meet: read the file again on one thread
    };

    // A second reader over the same content, positioned anywhere; nothing
    // when it cannot be had, and the head then reads alone.
    using TOpenTail = std::function<std::unique_ptr<QIODevice>()>;

    TSplitRead(std::int64_t ASize, const TOptions& AOptions);
    ~TSplitRead();

    TSplitRead(const TSplitRead&) = delete;
    TSplitRead& operator=(const TSplitRead&) = delete;

    // Hooks AHead up, so that it starts the tail at its first "Tracks" dictionary.
    void Attach(TReader& AHead, TOpenTail AOpenTail);
    // After the head's parse: waits for the tail and joins its part into the
    // head's. Passes on an error thrown on the tail's thread.
    TOutcome Finish(TReader& AHead);

    TFailure TailFailure() const { return FTail.Failure(); }
    // Where the tail's break lies in the whole file.
    TBreak TailBreak(const TReader& AHead) const;

private:
    std::int64_t Start(std::int64_t APrefixEnd);
    void JoinThread(bool ACancel);

    std::int64_t FSize;
    TOptions FOptions;
    std::atomic<bool> FCancelTail = false;
    TReader FTail;
    TOpenTail FOpenTail;
    std::unique_ptr<QIODevice> FTailFile;
    // The tail runs on a plain joined thread: no event loop is needed, and the
    // race checker can follow its join.
    std::unique_ptr<std::thread> FThread;
    std::exception_ptr FTailError;
    // The state the tail starts its own part from; nothing when it never got there.
    std::promise<std::optional<TReader::TJoinState>> FTailStart;
    std::future<std::optional<TReader::TJoinState>> FTailStarted = FTailStart.get_future();
};

} // namespace PListReader
