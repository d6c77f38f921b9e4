#pragma once

#include "library/Data_iTunesLibrary.h"
#include "library/PListReader_Keys.h"

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace PListReader {

// The tracks of the last "Tracks" dictionary, as they are read.
class TTrackCollector
{
public:
    using TTracks = std::vector<std::unique_ptr<TDOC_iTunesLibrary_Track>>;

    // A new "Tracks" dictionary replaces everything before it.
    void Reset()
    {
        FTracks.clear();
        FTrack.reset();
        FEndedByBadDate = false;
        FBadDate.clear();
        ++FResets;
    }

    void Begin(std::int32_t AKeyID)
    {
        FTrackKeyID = AKeyID;
        FTrackBadDate = false;
        if (!FEndedByBadDate)
            FTrack = std::make_unique<TDOC_iTunesLibrary_Track>();
    }

    // A wanted value of the current track.
    void Apply(TKey AKey, std::string_view AText);

    // The track's dictionary is complete.
    void End();

    // The same dictionary, as read on from where this collection stopped.
    void Continue(TTrackCollector&& ANext)
    {
        if (FEndedByBadDate)
            return;
        std::move(ANext.FTracks.begin(), ANext.FTracks.end(), std::back_inserter(FTracks));
        FEndedByBadDate = ANext.FEndedByBadDate;
        FBadDate = std::move(ANext.FBadDate);
    }

    // Forgets what came before, as if reading started here.
    void Restart()
    {
        Reset();
        FResets = 0;
    }

    int Resets() const { return FResets; }
    TTracks& Tracks() { return FTracks; }
    bool EndedByBadDate() const { return FEndedByBadDate; }
    const std::string& BadDate() const { return FBadDate; }

private:
    TTracks FTracks;
    std::unique_ptr<TDOC_iTunesLibrary_Track> FTrack;
    std::int32_t FTrackKeyID = 0;
    bool FTrackBadDate = false;
    bool FEndedByBadDate = false;
    std::string FBadDate;
    int FResets = 0;
};

} // namespace PListReader
