#pragma once

#include "dataobject/Zyph_XML_DataObject_Base.h"
#include "library/Data_iTunesLibrary_DefaultLocation.h"
#include "library/Data_iTunesLibrary_TrackTexts.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// Raised for a date-time value that is no calendar date or time of day: by
// TiTunesLibrary_DateTimeHelper::FromString and, out of ReadFromPListXML, for
// an invalid property-list date. what() names the offending text.
class TInvalidDateTimeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One track of an iTunes library.
class TDOC_iTunesLibrary_Track : public TDOX_Base
{
public:
    TDOC_iTunesLibrary_Track();
    // Create(Obj): a deep copy that keeps Obj's node name.
    TDOC_iTunesLibrary_Track(const TDOC_iTunesLibrary_Track& AObj);
    TDOC_iTunesLibrary_Track& operator=(const TDOC_iTunesLibrary_Track&) = delete;

    void Initialize() override;
    void Duplicate(const TDOX_Base* AObj) override;
    void WriteToNode(const TXmlWriteNode& ANode) const override;
    void ReadFromNode(const TXmlReadNode& ANode) override;

    // ID > 0, a name and an original location.
    bool IsValid() const;

    // Texts are kept as UTF-8 and handed out as new strings.
    std::int32_t ID() const { return FID; }
    void SetID(std::int32_t AValue) { FID = AValue; }
    QString PersistentID() const { return FTexts.Text(TTextField::PersistentID); }
    // Stored trimmed and upper-cased (ASCII letters).
    void SetPersistentID(const QString& AValue);
    QString Name() const { return FTexts.Text(TTextField::Name); }
    void SetName(const QString& AValue) { FTexts.Set(TTextField::Name, AValue); }
    QString Artist() const { return FTexts.Text(TTextField::Artist); }
    void SetArtist(const QString& AValue) { FTexts.Set(TTextField::Artist, AValue); }
    QString Album() const { return FTexts.Text(TTextField::Album); }
    void SetAlbum(const QString& AValue) { FTexts.Set(TTextField::Album, AValue); }
    QString Genre() const { return FTexts.Text(TTextField::Genre); }
    void SetGenre(const QString& AValue) { FTexts.Set(TTextField::Genre, AValue); }
    QString SortArtist() const { return FTexts.Text(TTextField::SortArtist); }
    void SetSortArtist(const QString& AValue) { FTexts.Set(TTextField::SortArtist, AValue); }
    std::int32_t TrackNumber() const { return FTrackNumber; }
    void SetTrackNumber(std::int32_t AValue) { FTrackNumber = AValue; }
    std::int32_t Year() const { return FYear; }
    void SetYear(std::int32_t AValue) { FYear = AValue; }
    TDateTime DateAdded() const { return FDateAdded; }
    void SetDateAdded(TDateTime AValue) { FDateAdded = AValue; }
    TDateTime DateModified() const { return FDateModified; }
    void SetDateModified(TDateTime AValue) { FDateModified = AValue; }
    std::int32_t SizeInBytes() const { return FSizeInBytes; }
    void SetSizeInBytes(std::int32_t AValue) { FSizeInBytes = AValue; }
    std::int32_t BitRate() const { return FBitRate; }
    void SetBitRate(std::int32_t AValue) { FBitRate = AValue; }
    std::int32_t SampleRate() const { return FSampleRate; }
    void SetSampleRate(std::int32_t AValue) { FSampleRate = AValue; }
    std::int32_t TimeInSeconds() const { return FTimeInSeconds; }
    void SetTimeInSeconds(std::int32_t AValue) { FTimeInSeconds = AValue; }
    QString OriginalLocation() const { return FTexts.Text(TTextField::OriginalLocation); }
    // Stores the value trimmed and derives HostLocation from it; RelativeLocation
    // is left alone (it needs the library's music folder).
    void SetOriginalLocation(const QString& AValue);
    QString HostLocation() const { return FTexts.Text(TTextField::HostLocation); }
    void SetHostLocation(const QString& AValue) { FTexts.Set(TTextField::HostLocation, AValue); }
    QString RelativeLocation() const { return FTexts.Text(TTextField::RelativeLocation); }
    void SetRelativeLocation(const QString& AValue) { FTexts.Set(TTextField::RelativeLocation, AValue); }

