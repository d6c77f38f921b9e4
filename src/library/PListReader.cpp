#include "library/PListReader.h"

#include "library/Data_iTunesLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QStringDecoder>

#include <expat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace PListReader {

namespace {

const QString kNoPListRoot = QStringLiteral("This doesn't look like a PList. (Missing \"plist\" root)");
const QString kNoDictElement = QStringLiteral("This doesn't look like a PList. (Missing \"dict\" element)");
const QString kNoTracks = QStringLiteral("This doesn't look like an iTunes library. (Missing \"Tracks\" dictionary)");

bool IsXmlSpace(char AChar)
{
    return AChar == ' ' || AChar == '\t' || AChar == '\n' || AChar == '\r';
}

bool IsXmlSpaceOnly(std::string_view AText)
{
    return std::all_of(AText.begin(), AText.end(), IsXmlSpace);
}

// Characters up to U+0020 are single bytes in UTF-8, so trimming bytes trims characters.
std::string_view TrimBytes(std::string_view AText)
{
    while (!AText.empty() && static_cast<unsigned char>(AText.front()) <= 0x20)
        AText.remove_prefix(1);
    while (!AText.empty() && static_cast<unsigned char>(AText.back()) <= 0x20)
        AText.remove_suffix(1);
    return AText;
}

QString TrimmedText(std::string_view AText)
{
    const std::string_view t = TrimBytes(AText);
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

// The same conversion as every other integer text of the system.
std::int32_t IntegerOf(std::string_view AText)
{
    std::int32_t value = 0;
    std::array<char16_t, 32> buffer;
    if (AText.size() <= buffer.size()
        && std::all_of(AText.begin(), AText.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::copy(AText.begin(), AText.end(), buffer.begin());
        return TDOX_Base::TryTextToInteger(QStringView(buffer.data(), qsizetype(AText.size())), value) ? value : 0;
    }
    const QString text = QString::fromUtf8(AText.data(), qsizetype(AText.size()));
    return TDOX_Base::TryTextToInteger(text, value) ? value : 0;
}

std::string_view TakeField(std::string_view& ARest, char ADelimiter)
{
    const std::size_t at = ARest.find(ADelimiter);
    if (at == std::string_view::npos) {
        const std::string_view field = ARest;
        ARest = {};
        return field;
    }
    const std::string_view field = ARest.substr(0, at);
    ARest.remove_prefix(at + 1);
    return field;
}

// ---------------------------------------------------------------- forbidden characters

// Names taken from bad tags carry C0 controls, raw or as references such as
// &#1;. XML forbids them everywhere and expat stops at the first, so they are
// dropped from the bytes before expat sees them: the character goes, the rest
// of the value and of the library stays.
bool IsForbiddenControl(unsigned char AChar)
{
    return AChar < 0x20 && AChar != '\t' && AChar != '\n' && AChar != '\r';
}

bool IsXmlChar(std::uint32_t ACode)
{
    return ACode == 0x9 || ACode == 0xA || ACode == 0xD || (ACode >= 0x20 && ACode <= 0xD7FF)
        || (ACode >= 0xE000 && ACode <= 0xFFFD) || (ACode >= 0x10000 && ACode <= 0x10FFFF);
}

// The first forbidden control or "&" in [AFrom, ALength).
std::size_t FindSuspect(const char* AData, std::size_t AFrom, std::size_t ALength)
{
    std::size_t i = AFrom;
#ifdef __SSE2__
    // Every byte of the file passes here; sixteen at a time keeps it off the profile.
    const __m128i highestControl = _mm_set1_epi8(0x1F);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i ampersand = _mm_set1_epi8('&');
    for (; i + 16 <= ALength; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AData + i));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, highestControl), v);
        const __m128i allowed =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lineFeed)), _mm_cmpeq_epi8(v, carriageReturn));
        const __m128i hit = _mm_or_si128(_mm_andnot_si128(allowed, control), _mm_cmpeq_epi8(v, ampersand));
        if (const int mask = _mm_movemask_epi8(hit))
            return i + std::size_t(__builtin_ctz(unsigned(mask)));
    }
#endif
    for (; i < ALength; ++i) {
        const auto c = static_cast<unsigned char>(AData[i]);
        if (c == '&' || IsForbiddenControl(c))
            return i;
    }
    return ALength;
}

enum class TReference : std::uint8_t { Keep, Forbidden, Unfinished };

// A reference longer than this is no reference iTunes writes; expat judges it.
constexpr std::size_t kLongestReference = 40;

// The text at AData ("&..."): a character reference to a forbidden character
// (ALength set to its length), something to keep, or a reference cut by the
// end of the piece.
TReference ClassifyReference(const char* AData, std::size_t& ALength)
{
    std::size_t i = 1;
    if (i == ALength)
        return TReference::Unfinished;
    if (AData[i] != '#')
        return TReference::Keep;
    ++i;
    bool hex = false;
    if (i < ALength && AData[i] == 'x') {
        hex = true;
        ++i;
    }
    const std::size_t digits = i;
    std::uint32_t code = 0;
    for (; i < ALength && i < kLongestReference; ++i) {
        const char c = AData[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + std::uint32_t(digit), 0x110000);
    }
    if (i == ALength)
        return ALength < kLongestReference ? TReference::Unfinished : TReference::Keep;
    if (AData[i] != ';' || i == digits || IsXmlChar(code))
        return TReference::Keep;
    ALength = i + 1;
    return TReference::Forbidden;
}

