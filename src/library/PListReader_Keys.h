#pragma once

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

// What the property-list reader looks for: the keys it wants in each kind of
// dictionary, the kind of value each takes, and the conversions of value texts.
namespace PListReader {

inline bool IsXmlSpace(char AChar)
{
    return AChar == ' ' || AChar == '\t' || AChar == '\n' || AChar == '\r';
}

inline bool IsXmlSpaceOnly(std::string_view AText)
{
    return std::all_of(AText.begin(), AText.end(), IsXmlSpace);
}

// Characters up to U+0020 are single bytes in UTF-8, so trimming bytes trims characters.
inline std::string_view TrimBytes(std::string_view AText)
{
    while (!AText.empty() && static_cast<unsigned char>(AText.front()) <= 0x20)
        AText.remove_prefix(1);
    while (!AText.empty() && static_cast<unsigned char>(AText.back()) <= 0x20)
        AText.remove_suffix(1);
    return AText;
}

QString TrimmedText(std::string_view AText);

// The same conversion as every other integer text of the system.
std::int32_t IntegerOf(std::string_view AText);

// The text before the next ADelimiter (all of it when there is none); ARest goes on after it.
std::string_view TakeField(std::string_view& ARest, char ADelimiter);

enum class TValueKind : std::uint8_t { String, Integer, Date, Dict, Array };

enum class TKey : std::uint8_t {
    None,
    // root dictionary
    ApplicationVersion,
    MusicFolder,
    LibraryPersistentID,
    Tracks,
    Playlists,
    // tracks dictionary: every key names one track
    TrackEntry,
    // one track
    TrackID,
    PersistentID,
    Name,
    Artist,
    Album,
    Genre,
    SortArtist,
    TrackNumber,
    Year,
    DateAdded,
    DateModified,
    Size,
    BitRate,
    SampleRate,
    TotalTime,
    Location,
    // one playlist
    PlaylistID,
    PlaylistPersistentID,
    PlaylistName,
    PlaylistItems,
    // one playlist item
    ItemTrackID,
    ItemTrackPersistentID,
};

struct TKeyDef
{
    std::string_view Text;
    TKey Key;
    TValueKind Kind;
};

inline constexpr TKeyDef kRootKeys[] = {
    {"Application Version", TKey::ApplicationVersion, TValueKind::String},
    {"Music Folder", TKey::MusicFolder, TValueKind::String},
    {"Library Persistent ID", TKey::LibraryPersistentID, TValueKind::String},
    {"Tracks", TKey::Tracks, TValueKind::Dict},
    {"Playlists", TKey::Playlists, TValueKind::Array},
};

inline constexpr TKeyDef kTrackKeys[] = {
    {"Track ID", TKey::TrackID, TValueKind::Integer},
    {"Persistent ID", TKey::PersistentID, TValueKind::String},
    {"Name", TKey::Name, TValueKind::String},
    {"Artist", TKey::Artist, TValueKind::String},
    {"Album", TKey::Album, TValueKind::String},
    {"Genre", TKey::Genre, TValueKind::String},
    {"Sort Artist", TKey::SortArtist, TValueKind::String},
    {"Track Number", TKey::TrackNumber, TValueKind::Integer},
    {"Year", TKey::Year, TValueKind::Integer},
    {"Date Added", TKey::DateAdded, TValueKind::Date},
    {"Date Modified", TKey::DateModified, TValueKind::Date},
    {"Size", TKey::Size, TValueKind::Integer},
    {"Bit Rate", TKey::BitRate, TValueKind::Integer},
    {"Sample Rate", TKey::SampleRate, TValueKind::Integer},
    {"Total Time", TKey::TotalTime, TValueKind::Integer},
    {"Location", TKey::Location, TValueKind::String},
};

inline constexpr TKeyDef kPlaylistKeys[] = {
    {"Playlist ID", TKey::PlaylistID, TValueKind::Integer},
    {"Playlist Persistent ID", TKey::PlaylistPersistentID, TValueKind::String},
    {"Name", TKey::PlaylistName, TValueKind::String},
    {"Playlist Items", TKey::PlaylistItems, TValueKind::Array},
};

inline constexpr TKeyDef kItemKeys[] = {
    {"Track ID", TKey::ItemTrackID, TValueKind::Integer},
    {"Track Persistent ID", TKey::ItemTrackPersistentID, TValueKind::String},
};

// Half of a track's keys are not wanted, so most lookups fail: length and
// first letter rule out nearly every candidate before any comparison.
template <std::size_t N>
const TKeyDef* FindKey(const TKeyDef (&ATable)[N], std::string_view AText)
{
    if (AText.empty())
        return nullptr;
    for (const TKeyDef& def : ATable)
        if (def.Text.size() == AText.size() && def.Text.front() == AText.front()
            && std::memcmp(def.Text.data(), AText.data(), AText.size()) == 0)
            return &def;
    return nullptr;
}

// Element names are compared millions of times; this stays inline.
template <std::size_t N>
bool NameIs(const char* AName, const char (&ALiteral)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        if (AName[i] != ALiteral[i])
            return false; // stops at the name's end, whose NUL differs from a letter
    return true;
}

inline bool IsElement(const char* AName, TValueKind AKind)
{
    switch (AKind) {
    case TValueKind::String: return NameIs(AName, "string");
    case TValueKind::Integer: return NameIs(AName, "integer");
    case TValueKind::Date: return NameIs(AName, "date");
    case TValueKind::Dict: return NameIs(AName, "dict");
    case TValueKind::Array: return NameIs(AName, "array");
    }
    return false;
}

} // namespace PListReader
