/*
 * Reads an iTunes property-list library, from a file or from bytes in memory, into a
 * TDOC_iTunesLibrary. Each entry point opens a device and hands it to ReadDevice. ReadDevice
 * parses it with a head TReader and a TSplitRead, which may parse a tail half on another thread
 * and join the two parts. When the halves cannot be shown to meet, ReadDevice gives nothing, and
 * the entry point calls itself again with options that keep the read on one thread. Finish then
 * checks the root structure and applies the top-level values. It moves the tracks into the
 * library, then resolves the playlist items to track persistent IDs.
 */
#include "library/PListReader.h"

#include "library/Data_iTunesLibrary.h"
#include "library/PListReader_Split.h"
#include "library/PListReader_Stream.h"

#include <QBuffer>
#include <QFile>
#include <QHash>

#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace PListReader {

namespace {

const QString kNoPListRoot = QStringLiteral("This doesn't look like a PList. (Missing \"plist\" root)");
const QString kNoDictElement = QStringLiteral("This doesn't look like a PList. (Missing \"dict\" element)");
const QString kNoTracks = QStringLiteral("This doesn't look like an iTunes library. (Missing \"Tracks\" dictionary)");

// Upper-cases only the ASCII letters a to z and leaves every other character as it is, so
// persistent IDs compare without regard to case or locale; for example, "0a1b" becomes "0A1B".
QString UpperAscii(const QString& AText)
{
    QString result = AText;
    for (QChar& c : result)
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            c = QChar(char16_t(c.unicode() - (u'a' - u'A')));
    return result;
}

// Items resolve through indexes over every track of the library, first match
// in list order, as the linear FindTrack would.
void ResolvePlaylists(TDOC_iTunesLibrary& ALibrary, std::vector<TRawPlaylist>& APlaylists)
{
    const auto& tracks = ALibrary.Tracks();
    std::unordered_map<std::int32_t, const TDOC_iTunesLibrary_Track*> byID;
    QHash<QString, const TDOC_iTunesLibrary_Track*> byPersistentID;
    // Each index is built the first time it is needed, so a library whose items name tracks in
    // only one way builds only one index.
    bool byIDBuilt = false;
    bool byPersistentIDBuilt = false;

    for (TRawPlaylist& raw : APlaylists) {
        if (raw.Items.empty())
            continue;
        auto playlist = std::make_unique<TDOC_iTunesLibrary_Playlist>();
        playlist->SetID(raw.ID);
        playlist->SetPersistentID(raw.PersistentID);
        playlist->SetName(raw.Name);
        QStringList& ids = playlist->TrackPersistentIDs();
        ids.reserve(qsizetype(raw.Items.size()));
        for (const TRawItem& item : raw.Items) {
            const TDOC_iTunesLibrary_Track* track = nullptr;
            // A negative PersistentIDIndex means the item gave only a numeric track ID; otherwise
            // it indexes raw.ItemPersistentIDs.
            if (item.PersistentIDIndex < 0) {
                if (!byIDBuilt) {
                    byID.reserve(tracks.size());
                    // emplace leaves an existing entry in place, so when IDs repeat, the earlier
                    // track stays in the index.
                    for (const auto& t : tracks)
                        byID.emplace(t->ID(), t.get());
                    byIDBuilt = true;
                }
                const auto it = byID.find(item.TrackID);
                track = it == byID.end() ? nullptr : it->second;
            } else {
                if (!byPersistentIDBuilt) {
                    byPersistentID.reserve(qsizetype(tracks.size()));
                    for (const auto& t : tracks) {
                        const QString key = UpperAscii(t->PersistentID());
                        // This check keeps the earlier track, because QHash::insert would replace
                        // it.
                        if (!byPersistentID.contains(key))
                            byPersistentID.insert(key, t.get());
                    }
                    byPersistentIDBuilt = true;
                }
                track = byPersistentID.value(UpperAscii(raw.ItemPersistentIDs[item.PersistentIDIndex]), nullptr);
            }
            // The playlist stores persistent IDs, not pointers. Items that match no track, or that
            // match a track without a persistent ID, are skipped.
            if (track && !track->PersistentID().isEmpty())
                ids.append(track->PersistentID());
        }
        // A playlist none of whose items resolved is not added, and its unique_ptr frees it.
        if (!ids.isEmpty())
            ALibrary.AddPlaylist(std::move(playlist));
    }
}

// Applies what was read to the library, in the order of the walk over the
// whole document: top-level values, then tracks, then playlists.
bool Finish(TDOC_iTunesLibrary& ALibrary, const TReader& AFirst, TPart& APart, QString& AErrorMsg)
{
    // ReadDevice reports Unreadable and Malformed before it calls Finish, so those cases pass
    // through here.
    switch (AFirst.Failure()) {
    case TFailure::Cancelled: AErrorMsg = QStringLiteral("Reading was cancelled"); return false;
    case TFailure::NoPListRoot: AErrorMsg = kNoPListRoot; return false;
    case TFailure::NoDictElement: AErrorMsg = kNoDictElement; return false;
    case TFailure::Unreadable:
    case TFailure::Malformed:
    case TFailure::None: break;
    }
    // A read that ended with no failure can still have seen neither the root nor its first child.
    if (!AFirst.RootSeen()) {
        AErrorMsg = kNoPListRoot;
        return false;
    }
    if (!AFirst.FirstChildSeen()) {
        AErrorMsg = kNoDictElement;
        return false;
    }
    // Only these three string keys are applied here; tracks and playlists arrive through the
    // part's own fields.
    for (const TTopLevelValue& v : APart.TopLevel) {
        switch (v.Key) {
        case TKey::ApplicationVersion: ALibrary.SetApplicationVersion(v.Value); break;
        case TKey::MusicFolder: ALibrary.SetOriginalMusicFolder(v.Value); break;
        case TKey::LibraryPersistentID: ALibrary.SetPersistentID(v.Value); break;
        default: break;
        }
    }
    // The top-level values are already set, so they stay in the library even when this returns
    // false.
    if (!APart.TracksSeen) {
        AErrorMsg = kNoTracks;
        return false;
    }
    // The music folder is final only now, whatever the order of keys in the file.
    const QString& musicFolder = ALibrary.HostMusicLocation();
    auto& tracks = APart.Tracks.Tracks();
    // Moving each track out leaves a null pointer behind; the clear that follows removes those.
    for (auto& track : tracks) {
        track->SetRelativeLocation(TDOC_iTunesLibrary_Track::HostLocation_to_RelativeLocation(track->HostLocation(), musicFolder));
        ALibrary.AddTrack(std::move(track));
    }
    tracks.clear();
    // The throw comes after all the read tracks were added, so the library still holds them when
    // the exception leaves.
    if (APart.Tracks.EndedByBadDate())
        throw TInvalidDateTimeError(QStringLiteral("Invalid date in iTunes Music Library XML: \"%1\"")
                                        .arg(QString::fromUtf8(APart.Tracks.BadDate()))
                                        .toStdString());
    // Playlists resolve only after every track is in the library, because an item can name a track
    // anywhere in the list.
    if (APart.PlaylistsSeen)
        ResolvePlaylists(ALibrary, APart.Playlists);
    return true;
}

// A document that breaks off is not read at all: the servers keep the library
// they have, and the monitor reads the file again at its next check.
QString BreakMessage(const QString& AFailedToRead, const TBreak& ABreak)
{
    // The column is shown one higher than the TBreak holds, while the line is shown as it is:
    // Column 4 reads as "column 5".
    return AFailedToRead + QStringLiteral(": line %1, column %2: %3").arg(ABreak.Line).arg(ABreak.Column + 1).arg(ABreak.Reason);
}

// A read of an open device: nothing when the halves of a split read do not
// provably meet, and the whole is to be read again on one thread.
std::optional<bool> ReadDevice(QIODevice& AFile, const TSplitRead::TOpenTail& AOpenTail, const QString& AFailedToRead,
                               TDOC_iTunesLibrary& ALibrary, QString& AErrorMsg, const TOptions& AOptions)
{
    TReader head(AOptions.Cancelled);
    TSplitRead split(AFile.size(), AOptions);
    // Attach must come before ParseFile, because the callbacks it installs on the head start the
    // tail when the head reaches the Tracks dictionary.
    split.Attach(head, AOpenTail);
    head.ParseFile(AFile, AOptions);
    // split.Finish joins the tail thread before the head's own failure is looked at.
    switch (split.Finish(head)) {
    case TSplitRead::TOutcome::Alone:
    case TSplitRead::TOutcome::Joined: break;
    case TSplitRead::TOutcome::ReadAgain: return std::nullopt;
    // A failed tail decides the message ahead of anything the head found.
    case TSplitRead::TOutcome::TailFailed:
        if (split.TailFailure() == TFailure::Malformed)
            AErrorMsg = BreakMessage(AFailedToRead, split.TailBreak(head));
        else if (split.TailFailure() == TFailure::Cancelled)
            AErrorMsg = QStringLiteral("Reading was cancelled");
        else
            AErrorMsg = AFailedToRead;
        return false;
    }
    // The head's failures count only once the split is settled, whether it ran alone or joined.
    if (head.Failure() == TFailure::Unreadable) {
        AErrorMsg = AFailedToRead;
        return false;
    }
    if (head.Failure() == TFailure::Malformed) {
        AErrorMsg = BreakMessage(AFailedToRead, head.Break());
        return false;
    }
    return Finish(ALibrary, head, head.Part(), AErrorMsg);
}

// Sets the split threshold to the largest offset, so TSplitRead::Start finds the file below it,
// returns -1, and the head reads the whole file.
TOptions OnOneThread(const TOptions& AOptions)
{
    TOptions whole = AOptions;
    whole.SplitFrom = std::numeric_limits<std::int64_t>::max();
    return whole;
}

} // namespace