// Drops forbidden characters from the pieces fed to expat, in place, and
// remembers where, so that expat's byte index still leads to the file offset.
class TForbiddenCharFilter
{
public:
    // Only where C0 controls are single bytes of their own (not UTF-16).
    void Decide(const QByteArray& AFirstBytes)
    {
        FOn = !(AFirstBytes.startsWith("\xFE\xFF") || AFirstBytes.startsWith("\xFF\xFE")
                || AFirstBytes.left(2).contains('\0'));
    }

    // Filters AData[0, ALength), whose first byte is byte AParsed of what expat
    // was given; gives the length to parse. Unless AEnd, an unfinished
    // reference at the end goes to AHeld, to start the next piece.
    std::size_t Filter(char* AData, std::size_t ALength, bool AEnd, std::int64_t AParsed, std::string& AHeld)
    {
        if (!FOn)
            return ALength;
        std::size_t read = FindSuspect(AData, 0, ALength);
        std::size_t write = read;
        while (read < ALength) {
            std::size_t drop = 0;
            if (AData[read] != '&') {
                drop = 1;
            } else {
                std::size_t length = ALength - read;
                switch (ClassifyReference(AData + read, length)) {
                case TReference::Forbidden: drop = length; break;
                case TReference::Keep: break;
                case TReference::Unfinished:
                    if (!AEnd) {
                        AHeld.assign(AData + read, ALength - read);
                        return write;
                    }
                    break;
                }
            }
            if (drop > 0) {
                FDroppedTotal += std::int64_t(drop);
                FDrops.push_back({AParsed + std::int64_t(write), FDroppedTotal});
                read += drop;
            } else {
                AData[write++] = AData[read++];
            }
            const std::size_t next = FindSuspect(AData, read, ALength);
            if (write != read)
                std::memmove(AData + write, AData + read, next - read);
            write += next - read;
            read = next;
        }
        return write;
    }

