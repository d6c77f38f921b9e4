#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <string_view>

// The texts of one track, as UTF-8 in a single block: a large library holds
// hundreds of thousands of them, and one QString per text costs several times
// the characters. A host location that is the tail of the original location,
// and a relative location that is the tail of the host location, take no bytes
// of their own.
class TiTunesLibrary_TrackTexts
{
public:
    // Locations first, so that later ones can point into earlier ones.
    enum class TField : std::uint8_t {
        OriginalLocation,
        HostLocation,
        RelativeLocation,
        PersistentID,
        Name,
        Artist,
        Album,
        Genre,
        SortArtist,
        Count
    };

    TiTunesLibrary_TrackTexts() = default;
    TiTunesLibrary_TrackTexts(const TiTunesLibrary_TrackTexts& AOther);
    TiTunesLibrary_TrackTexts& operator=(const TiTunesLibrary_TrackTexts& AOther);
    TiTunesLibrary_TrackTexts(TiTunesLibrary_TrackTexts&&) noexcept = default;
    TiTunesLibrary_TrackTexts& operator=(TiTunesLibrary_TrackTexts&&) noexcept = default;

    void Clear() { FBlock.reset(); }

    std::string_view Utf8(TField AField) const;
    bool IsEmpty(TField AField) const { return Utf8(AField).empty(); }
    // A null string for an empty text.
    QString Text(TField AField) const;
    void Set(TField AField, QStringView AValue);

    // Bytes the block takes, for tests and measurements.
    std::size_t BlockSize() const;

private:
    struct TSpan
    {
        std::uint32_t Offset = 0;
        std::uint32_t Length = 0;
    };
    static constexpr std::size_t kFields = std::size_t(TField::Count);
    // The block's own size, then one span per field, then the bytes.
    static constexpr std::size_t kHeader = sizeof(std::uint32_t) + kFields * sizeof(TSpan);

    void Rebuild(TField AField, std::string_view AValue);

    std::unique_ptr<char[]> FBlock;
};