bool Read(const QString& AFQFilename, TDOC_iTunesLibrary* ALibrary, QString& AErrorMsg, const TOptions& AOptions)
{
    AErrorMsg.clear();
    if (!ALibrary) {
        AErrorMsg = QStringLiteral("iTunesLibrary must be assigned before call.");
        return false;
    }
    const QString failedToRead = QStringLiteral("Failed to read ") + AFQFilename;
    QFile file(AFQFilename);
    switch (OpenRegularFile(file)) {
    case TOpened::Yes: break;
    case TOpened::NotFound:
        // A folder of that name is no library file either.
        AErrorMsg = QStringLiteral("iTunes Music Library XML not found at (") + AFQFilename + u')';
        return false;
    case TOpened::NotRegular: AErrorMsg = failedToRead + QStringLiteral(": not a regular file"); return false;
    case TOpened::Failed: AErrorMsg = failedToRead; return false;
    }
    // The tail opens its own QFile on the same path, so the two halves seek independently. A
    // failed open gives null, and the split then reads the file whole.
    const auto openTail = [&AFQFilename]() -> std::unique_ptr<QIODevice> {
        auto tail = std::make_unique<QFile>(AFQFilename);
        return OpenRegularFile(*tail) == TOpened::Yes ? std::move(tail) : nullptr;
    };
    // Nothing comes back before Finish runs, so the library is untouched and the second call
    // starts clean on one thread.
    if (const std::optional<bool> read = ReadDevice(file, openTail, failedToRead, *ALibrary, AErrorMsg, AOptions))
        return *read;
    return Read(AFQFilename, ALibrary, AErrorMsg, OnOneThread(AOptions));
}