    // The offset in the stream read of byte AIndex of what expat was given.
    std::int64_t Unfiltered(std::int64_t AIndex) const
    {
        if (FDrops.empty())
            return AIndex;
        const auto after = std::upper_bound(FDrops.begin(), FDrops.end(), AIndex,
                                            [](std::int64_t AAt, const TDrop& ADrop) { return AAt < ADrop.At; });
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

// ---------------------------------------------------------------- keys

enum class TValueKind : std::uint8_t { String, Integer, Date, Dict, Array };

enum class TKey : std::uint8_t {
    None,
    // root dictionary
    ApplicationVersion, MusicFolder, LibraryPersistentID, Tracks, Playlists,
    // tracks dictionary: every key names one track
    TrackEntry,
    // one track
    TrackID, PersistentID, Name, Artist, Album, Genre, SortArtist, TrackNumber, Year,
    DateAdded, DateModified, Size, BitRate, SampleRate, TotalTime, Location,
    // one playlist
    PlaylistID, PlaylistPersistentID, PlaylistName, PlaylistItems,
    // one playlist item
    ItemTrackID, ItemTrackPersistentID,
};

struct TKeyDef
{
    std::string_view Text;
    TKey Key;
    TValueKind Kind;
};

constexpr TKeyDef kRootKeys[] = {
    {"Application Version", TKey::ApplicationVersion, TValueKind::String},
    {"Music Folder", TKey::MusicFolder, TValueKind::String},
    {"Library Persistent ID", TKey::LibraryPersistentID, TValueKind::String},
    {"Tracks", TKey::Tracks, TValueKind::Dict},
    {"Playlists", TKey::Playlists, TValueKind::Array},
};

constexpr TKeyDef kTrackKeys[] = {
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

constexpr TKeyDef kPlaylistKeys[] = {
    {"Playlist ID", TKey::PlaylistID, TValueKind::Integer},
    {"Playlist Persistent ID", TKey::PlaylistPersistentID, TValueKind::String},
    {"Name", TKey::PlaylistName, TValueKind::String},
    {"Playlist Items", TKey::PlaylistItems, TValueKind::Array},
};

constexpr TKeyDef kItemKeys[] = {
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

bool IsElement(const char* AName, TValueKind AKind)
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

// ---------------------------------------------------------------- reader

// The containers whose children the walk looks at. Everything else is either
// captured as text (keys and wanted values) or skipped as a whole.
enum class TFrame : std::uint8_t {
    Document, PList, RootDict, TracksDict, TrackDict, PlaylistsArray, PlaylistDict, ItemsArray, ItemDict,
};

struct TRawItem
{
    std::int32_t TrackID = 0;
    std::int32_t PersistentIDIndex = -1; // into ItemPersistentIDs when named that way
};

// A playlist as read; its items are resolved once every track is known.
struct TRawPlaylist
{
    std::int32_t ID = 0;
    QString PersistentID;
    QString Name;
    std::vector<TRawItem> Items;
    QStringList ItemPersistentIDs;
};

// ---------------------------------------------------------------- tracks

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

    void Apply(TKey AKey, std::string_view AText)
    {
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
        default:
            break;
        }
    }

    // The track's dictionary is complete.
    void End()
    {
        std::unique_ptr<TDOC_iTunesLibrary_Track> track = std::move(FTrack);
        if (!track)
            return;
        if (FTrackBadDate) {
            // The tracks before it stay; it and the rest of the dictionary do
            // not, should this dictionary turn out to be the last one.
            FEndedByBadDate = true;
            return;
        }
        if (track->ID() == 0)
            track->SetID(FTrackKeyID);
        if (track->IsValid())
            FTracks.push_back(std::move(track));
    }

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

struct TTopLevelValue
{
    TKey Key;
    QString Value;
};

// What one parse found, applied to the library once the whole file is read.
struct TPart
{
    std::vector<TTopLevelValue> TopLevel;
    bool TracksSeen = false;
    TTrackCollector Tracks;
    bool PlaylistsSeen = false;
    std::vector<TRawPlaylist> Playlists;
};

// ---------------------------------------------------------------- parsing

enum class TFailure : std::uint8_t { None, NoPListRoot, NoDictElement, Cancelled, Unreadable, Malformed };

// Where and why expat found the document not well-formed.
struct TBreak
{
    std::int64_t Line = 0;
    std::int64_t Column = 0; // from 0
    QString Reason;
};

// One expat parse over the file, or over a piece of it. A large library is
// read by two at once: the head parses from the start up to a track entry in
// the middle, the tail parses the file's beginning up to the "Tracks"
// dictionary and then on from that entry. The head checks on arrival that its
// whole state there is the one the tail started from; only then are the
// halves joined.
class TReader
{
public:
    // Everything of a parse's state that decides how the rest of the file is
    // read. Expat's own open elements follow from the frames, as long as
    // nothing is skipped or captured.
    struct TJoinState
    {
        std::vector<TFrame> Stack;
        int SkipDepth = 0;
        bool Capturing = false;
        int CaptureNest = 0;
        TKey CaptureKey = TKey::None;
        TKey Awaiting = TKey::None;
        std::int32_t TrackKeyID = 0; // only while a track entry's value is awaited
        int TracksDicts = 0;         // which "Tracks" dictionary this is
        bool RootSeen = false;
        bool FirstChildSeen = false;
        bool operator==(const TJoinState&) const = default;
    };

    // ACancelled is polled between chunks.
    explicit TReader(std::function<bool()> ACancelled) : FCancelled(std::move(ACancelled)) {}
    ~TReader()
    {
        if (FParser)
            XML_ParserFree(FParser);
    }

    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    // Called by the head when it meets the first "Tracks" dictionary, with the
    // offset just after its start tag; gives the split offset or -1.
    std::function<std::int64_t(std::int64_t)> OnTracks;
    // Called by the head when the split offset turns out not to be a track entry.
    std::function<void()> OnSplitFailed;
    // Called by the head at an element that starts at the split offset: whether
    // the tail started from this state.
    std::function<bool(const TJoinState&)> AtSplit;
    // Called by the tail once the prefix is read, with the state its own part
    // starts from.
    std::function<void(const TJoinState&)> OnResume;

    // The whole file, or the head up to the split.
    void ParseFile(QFile& AFile, const TOptions& AOptions);
    // The tail: [0, APrefixEnd) and then [AAt, end).
    void ParseTail(QFile& AFile, std::int64_t APrefixEnd, std::int64_t AAt, std::int64_t AChunkSize);

    TFailure Failure() const { return FFailure; }
    const TBreak& Break() const { return FBreak; }
    // Line and column of the first event of the tail's own part, and of the
    // head's event at the split: a break in the tail is placed through them.
    std::pair<std::int64_t, std::int64_t> ResumedAt() const { return FResumedAt; }
    std::pair<std::int64_t, std::int64_t> SplitAt() const { return FSplitPosition; }
    bool RootSeen() const { return FRootSeen; }
    bool FirstChildSeen() const { return FFirstChildSeen; }
    bool ReachedSplit() const { return FReachedSplit; }
    // The tail's first own event is the element at the split offset.
    bool ResumedCleanly() const { return FResumedCleanly; }
    TPart& Part() { return FPart; }

private:
    // expat callbacks
    static void XMLCALL OnStart(void* AUser, const XML_Char* AName, const XML_Char** AAttributes);
    static void XMLCALL OnEnd(void* AUser, const XML_Char* AName);
    static void XMLCALL OnCollect(void* AUser, const XML_Char* AText, int ALength);
    static void XMLCALL OnAwait(void* AUser, const XML_Char* AText, int ALength);
    static void XMLCALL OnComment(void* AUser, const XML_Char* AData);
    static void XMLCALL OnProcessingInstruction(void* AUser, const XML_Char* ATarget, const XML_Char* AData);
    static void XMLCALL OnStartCdata(void* AUser);
    static void XMLCALL OnEndCdata(void* AUser);
    static int XMLCALL OnUnknownEncoding(void* AData, const XML_Char* AName, XML_Encoding* AInfo);

    void CreateParser();
    bool Feed(QFile& AFile, std::int64_t ALength, std::int64_t AChunkSize, bool ALast);
    bool Cancelled() const { return FCancelled && FCancelled(); }

    void Start(const char* AName);
    bool CheckSplit();
    void CheckResume();
    TJoinState JoinState() const;
    void End();
    void OtherNode();
    void StartInContainer(const char* AName);
    void StartValue(const char* AName);
    void Push(TFrame AFrame) { FStack.push_back(AFrame); }
    void Pop();

    void BeginCapture(TKey AKey);
    void EndTextRun(bool AKeep);
    void FinishCapture();
    void FinishKey(std::string_view AText);
    void ApplyValue(TKey AKey, std::string_view AText);
    void Await(TKey AKey);
    void StopAwaiting();
    void Stop(TFailure AFailure);
    void Broken();
    std::pair<std::int64_t, std::int64_t> Position() const
    {
        return {std::int64_t(XML_GetCurrentLineNumber(FParser)), std::int64_t(XML_GetCurrentColumnNumber(FParser))};
    }
    // The file offset of the current event.
    std::int64_t FileOffset() const { return FFilter.Unfiltered(XML_GetCurrentByteIndex(FParser)); }

    XML_Parser FParser = nullptr;
    std::function<bool()> FCancelled;
    TFailure FFailure = TFailure::None;
    TBreak FBreak;
    bool FStopped = false;
    TForbiddenCharFilter FFilter;
    std::int64_t FParsed = 0; // bytes given to expat
    std::string FHeld;        // the start of the next piece

    std::vector<TFrame> FStack{TFrame::Document};
    int FSkipDepth = 0;           // > 0 inside an element that is skipped as a whole
    bool FRootSeen = false;
    bool FFirstChildSeen = false; // of the "plist" element
    TKey FAwaiting = TKey::None;  // a wanted key whose value is the next child node
    std::int32_t FTrackKeyID = 0;

    // Text of a key or of a wanted value: all character data below it, minus
    // whitespace-only text nodes.
    bool FCapturing = false;
    int FCaptureNest = 0;
    TKey FCaptureKey = TKey::None; // None while capturing a key
    std::string FText;
    std::size_t FRunStart = 0;

    TPart FPart;
    TRawPlaylist FPlaylist;

    // Splitting: the head stops at the file offset FSplitAt; the tail forgets
    // what it read before expat's byte FResumeIndex.
    bool FTracksMet = false;
    int FTracksDicts = 0;
    std::int64_t FSplitAt = -1;
    bool FReachedSplit = false;
    std::int64_t FResumeIndex = -1;
    bool FResumedCleanly = false;
    std::pair<std::int64_t, std::int64_t> FResumedAt;
    std::pair<std::int64_t, std::int64_t> FSplitPosition;
};

TReader* Self(void* AUser)
{
    return static_cast<TReader*>(AUser);
}

void XMLCALL TReader::OnStart(void* AUser, const XML_Char* AName, const XML_Char**)
{
    Self(AUser)->Start(AName);
}

void XMLCALL TReader::OnEnd(void* AUser, const XML_Char*)
{
    Self(AUser)->End();
}

void XMLCALL TReader::OnCollect(void* AUser, const XML_Char* AText, int ALength)
{
    Self(AUser)->FText.append(AText, std::size_t(ALength));
}

// Character data between a wanted key and its value: text that is not
// whitespace only is a node of its own, and so the (wrong) value.
void XMLCALL TReader::OnAwait(void* AUser, const XML_Char* AText, int ALength)
{
    if (!IsXmlSpaceOnly(std::string_view(AText, std::size_t(ALength))))
        Self(AUser)->OtherNode();
}

void XMLCALL TReader::OnComment(void* AUser, const XML_Char*)
{
    Self(AUser)->OtherNode();
}

void XMLCALL TReader::OnProcessingInstruction(void* AUser, const XML_Char*, const XML_Char*)
{
    Self(AUser)->OtherNode();
}

void XMLCALL TReader::OnStartCdata(void* AUser)
{
    TReader* self = Self(AUser);
    if (self->FStopped)
        return;
    if (self->FCapturing)
        self->EndTextRun(false);
    else
        self->OtherNode();
}

void XMLCALL TReader::OnEndCdata(void* AUser)
{
    TReader* self = Self(AUser);
    if (!self->FStopped && self->FCapturing)
        self->EndTextRun(true);
}

// Single-byte code pages beyond the four that expat knows, through Qt's codecs.
int XMLCALL TReader::OnUnknownEncoding(void*, const XML_Char* AName, XML_Encoding* AInfo)
{
    QStringDecoder probe(AName);
    if (!probe.isValid())
        return XML_STATUS_ERROR;
    for (int b = 0; b < 256; ++b) {
        QStringDecoder decoder(AName, QStringDecoder::Flag::Stateless);
        const char byte = char(b);
        const QString decoded = decoder.decode(QByteArrayView(&byte, 1));
        if (decoded.size() != 1 || decoded.front().isSurrogate())
            return XML_STATUS_ERROR; // a multi-byte encoding
        AInfo->map[b] = decoder.hasError() || decoded.front() == QChar::ReplacementCharacter ? -1 : decoded.front().unicode();
    }
    AInfo->data = nullptr;
    AInfo->convert = nullptr;
    AInfo->release = nullptr;
    return XML_STATUS_OK;
}

void TReader::CreateParser()
{
    FParser = XML_ParserCreate(nullptr);
    if (!FParser)
        throw std::bad_alloc();
    XML_SetUserData(FParser, this);
    // Never fetch the DTD or any external entity.
    XML_SetParamEntityParsing(FParser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetUnknownEncodingHandler(FParser, OnUnknownEncoding, nullptr);
    XML_SetElementHandler(FParser, OnStart, OnEnd);
    XML_SetCommentHandler(FParser, OnComment);
    XML_SetProcessingInstructionHandler(FParser, OnProcessingInstruction);
    XML_SetCdataSectionHandler(FParser, OnStartCdata, OnEndCdata);
}

// Feeds ALength bytes (all that is left when negative) from the file's
// position; false once the parse has ended (stopped, broken document, end).
bool TReader::Feed(QFile& AFile, std::int64_t ALength, std::int64_t AChunkSize, bool ALast)
{
    const int chunk = int(std::clamp<std::int64_t>(AChunkSize, 1, 1 << 30));
    for (;;) {
        if (Cancelled()) {
            Stop(TFailure::Cancelled);
            return false;
        }
        const int want = ALength < 0 ? chunk : int(std::min<std::int64_t>(chunk, ALength));
        const int held = int(FHeld.size());
        char* buffer = static_cast<char*>(XML_GetBuffer(FParser, std::max(want + held, 1)));
        if (!buffer) {
            Broken(); // out of memory, unless stopped
            return false;
        }
        std::memcpy(buffer, FHeld.data(), std::size_t(held));
        FHeld.clear();
        const qint64 n = want == 0 ? 0 : AFile.read(buffer + held, want);
        if (n < 0) {
            Stop(TFailure::Unreadable);
            return false;
        }
        if (ALength > 0)
            ALength -= n;
        const bool atEnd = n == 0 || ALength == 0;
        const bool last = ALast && atEnd;
        const std::size_t length = FFilter.Filter(buffer, std::size_t(held + n), atEnd, FParsed, FHeld);
        FParsed += std::int64_t(length);
        if (XML_ParseBuffer(FParser, int(length), last) != XML_STATUS_OK) {
            Broken();
            return false;
        }
        if (atEnd)
            return !last;
    }
}

// The first bytes of the file decide its encoding for the filter.
QByteArray FirstBytes(QFile& AFile)
{
    const qint64 at = AFile.pos();
    if (!AFile.seek(0))
        return {};
    const QByteArray bytes = AFile.read(4);
    AFile.seek(at);
    return bytes;
}

void TReader::ParseFile(QFile& AFile, const TOptions& AOptions)
{
    CreateParser();
    FFilter.Decide(FirstBytes(AFile));
    Feed(AFile, -1, AOptions.ChunkSize, true);
    if (FSplitAt >= 0 && !FReachedSplit && OnSplitFailed)
        OnSplitFailed(); // the file ended before the split
}

void TReader::ParseTail(QFile& AFile, std::int64_t APrefixEnd, std::int64_t AAt, std::int64_t AChunkSize)
{
    CreateParser();
    FFilter.Decide(FirstBytes(AFile));
    if (!AFile.seek(0)) {
        Stop(TFailure::Unreadable);
        return;
    }
    if (!Feed(AFile, APrefixEnd, AChunkSize, false))
        return;
    FResumeIndex = FParsed;
    if (OnResume)
        OnResume(JoinState());
    if (!AFile.seek(AAt)) {
        Stop(TFailure::Unreadable);
        return;
    }
    Feed(AFile, -1, AChunkSize, true);
}

// The document is not well-formed here; nothing after it is read.
void TReader::Broken()
{
    if (FStopped)
        return; // stopped on purpose
    FStopped = true;
    FFailure = TFailure::Malformed;
    const auto [line, column] = Position();
    FBreak = {line, column, QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(FParser)))};
}

void TReader::Stop(TFailure AFailure)
{
    FFailure = AFailure;
    FStopped = true;
    XML_StopParser(FParser, XML_FALSE);
}

TReader::TJoinState TReader::JoinState() const
{
    // Fields that the next event overwrites before reading them are left out.
    return {FStack, FSkipDepth, FCapturing, FCapturing ? FCaptureNest : 0, FCapturing ? FCaptureKey : TKey::None,
            FAwaiting, FAwaiting == TKey::TrackEntry ? FTrackKeyID : 0, FTracksDicts, FRootSeen, FFirstChildSeen};
}

// At the first element at or after the split offset: the head's part ends
// there when the element starts exactly there and the state is the one the
// tail started from.
bool TReader::CheckSplit()
{
    const std::int64_t at = FileOffset();
    if (at < FSplitAt)
        return false;
    bool joinable = false;
    if (at == FSplitAt && AtSplit) {
        const TJoinState here = JoinState();
        joinable = here.SkipDepth == 0 && !here.Capturing && AtSplit(here);
    }
    FSplitAt = -1;
    if (joinable) {
        FReachedSplit = true;
        FSplitPosition = Position();
        Stop(TFailure::None);
        return true;
    }
    if (OnSplitFailed)
        OnSplitFailed();
    return false;
}

// At the tail's first element after the prefix: its own part starts here, and
// is worth something only when that element starts right at the split offset.
void TReader::CheckResume()
{
    const std::int64_t at = XML_GetCurrentByteIndex(FParser);
    if (at < FResumeIndex)
        return;
    FResumedCleanly = at == FResumeIndex;
    FResumeIndex = -1;
    FResumedAt = Position();
    FPart.TopLevel.clear();
    FPart.Tracks.Restart();
    FPart.PlaylistsSeen = false;
    FPart.Playlists.clear();
    if (!FResumedCleanly)
        Stop(TFailure::None);
}

void TReader::Start(const char* AName)
{
    if (FStopped)
        return;
    if (FResumeIndex >= 0) {
        CheckResume();
        if (FStopped)
            return;
    }
    if (FSplitAt >= 0 && CheckSplit())
        return;
    if (FSkipDepth > 0) {
        ++FSkipDepth;
        return;
    }
    if (FCapturing) {
        EndTextRun(false);
        ++FCaptureNest;
        return;
    }
    switch (FStack.back()) {
    case TFrame::Document:
        FRootSeen = true;
        if (!NameIs(AName, "plist"))
            return Stop(TFailure::NoPListRoot);
        Push(TFrame::PList);
        // The first child node decides; text before it counts as one.
        XML_SetCharacterDataHandler(FParser, OnAwait);
        return;
    case TFrame::PList:
        if (FFirstChildSeen) {
            FSkipDepth = 1;
            return;
        }
        FFirstChildSeen = true;
        XML_SetCharacterDataHandler(FParser, nullptr);
        if (!NameIs(AName, "dict"))
            return Stop(TFailure::NoDictElement);
        Push(TFrame::RootDict);
        return;
    case TFrame::PlaylistsArray:
        if (NameIs(AName, "dict")) {
            FPlaylist = TRawPlaylist();
            Push(TFrame::PlaylistDict);
        } else {
            FSkipDepth = 1;
        }
        return;
    case TFrame::ItemsArray:
        if (NameIs(AName, "dict"))
            Push(TFrame::ItemDict);
        else
            FSkipDepth = 1;
        return;
    default:
        StartInContainer(AName);
        return;
    }
}

// A child element of a dictionary: a key, the value of a wanted key, or
// something to step over.
void TReader::StartInContainer(const char* AName)
{
    if (FAwaiting != TKey::None)
        return StartValue(AName);
    if (NameIs(AName, "key"))
        BeginCapture(TKey::None);
    else
        FSkipDepth = 1;
}

void TReader::StartValue(const char* AName)
{
    const TKey key = FAwaiting;
    StopAwaiting();
    TValueKind kind = TValueKind::String;
    switch (key) {
    case TKey::Tracks:
    case TKey::TrackEntry:
        kind = TValueKind::Dict;
        break;
    case TKey::Playlists:
    case TKey::PlaylistItems:
        kind = TValueKind::Array;
        break;
    case TKey::TrackID: case TKey::TrackNumber: case TKey::Year: case TKey::Size: case TKey::BitRate:
    case TKey::SampleRate: case TKey::TotalTime: case TKey::PlaylistID: case TKey::ItemTrackID:
        kind = TValueKind::Integer;
        break;
    case TKey::DateAdded:
    case TKey::DateModified:
        kind = TValueKind::Date;
        break;
    default:
        break;
    }
    if (!IsElement(AName, kind)) {
        FSkipDepth = 1;
        return;
    }
    switch (key) {
    case TKey::Tracks:
        // Only the last "Tracks" dictionary counts.
        FPart.TracksSeen = true;
        FPart.Tracks.Reset();
        ++FTracksDicts;
        Push(TFrame::TracksDict);
        if (!FTracksMet) {
            FTracksMet = true;
            if (OnTracks)
                FSplitAt = OnTracks(FFilter.Unfiltered(XML_GetCurrentByteIndex(FParser) + XML_GetCurrentByteCount(FParser)));
        }
        return;
    case TKey::TrackEntry:
        FPart.Tracks.Begin(FTrackKeyID);
        Push(TFrame::TrackDict);
        return;
    case TKey::Playlists:
        // Only the last "Playlists" array counts.
        FPart.PlaylistsSeen = true;
        FPart.Playlists.clear();
        Push(TFrame::PlaylistsArray);
        return;
    case TKey::PlaylistItems:
        // Only the last item array of a playlist counts.
        FPlaylist.Items.clear();
        FPlaylist.ItemPersistentIDs.clear();
        Push(TFrame::ItemsArray);
        return;
    default:
        BeginCapture(key);
        return;
    }
}

void TReader::End()
{
    if (FStopped)
        return;
    if (FSkipDepth > 0) {
        --FSkipDepth;
        return;
    }
    if (FCapturing) {
        EndTextRun(false);
        if (FCaptureNest > 0) {
            --FCaptureNest;
            return;
        }
        FinishCapture();
        return;
    }
    Pop();
}

void TReader::Pop()
{
    // A wanted key that was the last child has no value.
    StopAwaiting();
    const TFrame frame = FStack.back();
    FStack.pop_back();
    switch (frame) {
    case TFrame::TrackDict:
        FPart.Tracks.End();
        break;
    case TFrame::PlaylistDict:
        // Complete, so it counts.
        FPart.Playlists.push_back(std::move(FPlaylist));
        FPlaylist = TRawPlaylist();
        break;
    default:
        break;
    }
}

// A comment, processing instruction, CDATA section or non-whitespace text:
// a child node that is no element.
void TReader::OtherNode()
{
    if (FStopped || FSkipDepth > 0 || FCapturing)
        return;
    if (FStack.back() == TFrame::PList && !FFirstChildSeen) {
        FFirstChildSeen = true;
        XML_SetCharacterDataHandler(FParser, nullptr);
        Stop(TFailure::NoDictElement);
        return;
    }
    // Taken as the value of a wanted key, and of the wrong kind.
    StopAwaiting();
}

void TReader::Await(TKey AKey)
{
    FAwaiting = AKey;
    XML_SetCharacterDataHandler(FParser, OnAwait);
}

void TReader::StopAwaiting()
{
    if (FAwaiting == TKey::None)
        return;
    FAwaiting = TKey::None;
    XML_SetCharacterDataHandler(FParser, nullptr);
}

void TReader::BeginCapture(TKey AKey)
{
    FCapturing = true;
    FCaptureNest = 0;
    FCaptureKey = AKey;
    FText.clear();
    FRunStart = 0;
    XML_SetCharacterDataHandler(FParser, OnCollect);
}

// A text node ends at any markup; one of whitespace only is no node and adds nothing.
void TReader::EndTextRun(bool AKeep)
{
    if (!AKeep && FRunStart < FText.size() && IsXmlSpaceOnly(std::string_view(FText).substr(FRunStart)))
        FText.resize(FRunStart);
    FRunStart = FText.size();
}

void TReader::FinishCapture()
{
    FCapturing = false;
    XML_SetCharacterDataHandler(FParser, nullptr);
    if (FCaptureKey == TKey::None)
        FinishKey(FText);
    else
        ApplyValue(FCaptureKey, FText);
}

void TReader::FinishKey(std::string_view AText)
{
    const TKeyDef* def = nullptr;
    switch (FStack.back()) {
    case TFrame::RootDict:
        def = FindKey(kRootKeys, AText);
        break;
    case TFrame::TracksDict:
        FTrackKeyID = IntegerOf(TrimBytes(AText));
        Await(TKey::TrackEntry);
        return;
    case TFrame::TrackDict:
        def = FindKey(kTrackKeys, AText);
        break;
    case TFrame::PlaylistDict:
        def = FindKey(kPlaylistKeys, AText);
        break;
    case TFrame::ItemDict:
        def = FindKey(kItemKeys, AText);
        break;
    default:
        break;
    }
    if (def)
        Await(def->Key);
}

void TReader::ApplyValue(TKey AKey, std::string_view AText)
{
    switch (AKey) {
    case TKey::ApplicationVersion:
    case TKey::MusicFolder:
    case TKey::LibraryPersistentID:
        FPart.TopLevel.push_back({AKey, TrimmedText(AText)});
        break;
    case TKey::PlaylistID: FPlaylist.ID = IntegerOf(TrimBytes(AText)); break;
    case TKey::PlaylistPersistentID: FPlaylist.PersistentID = TrimmedText(AText); break;
    case TKey::PlaylistName: FPlaylist.Name = TrimmedText(AText); break;
    case TKey::ItemTrackID: FPlaylist.Items.push_back({IntegerOf(TrimBytes(AText)), -1}); break;
    case TKey::ItemTrackPersistentID:
        FPlaylist.Items.push_back({0, std::int32_t(FPlaylist.ItemPersistentIDs.size())});
        FPlaylist.ItemPersistentIDs.append(TrimmedText(AText));
        break;
    default:
        FPart.Tracks.Apply(AKey, AText);
        break;
    }
}

// ---------------------------------------------------------------- the split

// A track entry of the "Tracks" dictionary at or after AFrom, as iTunes writes
// them: <key>digits</key>, whitespace, <dict>. Only a guess: the head checks it.
std::int64_t FindTrackEntry(QFile& AFile, std::int64_t AFrom)
{
    static constexpr std::int64_t kWindow = 256 * 1024;
    static constexpr int kWindows = 16;
    static const QByteArray key = "<key>";
    for (int w = 0; w < kWindows; ++w) {
        const std::int64_t start = AFrom + w * (kWindow - 64);
        if (!AFile.seek(start))
            return -1;
        const QByteArray window = AFile.read(kWindow);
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

// ---------------------------------------------------------------- the result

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
            if (item.PersistentIDIndex < 0) {
                if (!byIDBuilt) {
                    byID.reserve(tracks.size());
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
                        if (!byPersistentID.contains(key))
                            byPersistentID.insert(key, t.get());
                    }
                    byPersistentIDBuilt = true;
                }
                track = byPersistentID.value(UpperAscii(raw.ItemPersistentIDs[item.PersistentIDIndex]), nullptr);
            }
            if (track && !track->PersistentID().isEmpty())
                ids.append(track->PersistentID());
        }
        if (!ids.isEmpty())
            ALibrary.AddPlaylist(std::move(playlist));
    }
}