    // The file's path on this computer, trimmed. A file URL keeps its percent
    // escapes; anything else is percent-decoded and read as UTF-8.
    static QString OriginalLocation_to_HostLocation(const QString& AOriginalLocation);
    // The path below the music folder, without leading slashes or drive colon.
    static QString HostLocation_to_RelativeLocation(const QString& AHostLocation, const QString& AHostMusicLocation);

private:
    friend class TDOC_iTunesLibrary;
    using TTextField = TiTunesLibrary_TrackTexts::TField;

    std::int32_t FID = 0;
    std::int32_t FTrackNumber = 0;
    std::int32_t FYear = 0;
    TDateTime FDateAdded = 0;
    TDateTime FDateModified = 0;
    std::int32_t FSizeInBytes = 0;
    std::int32_t FBitRate = 0;
    std::int32_t FSampleRate = 0;
    std::int32_t FTimeInSeconds = 0;
    TiTunesLibrary_TrackTexts FTexts;
};

// One playlist; it names its tracks by their persistent IDs.
class TDOC_iTunesLibrary_Playlist : public TDOX_Base
{
public:
    TDOC_iTunesLibrary_Playlist();
    TDOC_iTunesLibrary_Playlist(const TDOC_iTunesLibrary_Playlist& AObj);
    TDOC_iTunesLibrary_Playlist& operator=(const TDOC_iTunesLibrary_Playlist&) = delete;

    void Initialize() override;
    void Duplicate(const TDOX_Base* AObj) override;
    void WriteToNode(const TXmlWriteNode& ANode) const override;
    void ReadFromNode(const TXmlReadNode& ANode) override;

    // ID > 0, or both a persistent ID and a name.
    bool IsValid() const;

    std::int32_t ID() const { return FID; }
    void SetID(std::int32_t AValue) { FID = AValue; }
    const QString& PersistentID() const { return FPersistentID; }
    void SetPersistentID(const QString& AValue) { FPersistentID = AValue; }
    const QString& Name() const { return FName; }
    void SetName(const QString& AValue) { FName = AValue; }
    // In playlist order, duplicates kept.
    const QStringList& TrackPersistentIDs() const { return FTrackPersistentIDs; }
    QStringList& TrackPersistentIDs() { return FTrackPersistentIDs; }

private:
    std::int32_t FID = 0;
    QString FPersistentID;
    QString FName;
    QStringList FTrackPersistentIDs;
};

// An iTunes library: identity, music folder, tracks and playlists. Owns its items.
class TDOC_iTunesLibrary : public TDOX_Base
{
public:
    using TTrackList = std::vector<std::unique_ptr<TDOC_iTunesLibrary_Track>>;
    using TPlaylistList = std::vector<std::unique_ptr<TDOC_iTunesLibrary_Playlist>>;

    TDOC_iTunesLibrary();
    TDOC_iTunesLibrary(const TDOC_iTunesLibrary& AObj);
    TDOC_iTunesLibrary& operator=(const TDOC_iTunesLibrary&) = delete;

    void Initialize() override;
    void Duplicate(const TDOX_Base* AObj) override;
    void WriteToNode(const TXmlWriteNode& ANode) const override;
    void ReadFromNode(const TXmlReadNode& ANode) override;

    const QString& ApplicationVersion() const { return FApplicationVersion; }
    void SetApplicationVersion(const QString& AValue) { FApplicationVersion = AValue; }
    const QString& OriginalMusicFolder() const { return FOriginalMusicLocation; }
    // Stores the value trimmed and derives HostMusicLocation; tracks already
    // present keep their locations.
    void SetOriginalMusicFolder(const QString& AValue);
    const QString& HostMusicLocation() const { return FHostMusicLocation; }
    void SetHostMusicLocation(const QString& AValue) { FHostMusicLocation = AValue; }
    const QString& PersistentID() const { return FPersistentID; }
    void SetPersistentID(const QString& AValue) { FPersistentID = AValue; }