bool Read(const QByteArray& AContent, const QString& AName, TDOC_iTunesLibrary* ALibrary, QString& AErrorMsg, const TOptions& AOptions)
{
    AErrorMsg.clear();
    if (!ALibrary) {
        AErrorMsg = QStringLiteral("iTunesLibrary must be assigned before call.");
        return false;
    }
    // Each half reads through a buffer of its own; the bytes are shared.
    const auto openBuffer = [&AContent]() -> std::unique_ptr<QIODevice> {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(AContent);
        return buffer->open(QIODevice::ReadOnly) ? std::move(buffer) : nullptr;
    };
    // This buffer serves the head for the whole read; any buffer the tail opens is held by the
    // split read.
    const std::unique_ptr<QIODevice> head = openBuffer();
    if (!head) {
        AErrorMsg = QStringLiteral("Failed to read ") + AName;
        return false;
    }
    if (const std::optional<bool> read
        = ReadDevice(*head, openBuffer, QStringLiteral("Failed to read ") + AName, *ALibrary, AErrorMsg, AOptions))
        return *read;
    return Read(AContent, AName, ALibrary, AErrorMsg, OnOneThread(AOptions));
}

std::optional<TDateTime> PListDate_to_DateTime(std::string_view AText)
{
    std::string_view rest = AText;
    // For example, "2019-05-04T13:07:09Z" splits into "2019-05-04" and "13:07:09". Every part goes
    // through IntegerOf, so a missing part becomes 0, and TryEncodeDateTime decides whether the
    // result is valid.
    std::string_view date = TakeField(rest, 'T');
    std::string_view time = TakeField(rest, 'Z');
    TDateTimeParts p;
    p.Year = IntegerOf(TakeField(date, '-'));
    p.Month = IntegerOf(TakeField(date, '-'));
    p.Day = IntegerOf(TakeField(date, '-'));
    p.Hour = IntegerOf(TakeField(time, ':'));
    p.Minute = IntegerOf(TakeField(time, ':'));
    p.Second = IntegerOf(TakeField(time, ':'));
    return DateTimeUtil::TryEncodeDateTime(p);
}

std::int32_t PListInteger(std::string_view AText)
{
    return IntegerOf(TrimBytes(AText));
}

} // namespace PListReader