// Applies what was read to the library, in the order of the walk over the
// whole document: top-level values, then tracks, then playlists.
bool Finish(TDOC_iTunesLibrary& ALibrary, const TReader& AFirst, TPart& APart, QString& AErrorMsg)
{
    switch (AFirst.Failure()) {
    case TFailure::Cancelled:
        AErrorMsg = QStringLiteral("Reading was cancelled");
        return false;
    case TFailure::NoPListRoot:
        AErrorMsg = kNoPListRoot;
        return false;
    case TFailure::NoDictElement:
        AErrorMsg = kNoDictElement;
        return false;
    case TFailure::Unreadable:
    case TFailure::Malformed:
    case TFailure::None:
        break;
    }
    if (!AFirst.RootSeen()) {
        AErrorMsg = kNoPListRoot;
        return false;
    }
    if (!AFirst.FirstChildSeen()) {
        AErrorMsg = kNoDictElement;
        return false;
    }
    for (const TTopLevelValue& v : APart.TopLevel) {
        switch (v.Key) {
        case TKey::ApplicationVersion: ALibrary.SetApplicationVersion(v.Value); break;
        case TKey::MusicFolder: ALibrary.SetOriginalMusicFolder(v.Value); break;
        case TKey::LibraryPersistentID: ALibrary.SetPersistentID(v.Value); break;
        default: break;
        }
    }
    if (!APart.TracksSeen) {
        AErrorMsg = kNoTracks;
        return false;
    }
    // The music folder is final only now, whatever the order of keys in the file.
    const QString& musicFolder = ALibrary.HostMusicLocation();
    auto& tracks = APart.Tracks.Tracks();
    for (auto& track : tracks) {
        track->SetRelativeLocation(TDOC_iTunesLibrary_Track::HostLocation_to_RelativeLocation(track->HostLocation(), musicFolder));
        ALibrary.AddTrack(std::move(track));
    }
    tracks.clear();
    if (APart.Tracks.EndedByBadDate())
        throw TInvalidDateTimeError(QStringLiteral("Invalid date in iTunes Music Library XML: \"%1\"")
                                        .arg(QString::fromUtf8(APart.Tracks.BadDate()))
                                        .toStdString());
    if (APart.PlaylistsSeen)
        ResolvePlaylists(ALibrary, APart.Playlists);
    return true;
}