    const TTrackList& Tracks() const { return FTracks; }
    const TPlaylistList& Playlists() const { return FPlaylists; }

    int TrackCount() const { return int(FTracks.size()); }
    // nullptr outside 0 .. TrackCount-1.
    TDOC_iTunesLibrary_Track* GetTrack(int AIndex) const;
    TDOC_iTunesLibrary_Track* Track(int AIndex) const { return GetTrack(AIndex); }
    // Takes ownership; nullptr is ignored; duplicates are not checked.
    void AddTrack(std::unique_ptr<TDOC_iTunesLibrary_Track> ATrack);
    // First track in list order with this ID.
    TDOC_iTunesLibrary_Track* FindTrack(std::int32_t AID) const;
    // First track whose persistent ID equals the argument, ASCII case ignored;
    // the argument is not trimmed.
    TDOC_iTunesLibrary_Track* FindTrack(const QString& APersistentID) const;
    void Sort_Tracks_ByID();
    // Sorts by ID, then numbers the tracks Offset, Offset + 1, ...
    void NormalizeTrackIDs(std::int32_t AOffset);

    int PlaylistCount() const { return int(FPlaylists.size()); }
    TDOC_iTunesLibrary_Playlist* GetPlaylist(int AIndex) const;
    TDOC_iTunesLibrary_Playlist* Playlist(int AIndex) const { return GetPlaylist(AIndex); }
    void AddPlaylist(std::unique_ptr<TDOC_iTunesLibrary_Playlist> APlaylist);
    TDOC_iTunesLibrary_Playlist* FindPlaylist(std::int32_t AID) const;
    // Compared by the user's locale rules.
    TDOC_iTunesLibrary_Playlist* FindPlaylist(const QString& AName, bool ACaseSensitive) const;

    // Reads the iTunes property list FQFilename into iTunesLibrary, adding to
    // what it holds. False with ErrorMsg set when the file is missing,
    // unreadable, no property list or without a "Tracks" dictionary. A file
    // that breaks off gives what was complete before the break. Throws
    // TInvalidDateTimeError on an invalid date in the tracks that are read.
    static bool ReadFromPListXML(const QString& AFQFilename, TDOC_iTunesLibrary* AiTunesLibrary, QString& AErrorMsg);

    // (Data_iTunesLibrary_Export.cpp) A new library with the tracks of every
    // library, each below a folder named by its library's persistent ID, and
    // playlists of the same name joined; null for an empty list.
    static std::unique_ptr<TDOC_iTunesLibrary> MergeLibraries(const std::vector<const TDOC_iTunesLibrary*>& AiTunesLibraries);
    // The lines of an iTunes property list of the library, every track located
    // below Root; nothing without a library.
    static std::optional<QStringList> ExportToPListXML(const TDOC_iTunesLibrary* AiTunesLibrary, const QString& ARoot);

    // The library file in the iTunes folder of the user's Music folder, or empty
    // with ErrorMsg saying why (Data_iTunesLibrary_DefaultLocation.cpp).
    static QString FindMusicLibrary_DefaultLocation(QString& AErrorMsg);
    static QString FindMusicLibrary_DefaultLocation();
    static QString FindMusicLibrary_DefaultLocation(const TMusicFolderLookup& AMusicFolder, QString& AErrorMsg);

private:
    QString FApplicationVersion;
    QString FOriginalMusicLocation;
    QString FHostMusicLocation;
    QString FPersistentID;
    TTrackList FTracks;
    TPlaylistList FPlaylists;
};

// The "yyyy-mm-dd_hh:nn:ss" form of the per-file timestamps exchanged with servers.
class TiTunesLibrary_DateTimeHelper
{
public:
    static QString ToString(TDateTime ADTS);
    // Missing parts count as 0; throws TInvalidDateTimeError when the result is
    // no valid date or time of day.
    static TDateTime FromString(const QString& AValue);
    // FromString without the exception.
    static std::optional<TDateTime> TryFromString(const QString& AValue);
};
