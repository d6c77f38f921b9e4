#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace PListReader {

// Names taken from bad tags carry C0 controls, raw or as references such as
// &#1;. XML forbids them everywhere and expat stops at the first, so they are
// dropped from the bytes before expat sees them: the character goes, the rest
// of the value and of the library stays. A reference-like text inside a CDATA
// section or a comment is dropped as well.
//
// The filter works on the pieces fed to expat, in place, and remembers where
// it dropped bytes, so that expat's byte index still leads to the file offset.
class TForbiddenCharFilter
{
public:
    // Only where C0 controls are single bytes of their own (not UTF-16).
    void Decide(const QByteArray& AFirstBytes);

    // Filters AData[0, ALength), whose first byte is byte AParsed of what expat
    // was given; gives the length to parse. Unless AEnd, an unfinished
    // reference at the end goes to AHeld, to start the next piece.
    std::size_t Filter(char* AData, std::size_t ALength, bool AEnd, std::int64_t AParsed, std::string& AHeld);

    // The offset in the stream read of byte AIndex of what expat was given.
    std::int64_t Unfiltered(std::int64_t AIndex) const
    {
        if (FDrops.empty())
            return AIndex;
        const auto after
            = std::upper_bound(FDrops.begin(), FDrops.end(), AIndex, [](std::int64_t AAt, const TDrop& ADrop) { return AAt < ADrop.At; });
        return after == FDrops.begin() ? AIndex : AIndex + std::prev(after)->Total;
    }

private:
    struct TDrop
    {
        std::int64_t At;    // bytes given to expat before the drop
        std::int64_t Total; // bytes dropped so far
    };
    bool FOn = true;
    std::vector<TDrop> FDrops;
    std::int64_t FDroppedTotal = 0;
};

} // namespace PListReader