// A document that breaks off is not read at all: the servers keep the library
// they have, and the monitor reads the file again at its next check.
QString BreakMessage(const QString& AFailedToRead, const TBreak& ABreak)
{
    return AFailedToRead
        + QStringLiteral(": line %1, column %2: %3").arg(ABreak.Line).arg(ABreak.Column + 1).arg(ABreak.Reason);
}

// A break that the tail found, placed in the whole file: the tail read the
// lines up to the split's line again as the prefix.
TBreak TailBreak(const TReader& AHead, const TReader& ATail)
{
    TBreak result = ATail.Break();
    const auto [splitLine, splitColumn] = AHead.SplitAt();
    const auto [resumedLine, resumedColumn] = ATail.ResumedAt();
    if (result.Line == resumedLine)
        result.Column += splitColumn - resumedColumn;
    result.Line += splitLine - resumedLine;
    return result;
}

// The tail's findings continue the head's.
void Join(TPart& AHead, TPart&& ATail)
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

enum class TOpened : std::uint8_t { Yes, NotFound, NotRegular, Failed };

// Opens the file for reading without ever waiting: open() on a named pipe
// would block until some writer came. Only a regular file is read.
TOpened OpenRegularFile(QFile& AFile)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(AFile.fileName()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? TOpened::NotFound : TOpened::Failed;
    struct stat info{};
    const bool statted = ::fstat(fd, &info) == 0;
    TOpened result = TOpened::Yes;
    if (!statted)
        result = TOpened::Failed;
    else if (S_ISDIR(info.st_mode))
        result = TOpened::NotFound;
    else if (!S_ISREG(info.st_mode))
        result = TOpened::NotRegular;
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        result = TOpened::Failed;
    if (result != TOpened::Yes) {
        ::close(fd);
        return result;
    }
    return AFile.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle) ? TOpened::Yes
                                                                                                    : TOpened::Failed;
