/*
 * Builds track records from the values the stream reader hands over. Apply puts each value of a
 * track entry into the track now open, and End decides whether that track is kept. The reader
 * wraps each track entry's dictionary in Begin and End and sends its values through Apply in
 * between.
 */
#include "library/PListReader_TrackCollector.h"

#include "library/PListReader.h"

namespace PListReader {

void TTrackCollector::Apply(TKey AKey, std::string_view AText)
{
    // After End has taken the track no track is open, so values arriving then are dropped.
    if (!FTrack)
        return;
    TDOC_iTunesLibrary_Track& track = *FTrack;
    switch (AKey) {
    case TKey::TrackID: track.SetID(IntegerOf(TrimBytes(AText))); break;
    case TKey::PersistentID: track.SetPersistentID(TrimmedText(AText)); break;
    case TKey::Name: track.SetName(TrimmedText(AText)); break;
    case TKey::Artist: track.SetArtist(TrimmedText(AText)); break;
    case TKey::Album: track.SetAlbum(TrimmedText(AText)); break;
    case TKey::Genre: track.SetGenre(TrimmedText(AText)); break;
    case TKey::SortArtist: track.SetSortArtist(TrimmedText(AText)); break;
    case TKey::TrackNumber: track.SetTrackNumber(IntegerOf(TrimBytes(AText))); break;
    case TKey::Year: track.SetYear(IntegerOf(TrimBytes(AText))); break;
    case TKey::Size: track.SetSizeInBytes(IntegerOf(TrimBytes(AText))); break;
    case TKey::BitRate: track.SetBitRate(IntegerOf(TrimBytes(AText))); break;
    case TKey::SampleRate: track.SetSampleRate(IntegerOf(TrimBytes(AText))); break;
    case TKey::TotalTime: track.SetTimeInSeconds(IntegerOf(TrimBytes(AText))); break;
    case TKey::Location: track.SetOriginalLocation(TrimmedText(AText)); break;
    case TKey::DateAdded:
    case TKey::DateModified: {
        // Only a track's first unreadable date is kept as FBadDate; its later date keys are
        // ignored, valid or not.
        if (FTrackBadDate)
            break;
        const auto value = PListDate_to_DateTime(AText);
        if (!value) {
            FTrackBadDate = true;
            FBadDate.assign(AText);
        } else if (AKey == TKey::DateAdded) {
            track.SetDateAdded(*value);
        } else {
            track.SetDateModified(*value);
        }
        break;
    }
    default: break;
    }
}

void TTrackCollector::End()
{
    // Moving it out leaves no open track, so a second End does nothing.
    std::unique_ptr<TDOC_iTunesLibrary_Track> track = std::move(FTrack);
    if (!track)
        return;
    if (FTrackBadDate) {
        // The tracks before it stay; it and the rest of the dictionary do
        // not, should this dictionary turn out to be the last one.
        FEndedByBadDate = true;
        return;
    }
    // A Track ID of 0 or none falls back to the number given to Begin, which the reader takes from
    // the entry's key: <key>42</key> gives 42.
    if (track->ID() == 0)
        track->SetID(FTrackKeyID);
    if (track->IsValid())
        FTracks.push_back(std::move(track));
}

} // namespace PListReader
