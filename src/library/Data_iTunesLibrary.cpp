/*
 * Models an iTunes library as owned tracks and playlists under one library object, with XML
 * reading and writing for each and a text form for dates. Tracks keep their strings in FTexts as
 * UTF-8 and convert them back through one reused buffer when written. Locations flow from an
 * original URL to a host path, and from there to a path relative to the library's host music
 * folder. Persistent IDs are upper-cased on the way in. The helpers here fold only ASCII letters,
 * so only the lookup of playlists by name depends on the locale.
 */
#include "library/Data_iTunesLibrary.h"

#include "dataobject/XmlWriter.h"
#include "dataobject/Zyph_UriCoder.h"
#include "library/PListReader.h"

#include <QCollator>
#include <QLocale>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>

namespace {

bool IsTrimmable(QChar AChar)
{
    // Any code unit up to U+0020 counts, which takes in every ASCII control character and the
    // space.
    return AChar.unicode() <= 0x20;
}

// TrimControl that keeps sharing the string's data when there is nothing to trim:
// copies of big libraries then cost no character copies.
QString TrimShared(const QString& AValue)
{
    // The string is returned as is, sharing its data, when it is empty or when neither end needs
    // trimming.
    if (AValue.isEmpty() || (!IsTrimmable(AValue.front()) && !IsTrimmable(AValue.back())))
        return AValue;
    return TrimControl(AValue);
}

// The text as the document can hold it (trimmed as it is written): a
// character XML does not allow, such as a control character decoded from a
// location, becomes U+FFFD, so that one odd track cannot make the whole
// library document unwritable.
QString Writable(const QString& AValue)
{
    return TXmlWriter::Writable(TrimShared(AValue));
}

char16_t UpperAscii(char16_t AChar)
{
    // Only a to z are shifted; every other code unit, accented letters included, passes through.
    return AChar >= u'a' && AChar <= u'z' ? char16_t(AChar - (u'a' - u'A')) : AChar;
}

QString ToUpperAscii(const QString& AValue)
{
    // Scans for the first lowercase ASCII letter; when there is none, the input comes back without
    // a copy.
    const auto first = std::find_if(AValue.cbegin(), AValue.cend(), [](QChar AC) { return AC.unicode() >= u'a' && AC.unicode() <= u'z'; });
    if (first == AValue.cend())
        return AValue;
    QString result = AValue;
    for (QChar& c : result)
        c = QChar(UpperAscii(c.unicode()));
    return result;
}

bool EqualsIgnoringAsciiCase(QStringView A, QStringView AB)
{
    // The lengths must agree first; then each code unit is compared after folding a to z, so a and
    // A match but é and É do not.
    if (A.size() != AB.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i)
        if (UpperAscii(A[i].unicode()) != UpperAscii(AB[i].unicode()))
            return false;
    return true;
}

bool EqualsIgnoringAsciiCase(std::string_view A, QByteArrayView AB)
{
    if (qsizetype(A.size()) != AB.size())
        return false;
    for (std::size_t i = 0; i < A.size(); ++i)
        if (UpperAscii(char16_t(static_cast<unsigned char>(A[i]))) != UpperAscii(char16_t(static_cast<unsigned char>(AB[qsizetype(i)]))))
            return false;
    return true;
}

bool StartsWithIgnoringAsciiCase(QStringView AText, QStringView APrefix)
{
    // The length test comes first, so first() is never asked for more than the text holds.
    return AText.size() >= APrefix.size() && EqualsIgnoringAsciiCase(AText.first(APrefix.size()), APrefix);
}

bool IsAsciiLetter(QChar AChar)
{
    const char16_t c = AChar.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The UTF-8 text as a QString over ABuffer, which must outlive the result.
QString Utf16Of(std::string_view AText, QVarLengthArray<char16_t, 512>& ABuffer)
{
    if (AText.empty())
        return {};
    // A stateless decoder needs no flush; requiredSpace gives the largest size the decoded text
    // can take, so the buffer is never too small.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    ABuffer.resize(decoder.requiredSpace(qsizetype(AText.size())));
    const QChar* begin = reinterpret_cast<const QChar*>(ABuffer.data());
    QChar* end = decoder.appendToBuffer(reinterpret_cast<QChar*>(ABuffer.data()), QByteArrayView(AText.data(), qsizetype(AText.size())));
    // The result points into ABuffer without copying, so it is only good until the buffer is
    // resized or decoded into again; each text must be used before the next call.
    return QString::fromRawData(begin, end - begin);
}

template <class TItem>
TItem* ItemAt(const std::vector<std::unique_ptr<TItem>>& AList, int AIndex)
{
    // Null for a negative index or for one at or past the end.
    return AIndex >= 0 && std::size_t(AIndex) < AList.size() ? AList[std::size_t(AIndex)].get() : nullptr;
}

} // namespace

// ---------------------------------------------------------------- track

TDOC_iTunesLibrary_Track::TDOC_iTunesLibrary_Track() : TDOX_Base(QStringLiteral("track"))
{
    Initialize();
}

TDOC_iTunesLibrary_Track::TDOC_iTunesLibrary_Track(const TDOC_iTunesLibrary_Track& AObj) : TDOC_iTunesLibrary_Track()
{
    Duplicate(&AObj);
}

void TDOC_iTunesLibrary_Track::Initialize()
{
    TDOX_Base::Initialize();
    // Every number returns to 0 and every text field is emptied.
    FID = 0;
    FTrackNumber = 0;
    FYear = 0;
    FDateAdded = 0;
    FDateModified = 0;
    FSizeInBytes = 0;
    FBitRate = 0;
    FSampleRate = 0;
    FTimeInSeconds = 0;
    FTexts.Clear();
}

void TDOC_iTunesLibrary_Track::Duplicate(const TDOX_Base* AObj)
{
    TDOX_Base::Duplicate(AObj);
    const auto* src = dynamic_cast<const TDOC_iTunesLibrary_Track*>(AObj);
    // Copying from itself is skipped; a source that is not a track leaves the track's own fields
    // alone.
    if (!src || src == this)
        return;
    FID = src->FID;
    FTrackNumber = src->FTrackNumber;
    FYear = src->FYear;
    FDateAdded = src->FDateAdded;
    FDateModified = src->FDateModified;
    FSizeInBytes = src->FSizeInBytes;
    FBitRate = src->FBitRate;
    FSampleRate = src->FSampleRate;
    FTimeInSeconds = src->FTimeInSeconds;
    // All text fields are copied together as one FTexts value.
    FTexts = src->FTexts;
}

void TDOC_iTunesLibrary_Track::WriteToNode(const TXmlWriteNode& ANode) const
{
    TDOX_Base::WriteToNode(ANode);
    if (!ANode)
        return;
    // One buffer for every text: writing a large library then allocates nothing per text.
    QVarLengthArray<char16_t, 512> buffer;
    // Every text is decoded into the shared buffer and handed to Writable before the next call
    // reuses that buffer.
    const auto text = [&](TTextField AField) { return Utf16Of(FTexts.Utf8(AField), buffer); };
    ChildNode_Write_AsInteger(ANode, "id", FID);
    ChildNode_Write_AsString(ANode, "persistent_id", Writable(text(TTextField::PersistentID)));
    ChildNode_Write_AsString(ANode, "name", Writable(text(TTextField::Name)));
    ChildNode_Write_AsString(ANode, "artist", Writable(text(TTextField::Artist)));
    ChildNode_Write_AsString(ANode, "album", Writable(text(TTextField::Album)));
    ChildNode_Write_AsString(ANode, "genre", Writable(text(TTextField::Genre)));
    ChildNode_Write_AsString(ANode, "sort_artist", Writable(text(TTextField::SortArtist)));
    ChildNode_Write_AsInteger(ANode, "track_number", FTrackNumber);
    ChildNode_Write_AsInteger(ANode, "year", FYear);
    ChildNode_Write_AsDateTime(ANode, "date_added", FDateAdded);
    ChildNode_Write_AsDateTime(ANode, "date_modified", FDateModified);
    ChildNode_Write_AsLongInt(ANode, "size_in_bytes", FSizeInBytes);
    ChildNode_Write_AsInteger(ANode, "bit_rate", FBitRate);
    ChildNode_Write_AsInteger(ANode, "sample_rate", FSampleRate);
    ChildNode_Write_AsInteger(ANode, "time_in_seconds", FTimeInSeconds);
    ChildNode_Write_AsString(ANode, "original_location", Writable(text(TTextField::OriginalLocation)));
    ChildNode_Write_AsString(ANode, "host_location", Writable(text(TTextField::HostLocation)));
    ChildNode_Write_AsString(ANode, "relative_location", Writable(text(TTextField::RelativeLocation)));
}

void TDOC_iTunesLibrary_Track::ReadFromNode(const TXmlReadNode& ANode)
{
    TDOX_Base::ReadFromNode(ANode);
    if (ANode.isNull())
        return;
    const auto readText
        = [&](TTextField AField, const QString& AName) { FTexts.Set(AField, ChildNode_Read_AsString(ANode, AName, QString())); };
    FID = ChildNode_Read_AsInteger(ANode, QStringLiteral("id"), FID);
    // Goes through SetPersistentID, so an ID that is read is trimmed and upper-cased like one that
    // is set.
    SetPersistentID(ChildNode_Read_AsString(ANode, QStringLiteral("persistent_id"), QString()));
    readText(TTextField::Name, QStringLiteral("name"));
    readText(TTextField::Artist, QStringLiteral("artist"));
    readText(TTextField::Album, QStringLiteral("album"));
    readText(TTextField::Genre, QStringLiteral("genre"));
    readText(TTextField::SortArtist, QStringLiteral("sort_artist"));
    FTrackNumber = ChildNode_Read_AsInteger(ANode, QStringLiteral("track_number"), FTrackNumber);
    FYear = ChildNode_Read_AsInteger(ANode, QStringLiteral("year"), FYear);
    FDateAdded = ChildNode_Read_AsDateTime(ANode, QStringLiteral("date_added"), FDateAdded);
    FDateModified = ChildNode_Read_AsDateTime(ANode, QStringLiteral("date_modified"), FDateModified);
    FSizeInBytes = ChildNode_Read_AsLongInt(ANode, QStringLiteral("size_in_bytes"), FSizeInBytes);
    FBitRate = ChildNode_Read_AsInteger(ANode, QStringLiteral("bit_rate"), FBitRate);
    FSampleRate = ChildNode_Read_AsInteger(ANode, QStringLiteral("sample_rate"), FSampleRate);
    FTimeInSeconds = ChildNode_Read_AsInteger(ANode, QStringLiteral("time_in_seconds"), FTimeInSeconds);
    // Set directly: a missing host or relative location stays empty rather
    // than being derived again.
    readText(TTextField::OriginalLocation, QStringLiteral("original_location"));
    readText(TTextField::HostLocation, QStringLiteral("host_location"));
    readText(TTextField::RelativeLocation, QStringLiteral("relative_location"));
}

bool TDOC_iTunesLibrary_Track::IsValid() const
{
    // A track needs a positive ID, a name and an original location; the host and relative
    // locations are not checked.
    return FID > 0 && !FTexts.IsEmpty(TTextField::Name) && !FTexts.IsEmpty(TTextField::OriginalLocation);
}

void TDOC_iTunesLibrary_Track::SetPersistentID(const QString& AValue)
{
    // Trimmed first, then upper-cased: ' abc12 ' is stored as ABC12.
    FTexts.Set(TTextField::PersistentID, ToUpperAscii(TrimShared(AValue)));
}

void TDOC_iTunesLibrary_Track::SetOriginalLocation(const QString& AValue)
{
    const QString location = TrimShared(AValue);
    // Setting the original location also derives the host location; the relative location is left
    // as it was.
    FTexts.Set(TTextField::OriginalLocation, location);
    FTexts.Set(TTextField::HostLocation, OriginalLocation_to_HostLocation(location));
}

namespace {

QString HostLocationOf(const QString& AOriginalLocation)
{
    // Anything that is not a file URL is treated as percent-encoded and decoded as UTF-8; file
    // URLs below are taken apart without decoding.
    if (!StartsWithIgnoringAsciiCase(AOriginalLocation, u"file://"))
        return TUriCoder::DecodeUTF8(AOriginalLocation);
    QStringView rest = QStringView(AOriginalLocation).sliced(7);
    if (StartsWithIgnoringAsciiCase(rest, u"localhost"))
        rest = rest.sliced(9);
    // "/C:..." is a drive path written as a URL path.
    if (rest.size() >= 3 && rest[0] == u'/' && IsAsciiLetter(rest[1]) && rest[2] == u':')
        rest = rest.sliced(1);
    // A rooted path without a drive names a network path.
    if (rest.size() >= 2 && rest[0] == u'/' && rest[1] != u'/')
        return QString(u'/').append(rest);
    return rest.toString();
}

QString RelativeLocationOf(const QString& AHostLocation, const QString& AHostMusicLocation)
{
    QStringView rest = AHostLocation;
    // The music folder is removed only when it is a prefix with the exact letter case; an empty
    // folder removes nothing.
    if (!AHostMusicLocation.isEmpty() && rest.startsWith(AHostMusicLocation))
        rest = rest.sliced(AHostMusicLocation.size());
    // Leading slashes go next, so both C:/Music/ and C:/Music leave a.mp3 from C:/Music/a.mp3.
    while (!rest.isEmpty() && rest.front() == u'/')
        rest = rest.sliced(1);
    // A drive letter loses its colon: with no folder match, C:/Other/a.mp3 becomes C/Other/a.mp3.
    if (rest.size() >= 2 && rest[1] == u':')
        return rest.first(1).toString().append(rest.sliced(2));
    // When nothing was removed, the input itself is returned, keeping its shared data.
    if (rest.size() == AHostLocation.size())
        return AHostLocation;
    return rest.toString();
}

} // namespace

QString TDOC_iTunesLibrary_Track::OriginalLocation_to_HostLocation(const QString& AOriginalLocation)
{
    // Trimmed as the library document writes it: a path that decodes to one
    // starting or ending with a space would read back as another path.
    return TrimShared(HostLocationOf(AOriginalLocation));
}

QString TDOC_iTunesLibrary_Track::HostLocation_to_RelativeLocation(const QString& AHostLocation, const QString& AHostMusicLocation)
{
    // Trimmed for the same reason: what follows the slashes may start with a space.
    return TrimShared(RelativeLocationOf(AHostLocation, AHostMusicLocation));
}

// ---------------------------------------------------------------- playlist

TDOC_iTunesLibrary_Playlist::TDOC_iTunesLibrary_Playlist() : TDOX_Base(QStringLiteral("playlist"))
{
    Initialize();
}

TDOC_iTunesLibrary_Playlist::TDOC_iTunesLibrary_Playlist(const TDOC_iTunesLibrary_Playlist& AObj) : TDOC_iTunesLibrary_Playlist()
{
    Duplicate(&AObj);
}

void TDOC_iTunesLibrary_Playlist::Initialize()
{
    TDOX_Base::Initialize();
    FID = 0;
    FPersistentID.clear();
    FName.clear();
    FTrackPersistentIDs.clear();
}

void TDOC_iTunesLibrary_Playlist::Duplicate(const TDOX_Base* AObj)
{
    TDOX_Base::Duplicate(AObj);
    const auto* src = dynamic_cast<const TDOC_iTunesLibrary_Playlist*>(AObj);
    if (!src)
        return;
    FID = src->FID;
    FPersistentID = src->FPersistentID;
    FName = src->FName;
    FTrackPersistentIDs.reserve(src->FTrackPersistentIDs.size());
    for (const QString& id : src->FTrackPersistentIDs)
        FTrackPersistentIDs.append(TrimShared(id));
}

void TDOC_iTunesLibrary_Playlist::WriteToNode(const TXmlWriteNode& ANode) const
{
    TDOX_Base::WriteToNode(ANode);
    if (!ANode)
        return;
    ChildNode_Write_AsInteger(ANode, "id", FID);
    ChildNode_Write_AsString(ANode, "persistent_id", Writable(FPersistentID));
    ChildNode_Write_AsString(ANode, "name", Writable(FName));
    // Track references sit in a tracks element, with one persistent_id child per track in list
    // order.
    const TXmlWriteNode tracks = ANode.AppendChild("tracks");
    for (const QString& id : FTrackPersistentIDs)
        ChildNode_Write_AsString(tracks, "persistent_id", Writable(id));
}

void TDOC_iTunesLibrary_Playlist::ReadFromNode(const TXmlReadNode& ANode)
{
    TDOX_Base::ReadFromNode(ANode);
    if (ANode.isNull())
        return;
    FID = ChildNode_Read_AsInteger(ANode, QStringLiteral("id"), FID);
    // A missing element keeps the current ID, persistent ID or name.
    FPersistentID = ChildNode_Read_AsString(ANode, QStringLiteral("persistent_id"), FPersistentID);
    FName = ChildNode_Read_AsString(ANode, QStringLiteral("name"), FName);
    const QString item = QStringLiteral("persistent_id");
    const QDomElement tracks = ANode.firstChildElement(QStringLiteral("tracks"));
    for (QDomElement e = tracks.firstChildElement(item); !e.isNull(); e = e.nextSiblingElement(item))
        FTrackPersistentIDs.append(TrimControl(ToUpperAscii(e.text())));
}

bool TDOC_iTunesLibrary_Playlist::IsValid() const
{
    // A playlist is valid with a positive ID, or with both a persistent ID and a name.
    return FID > 0 || (!FPersistentID.isEmpty() && !FName.isEmpty());
}

// ---------------------------------------------------------------- library

TDOC_iTunesLibrary::TDOC_iTunesLibrary() : TDOX_Base(QStringLiteral("itunes_library"))
{
    Initialize();
}

TDOC_iTunesLibrary::TDOC_iTunesLibrary(const TDOC_iTunesLibrary& AObj) : TDOC_iTunesLibrary()
{
    Duplicate(&AObj);
}

void TDOC_iTunesLibrary::Initialize()
{
    TDOX_Base::Initialize();
    FApplicationVersion.clear();
    FOriginalMusicLocation.clear();
    FHostMusicLocation.clear();
    FPersistentID.clear();
    FTracks.clear();
    FPlaylists.clear();
}

void TDOC_iTunesLibrary::Duplicate(const TDOX_Base* AObj)
{
    TDOX_Base::Duplicate(AObj);
    const auto* src = dynamic_cast<const TDOC_iTunesLibrary*>(AObj);
    if (!src || src == this)
        return;
    FApplicationVersion = src->FApplicationVersion;
    FOriginalMusicLocation = src->FOriginalMusicLocation;
    FHostMusicLocation = src->FHostMusicLocation;
    FPersistentID = src->FPersistentID;
    FTracks.reserve(src->FTracks.size());
    // Tracks and playlists are deep-copied through their copy constructors, and their order is
    // kept.
    for (const auto& track : src->FTracks)
        FTracks.push_back(std::make_unique<TDOC_iTunesLibrary_Track>(*track));
    FPlaylists.reserve(src->FPlaylists.size());
    for (const auto& playlist : src->FPlaylists)
        FPlaylists.push_back(std::make_unique<TDOC_iTunesLibrary_Playlist>(*playlist));
}

void TDOC_iTunesLibrary::WriteToNode(const TXmlWriteNode& ANode) const
{
    TDOX_Base::WriteToNode(ANode);
    if (!ANode)
        return;
    // Library-wide values are written as attributes; tracks and playlists are written as children
    // of two container elements.
    Attribute_Write_AsString(ANode, "application_version", Writable(FApplicationVersion));
    Attribute_Write_AsString(ANode, "original_music_folder", Writable(FOriginalMusicLocation));
    Attribute_Write_AsString(ANode, "host_music_folder", Writable(FHostMusicLocation));
    Attribute_Write_AsString(ANode, "persistent_id", Writable(FPersistentID));
    const TXmlWriteNode tracks = ANode.AppendChild("tracks");
    for (const auto& track : FTracks)
        ChildNode_AddAndWrite(tracks, track.get());
    const TXmlWriteNode playlists = ANode.AppendChild("playlists");
    for (const auto& playlist : FPlaylists)
        ChildNode_AddAndWrite(playlists, playlist.get());
}

void TDOC_iTunesLibrary::ReadFromNode(const TXmlReadNode& ANode)
{
    TDOX_Base::ReadFromNode(ANode);
    if (ANode.isNull())
        return;
    FApplicationVersion = Attribute_Read_AsString(ANode, QStringLiteral("application_version"), FApplicationVersion);
    FOriginalMusicLocation = Attribute_Read_AsString(ANode, QStringLiteral("original_music_folder"), FOriginalMusicLocation);
    FHostMusicLocation = Attribute_Read_AsString(ANode, QStringLiteral("host_music_folder"), FHostMusicLocation);
    FPersistentID = Attribute_Read_AsString(ANode, QStringLiteral("persistent_id"), FPersistentID);

    // The element name comes from a throwaway track, so the reader follows the node name a track
    // is constructed with.
    const QString trackName = TDOC_iTunesLibrary_Track().NodeName();
    const QDomElement tracks = ANode.firstChildElement(QStringLiteral("tracks"));
    // A missing tracks element is a null element whose child lookup is null too, so no tracks are
    // read; the tracks that are read are appended to those already held.
    for (QDomElement e = tracks.firstChildElement(trackName); !e.isNull(); e = e.nextSiblingElement(trackName)) {
        auto track = std::make_unique<TDOC_iTunesLibrary_Track>();
        track->ReadFromNode(e);
        FTracks.push_back(std::move(track));
    }
    const QString playlistName = TDOC_iTunesLibrary_Playlist().NodeName();
    const QDomElement playlists = ANode.firstChildElement(QStringLiteral("playlists"));
    for (QDomElement e = playlists.firstChildElement(playlistName); !e.isNull(); e = e.nextSiblingElement(playlistName)) {
        auto playlist = std::make_unique<TDOC_iTunesLibrary_Playlist>();
        playlist->ReadFromNode(e);
        FPlaylists.push_back(std::move(playlist));
    }
}

void TDOC_iTunesLibrary::SetOriginalMusicFolder(const QString& AValue)
{
    FOriginalMusicLocation = TrimShared(AValue);
    // The host folder is derived exactly as a track's host location is, so the prefix test in
    // HostLocation_to_RelativeLocation can match.
    FHostMusicLocation = TDOC_iTunesLibrary_Track::OriginalLocation_to_HostLocation(FOriginalMusicLocation);
}

TDOC_iTunesLibrary_Track* TDOC_iTunesLibrary::GetTrack(int AIndex) const
{
    return ItemAt(FTracks, AIndex);
}

void TDOC_iTunesLibrary::AddTrack(std::unique_ptr<TDOC_iTunesLibrary_Track> ATrack)
{
    // A null track is ignored.
    if (ATrack)
        FTracks.push_back(std::move(ATrack));
}

TDOC_iTunesLibrary_Track* TDOC_iTunesLibrary::FindTrack(std::int32_t AID) const
{
    // A linear search that returns the first track with that ID; nothing here keeps IDs unique.
    for (const auto& track : FTracks)
        if (track->ID() == AID)
            return track.get();
    return nullptr;
}

TDOC_iTunesLibrary_Track* TDOC_iTunesLibrary::FindTrack(const QString& APersistentID) const
{
    // Comparing against each track's stored UTF-8 bytes avoids decoding every track's text; for
    // valid input, ASCII folding on bytes gives the same answer as folding on text.
    const QByteArray wanted = APersistentID.toUtf8();
    // A lone surrogate has no UTF-8 form of its own; compare as text then.
    const bool bytesWillDo = APersistentID.isValidUtf16();
    for (const auto& track : FTracks) {
        const bool equal = bytesWillDo
            ? EqualsIgnoringAsciiCase(track->FTexts.Utf8(TDOC_iTunesLibrary_Track::TTextField::PersistentID), wanted)
            : EqualsIgnoringAsciiCase(track->PersistentID(), APersistentID);
        if (equal)
            return track.get();
    }
    return nullptr;
}

void TDOC_iTunesLibrary::Sort_Tracks_ByID()
{
    // std::sort is not stable, so tracks with equal IDs may change places.
    std::sort(FTracks.begin(), FTracks.end(), [](const auto& A, const auto& AB) { return A->ID() < AB->ID(); });
}

void TDOC_iTunesLibrary::NormalizeTrackIDs(std::int32_t AOffset)
{
    Sort_Tracks_ByID();
    // IDs become consecutive from AOffset in the old ID order: IDs 40, 7 and 19 with offset 1
    // become 3, 1 and 2. Playlists refer to tracks by persistent ID, so renumbering does not touch
    // them.
    for (std::size_t i = 0; i < FTracks.size(); ++i)
        FTracks[i]->SetID(std::int32_t(AOffset + std::int64_t(i)));
}

TDOC_iTunesLibrary_Playlist* TDOC_iTunesLibrary::GetPlaylist(int AIndex) const
{
    return ItemAt(FPlaylists, AIndex);
}

void TDOC_iTunesLibrary::AddPlaylist(std::unique_ptr<TDOC_iTunesLibrary_Playlist> APlaylist)
{
    if (APlaylist)
        FPlaylists.push_back(std::move(APlaylist));
}

TDOC_iTunesLibrary_Playlist* TDOC_iTunesLibrary::FindPlaylist(std::int32_t AID) const
{
    for (const auto& playlist : FPlaylists)
        if (playlist->ID() == AID)
            return playlist.get();
    return nullptr;
}

TDOC_iTunesLibrary_Playlist* TDOC_iTunesLibrary::FindPlaylist(const QString& AName, bool ACaseSensitive) const
{
    // Unlike the other lookups this one is locale-aware, using the default locale's collation; a
    // playlist matches when compare returns 0.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(ACaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    for (const auto& playlist : FPlaylists)
        if (collator.compare(playlist->Name(), AName) == 0)
            return playlist.get();
    return nullptr;
}

bool TDOC_iTunesLibrary::ReadFromPListXML(const QString& AFQFilename, TDOC_iTunesLibrary* AiTunesLibrary, QString& AErrorMsg)
{
    // Passes no options, so the read runs without the cancellation check that the parser agent
    // supplies.
    return PListReader::Read(AFQFilename, AiTunesLibrary, AErrorMsg);
}

// ---------------------------------------------------------------- date-time helper

namespace {

QString TwoDigits(int AValue)
{
    // Pads to two digits: 7 gives 07.
    return QString::number(AValue).rightJustified(2, u'0');
}

// The text before the first ADelimiter; ARest goes on after it (empty when none is left).
QStringView TakeField(QStringView& ARest, QChar ADelimiter)
{
    // With no delimiter left, the whole rest is the field and ARest becomes empty.
    const qsizetype at = ARest.indexOf(ADelimiter);
    if (at < 0) {
        const QStringView field = ARest;
        ARest = {};
        return field;
    }
    const QStringView field = ARest.first(at);
    ARest = ARest.sliced(at + 1);
    return field;
}

int FieldValue(QStringView AField)
{
    std::int32_t value = 0;
    // A field that does not parse as an integer counts as 0.
    return TDOX_Base::TryTextToInteger(AField, value) ? value : 0;
}

} // namespace

QString TiTunesLibrary_DateTimeHelper::ToString(TDateTime ADTS)
{
    const TDateTimeParts p = DateTimeUtil::Decode(ADTS);
    // Produces the form YYYY-MM-DD_hh:mm:ss, with the year padded to four digits, which
    // TryFromString takes apart again.
    return QString::number(p.Year).rightJustified(4, u'0') + u'-' + TwoDigits(p.Month) + u'-' + TwoDigits(p.Day) + u'_' + TwoDigits(p.Hour)
        + u':' + TwoDigits(p.Minute) + u':' + TwoDigits(p.Second);
}

std::optional<TDateTime> TiTunesLibrary_DateTimeHelper::TryFromString(const QString& AValue)
{
    QStringView rest = AValue;
    // The date is the text before the first underscore and the time is everything after it; with
    // no underscore the time is empty and its three parts are 0.
    QStringView date = TakeField(rest, u'_');
    QStringView time = rest;
    TDateTimeParts p;
    p.Year = FieldValue(TakeField(date, u'-'));
    p.Month = FieldValue(TakeField(date, u'-'));
    p.Day = FieldValue(TakeField(date, u'-'));
    p.Hour = FieldValue(TakeField(time, u':'));
    p.Minute = FieldValue(TakeField(time, u':'));
    p.Second = FieldValue(TakeField(time, u':'));
    // Whether the parts form a real date and time is left to TryEncodeDateTime, whose empty result
    // means failure.
    return DateTimeUtil::TryEncodeDateTime(p);
}

TDateTime TiTunesLibrary_DateTimeHelper::FromString(const QString& AValue)
{
    if (const auto result = TryFromString(AValue))
        return *result;
    // The throwing form, for callers that treat a bad date as fatal; the message quotes the
    // offending text.
    throw TInvalidDateTimeError(QStringLiteral("'%1' is not a valid date and time").arg(AValue).toStdString());
}