#else
    const QFileInfo info(AFile.fileName());
    if (info.isDir())
        return TOpened::NotFound;
    if (!info.isFile())
        return TOpened::NotRegular;
    return AFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? TOpened::Yes : TOpened::Failed;
#endif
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
    case TOpened::Yes:
        break;
    case TOpened::NotFound:
        // A folder of that name is no library file either.
        AErrorMsg = QStringLiteral("iTunes Music Library XML not found at (") + AFQFilename + u')';
        return false;
    case TOpened::NotRegular:
        AErrorMsg = failedToRead + QStringLiteral(": not a regular file");
        return false;
    case TOpened::Failed:
        AErrorMsg = failedToRead;
        return false;
    }
    const std::int64_t size = file.size();

    std::atomic<bool> cancelTail = false;
    TReader head(AOptions.Cancelled);
    TReader tail([&] { return cancelTail.load() || (AOptions.Cancelled && AOptions.Cancelled()); });
    QFile tailFile(AFQFilename);
    std::unique_ptr<std::thread> tailThread;
    std::exception_ptr tailError;
    // The state the tail starts its own part from; nothing when it never got there.
    std::promise<std::optional<TReader::TJoinState>> tailStart;
    std::future<std::optional<TReader::TJoinState>> tailStarted = tailStart.get_future();

    // A large library is read in two halves at once, one per core. The tail
    // runs on a plain joined thread: no event loop is needed, and the race
    // checker can follow its join.
    head.OnTracks = [&](std::int64_t APrefixEnd) -> std::int64_t {
        // The tail parses the prefix again; with the usual few keys before the
        // tracks that costs nothing.
        if (size < AOptions.SplitFrom)
            return -1;
        if (OpenRegularFile(tailFile) != TOpened::Yes)
            return -1;
        const std::int64_t at = AOptions.SplitAt >= 0
            ? AOptions.SplitAt
            : FindTrackEntry(tailFile, APrefixEnd + std::int64_t(double(size - APrefixEnd) * AOptions.SplitFraction));
        if (at <= APrefixEnd)
            return -1;
        if (AOptions.Stats)
            AOptions.Stats->SplitTried = true;
        tailThread.reset(new std::thread([&, APrefixEnd, at] {
            bool started = false;
            tail.OnResume = [&](const TReader::TJoinState& AState) {
                started = true;
                tailStart.set_value(AState);
            };
            try {
                tail.ParseTail(tailFile, APrefixEnd, at, AOptions.ChunkSize);
            } catch (...) {
                tailError = std::current_exception();
            }
            if (!started)
                tailStart.set_value(std::nullopt); // the head may be waiting for it
        }));
        return at;
    };
    head.OnSplitFailed = [&] { cancelTail = true; };
    head.AtSplit = [&](const TReader::TJoinState& AHere) {
        const std::optional<TReader::TJoinState> start = tailStarted.get();
        return start && *start == AHere;
    };
    const auto joinTail = [&] {
        if (!tailThread)
            return;
        if (!head.ReachedSplit())
            cancelTail = true;
        tailThread->join();
        tailThread.reset();
    };
    // Whatever ends the head's parse, the tail's thread is joined before the tail goes.
    const auto guard = qScopeGuard(joinTail);
    head.ParseFile(file, AOptions);
    joinTail();

    TPart& part = head.Part();
    if (head.ReachedSplit()) {
        if (AOptions.Stats)
            AOptions.Stats->SplitUsed = true;
        if (tailError)
            std::rethrow_exception(tailError);
        if (tail.Failure() == TFailure::Unreadable) {
            AErrorMsg = failedToRead;
            return false;
        }
        if (tail.Failure() == TFailure::Cancelled) {
            AErrorMsg = QStringLiteral("Reading was cancelled");
            return false;
        }
        if (!tail.ResumedCleanly()) {
            // The halves do not provably meet: read the file again on one thread.
            TOptions whole = AOptions;
            whole.SplitFrom = std::numeric_limits<std::int64_t>::max();
            if (AOptions.Stats)
                AOptions.Stats->SplitUsed = false;
            return Read(AFQFilename, ALibrary, AErrorMsg, whole);
        }
        if (tail.Failure() == TFailure::Malformed) {
            AErrorMsg = BreakMessage(failedToRead, TailBreak(head, tail));
            return false;
        }
        Join(part, std::move(tail.Part()));
    }
    if (head.Failure() == TFailure::Unreadable) {
        AErrorMsg = failedToRead;
        return false;
    }
    if (head.Failure() == TFailure::Malformed) {
        AErrorMsg = BreakMessage(failedToRead, head.Break());
        return false;
    }
    return Finish(*ALibrary, head, part, AErrorMsg);
}

std::optional<TDateTime> PListDate_to_DateTime(std::string_view AText)
{
    std::string_view rest = AText;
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
