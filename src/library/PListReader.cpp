#include "library/PListReader.h"

#include "library/Data_iTunesLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QScopeGuard>
#include <QThread>
#include <QWaitCondition>
#include <QStringDecoder>

#include <expat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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
    std::int32_t PersistentIDIndex = -1; // into TRawPlaylist::PersistentIDs when named that way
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

// ---------------------------------------------------------------- track building

// What the parse hands to the track builder, in document order.
enum class TEvent : std::uint8_t { TracksReset, TrackBegin, Value, TrackEnd };

// Blocks of events from the parsing thread to the building thread. Bounded,
// so memory stays small whichever side is faster.
class TEventPipe
{
public:
    static constexpr std::size_t kBlockSize = 256 * 1024;
    static constexpr std::size_t kMaxQueued = 8;

    void Push(std::string&& ABlock)
    {
        QMutexLocker lock(&FMutex);
        while (FQueue.size() >= kMaxQueued)
            FNotFull.wait(&FMutex);
        FQueue.push_back(std::move(ABlock));
        FNotEmpty.wakeOne();
    }

    // False once the pipe is closed and drained.
    bool Pop(std::string& ABlock)
    {
        QMutexLocker lock(&FMutex);
        while (FQueue.empty() && !FClosed)
            FNotEmpty.wait(&FMutex);
        if (FQueue.empty())
            return false;
        ABlock = std::move(FQueue.front());
        FQueue.pop_front();
        FNotFull.wakeOne();
        return true;
    }

    void Close()
    {
        QMutexLocker lock(&FMutex);
        FClosed = true;
        FNotEmpty.wakeAll();
    }

    // Buffers go round instead of being allocated per block.
    std::string TakeSpare()
    {
        QMutexLocker lock(&FMutex);
        std::string block;
        if (!FSpare.empty()) {
            block = std::move(FSpare.back());
            FSpare.pop_back();
        }
        block.clear();
        block.reserve(kBlockSize + 4096);
        return block;
    }

    void GiveSpare(std::string&& ABlock)
    {
        QMutexLocker lock(&FMutex);
        if (FSpare.size() < kMaxQueued)
            FSpare.push_back(std::move(ABlock));
    }

private:
    QMutex FMutex;
    QWaitCondition FNotEmpty;
    QWaitCondition FNotFull;
    std::deque<std::string> FQueue;
    std::vector<std::string> FSpare;
    bool FClosed = false;
};

// Turns the track events into track objects, on its own thread: the text
// conversions and allocations run beside the XML scanning.
class TTrackBuilder
{
public:
    explicit TTrackBuilder(TEventPipe& APipe) : FPipe(APipe) {}

    void Run()
    {
        std::string block;
        while (FPipe.Pop(block)) {
            if (!FError) {
                try {
                    Process(block);
                } catch (...) {
                    // Keep draining so the parsing side never blocks.
                    FError = std::current_exception();
                }
            }
            FPipe.GiveSpare(std::move(block));
        }
    }

    std::exception_ptr Error() const { return FError; }
    std::vector<std::unique_ptr<TDOC_iTunesLibrary_Track>>& Tracks() { return FTracks; }
    bool EndedByBadDate() const { return FEndedByBadDate; }
    const std::string& BadDate() const { return FBadDate; }

private:
    void Process(std::string_view ABlock)
    {
        const char* p = ABlock.data();
        const char* end = p + ABlock.size();
        while (p < end) {
            const auto event = TEvent(*p++);
            switch (event) {
            case TEvent::TracksReset:
                FTracks.clear();
                FTrack.reset();
                FEndedByBadDate = false;
                FBadDate.clear();
                break;
            case TEvent::TrackBegin:
                std::memcpy(&FTrackKeyID, p, sizeof FTrackKeyID);
                p += sizeof FTrackKeyID;
                if (!FEndedByBadDate)
                    FTrack = std::make_unique<TDOC_iTunesLibrary_Track>();
                FTrackBadDate = false;
                break;
            case TEvent::Value: {
                const auto key = TKey(*p++);
                std::uint32_t length = 0;
                std::memcpy(&length, p, sizeof length);
                p += sizeof length;
                if (FTrack)
                    Apply(key, std::string_view(p, length));
                p += length;
                break;
            }
            case TEvent::TrackEnd:
                Commit();
                break;
            }
        }
    }

    void Apply(TKey AKey, std::string_view AText)
    {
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

    void Commit()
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

    TEventPipe& FPipe;
    std::exception_ptr FError;
    std::vector<std::unique_ptr<TDOC_iTunesLibrary_Track>> FTracks;
    std::unique_ptr<TDOC_iTunesLibrary_Track> FTrack;
    std::int32_t FTrackKeyID = 0;
    bool FTrackBadDate = false;
    bool FEndedByBadDate = false;
    std::string FBadDate;
};

// ---------------------------------------------------------------- parsing

enum class TFailure : std::uint8_t { None, NoPListRoot, NoDictElement, Cancelled };

class TReader
{
public:
    explicit TReader(TDOC_iTunesLibrary& ALibrary) : FLibrary(ALibrary) {}
    ~TReader()
    {
        if (FParser)
            XML_ParserFree(FParser);
    }

    bool Run(const QString& AFQFilename, QString& AErrorMsg, const TOptions& AOptions);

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

    void Start(const char* AName);
    void End();
    void OtherNode();
    void StartInContainer(const char* AName);
    void StartValue(const char* AName);
    void Push(TFrame AFrame);
    void Pop();

    void BeginCapture(TKey AKey);
    void EndTextRun(bool AKeep);
    void FinishCapture();
    void FinishKey(std::string_view AText);
    void ApplyValue(TKey AKey, std::string_view AText);
    void Await(TKey AKey);
    void StopAwaiting();
    void Fail(TFailure AFailure);

    void Emit(TEvent AEvent);
    void EmitTrackBegin(std::int32_t AKeyID);
    void EmitValue(TKey AKey, std::string_view AText);
    void Flush();
    void CommitPlaylist();
    bool Parse(QFile& AFile, const TOptions& AOptions);
    bool Finish(QString& AErrorMsg);
    void ResolvePlaylists();

    TDOC_iTunesLibrary& FLibrary;
    XML_Parser FParser = nullptr;
    TFailure FFailure = TFailure::None;

    std::vector<TFrame> FStack{TFrame::Document};
    int FSkipDepth = 0;          // > 0 inside an element that is skipped as a whole
    bool FRootSeen = false;
    bool FFirstChildSeen = false; // of the "plist" element
    TKey FAwaiting = TKey::None;  // a wanted key whose value is the next child node

    // Text of a key or of a wanted value: all character data below it, minus
    // whitespace-only text nodes.
    bool FCapturing = false;
    int FCaptureNest = 0;
    TKey FCaptureKey = TKey::None; // None while capturing a key
    std::string FText;
    std::size_t FRunStart = 0;

    // The last "Tracks" dictionary, built on the second thread.
    bool FTracksSeen = false;
    TEventPipe FPipe;
    TTrackBuilder FBuilder{FPipe};
    std::string FBlock;
    std::int32_t FTrackKeyID = 0;

    // The last "Playlists" array.
    bool FPlaylistsSeen = false;
    std::vector<TRawPlaylist> FPlaylists;
    TRawPlaylist FPlaylist;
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
    if (self->FCapturing && self->FSkipDepth == 0)
        self->EndTextRun(false);
    else
        self->OtherNode();
}

void XMLCALL TReader::OnEndCdata(void* AUser)
{
    TReader* self = Self(AUser);
    if (self->FCapturing && self->FSkipDepth == 0)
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

void TReader::Fail(TFailure AFailure)
{
    FFailure = AFailure;
    XML_StopParser(FParser, XML_FALSE);
}

void TReader::Start(const char* AName)
{
    if (FFailure != TFailure::None)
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
            return Fail(TFailure::NoPListRoot);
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
            return Fail(TFailure::NoDictElement);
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
        FTracksSeen = true;
        Emit(TEvent::TracksReset);
        Push(TFrame::TracksDict);
        return;
    case TKey::TrackEntry:
        EmitTrackBegin(FTrackKeyID);
        Push(TFrame::TrackDict);
        return;
    case TKey::Playlists:
        FPlaylistsSeen = true;
        FPlaylists.clear();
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
    if (FFailure != TFailure::None)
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

void TReader::Push(TFrame AFrame)
{
    FStack.push_back(AFrame);
}

void TReader::Pop()
{
    // A wanted key that was the last child has no value.
    StopAwaiting();
    const TFrame frame = FStack.back();
    FStack.pop_back();
    switch (frame) {
    case TFrame::TrackDict:
        Emit(TEvent::TrackEnd);
        break;
    case TFrame::PlaylistDict:
        CommitPlaylist();
        break;
    default:
        break;
    }
}

// A comment, processing instruction, CDATA section or non-whitespace text:
// a child node that is no element.
void TReader::OtherNode()
{
    if (FFailure != TFailure::None || FSkipDepth > 0 || FCapturing)
        return;
    if (FStack.back() == TFrame::PList && !FFirstChildSeen) {
        FFirstChildSeen = true;
        XML_SetCharacterDataHandler(FParser, nullptr);
        Fail(TFailure::NoDictElement);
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
    case TKey::ApplicationVersion: FLibrary.SetApplicationVersion(TrimmedText(AText)); break;
    case TKey::MusicFolder: FLibrary.SetOriginalMusicFolder(TrimmedText(AText)); break;
    case TKey::LibraryPersistentID: FLibrary.SetPersistentID(TrimmedText(AText)); break;
    case TKey::PlaylistID: FPlaylist.ID = IntegerOf(TrimBytes(AText)); break;
    case TKey::PlaylistPersistentID: FPlaylist.PersistentID = TrimmedText(AText); break;
    case TKey::PlaylistName: FPlaylist.Name = TrimmedText(AText); break;
    case TKey::ItemTrackID: FPlaylist.Items.push_back({IntegerOf(TrimBytes(AText)), -1}); break;
    case TKey::ItemTrackPersistentID:
        FPlaylist.Items.push_back({0, std::int32_t(FPlaylist.ItemPersistentIDs.size())});
        FPlaylist.ItemPersistentIDs.append(TrimmedText(AText));
        break;
    default:
        EmitValue(AKey, AText);
        break;
    }
}

void TReader::Emit(TEvent AEvent)
{
    FBlock.push_back(char(AEvent));
    if (FBlock.size() >= TEventPipe::kBlockSize)
        Flush();
}

void TReader::EmitTrackBegin(std::int32_t AKeyID)
{
    FBlock.push_back(char(TEvent::TrackBegin));
    FBlock.append(reinterpret_cast<const char*>(&AKeyID), sizeof AKeyID);
}

void TReader::EmitValue(TKey AKey, std::string_view AText)
{
    const auto length = std::uint32_t(AText.size());
    FBlock.push_back(char(TEvent::Value));
    FBlock.push_back(char(AKey));
    FBlock.append(reinterpret_cast<const char*>(&length), sizeof length);
    FBlock.append(AText);
    if (FBlock.size() >= TEventPipe::kBlockSize)
        Flush();
}

void TReader::Flush()
{
    if (FBlock.empty())
        return;
    FPipe.Push(std::move(FBlock));
    FBlock = FPipe.TakeSpare();
}

void TReader::CommitPlaylist()
{
    FPlaylists.push_back(std::move(FPlaylist));
    FPlaylist = TRawPlaylist();
}

bool TReader::Run(const QString& AFQFilename, QString& AErrorMsg, const TOptions& AOptions)
{
    QFile file(AFQFilename);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        AErrorMsg = QStringLiteral("Failed to read ") + AFQFilename;
        return false;
    }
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

    FBlock = FPipe.TakeSpare();
    std::unique_ptr<QThread> builder(QThread::create([this] { FBuilder.Run(); }));
    builder->start();
    bool readable = true;
    {
        // The builder must be done with the pipe before either goes, whatever ends the parse.
        const auto join = qScopeGuard([&] {
            Flush();
            FPipe.Close();
            builder->wait();
        });
        readable = Parse(file, AOptions);
    }
    if (!readable) {
        AErrorMsg = QStringLiteral("Failed to read ") + AFQFilename;
        return false;
    }
    if (FBuilder.Error())
        std::rethrow_exception(FBuilder.Error());
    return Finish(AErrorMsg);
}

bool TReader::Parse(QFile& AFile, const TOptions& AOptions)
{
    const int chunk = int(std::clamp<std::int64_t>(AOptions.ChunkSize, 1, 1 << 30));
    for (;;) {
        if (AOptions.Cancelled && AOptions.Cancelled()) {
            FFailure = TFailure::Cancelled;
            return true;
        }
        void* buffer = XML_GetBuffer(FParser, chunk);
        if (!buffer)
            return true; // the parser has stopped or ran out of memory: keep what it gave
        const qint64 n = AFile.read(static_cast<char*>(buffer), chunk);
        if (n < 0)
            return false;
        const bool last = n == 0;
        // A document that stops being well-formed ends the read; what came
        // before the error is used as it was.
        if (XML_ParseBuffer(FParser, int(n), last) != XML_STATUS_OK || last)
            return true;
    }
}

bool TReader::Finish(QString& AErrorMsg)
{
    switch (FFailure) {
    case TFailure::Cancelled:
        AErrorMsg = QStringLiteral("Reading was cancelled");
        return false;
    case TFailure::NoPListRoot:
        AErrorMsg = kNoPListRoot;
        return false;
    case TFailure::NoDictElement:
        AErrorMsg = kNoDictElement;
        return false;
    case TFailure::None:
        break;
    }
    if (!FRootSeen) {
        AErrorMsg = kNoPListRoot;
        return false;
    }
    if (!FFirstChildSeen) {
        AErrorMsg = kNoDictElement;
        return false;
    }
    if (!FTracksSeen) {
        AErrorMsg = kNoTracks;
        return false;
    }
    // The music folder is final only now, whatever the order of keys in the file.
    const QString& musicFolder = FLibrary.HostMusicLocation();
    auto& tracks = FBuilder.Tracks();
    for (auto& track : tracks) {
        track->SetRelativeLocation(TDOC_iTunesLibrary_Track::HostLocation_to_RelativeLocation(track->HostLocation(), musicFolder));
        FLibrary.AddTrack(std::move(track));
    }
    tracks.clear();
    if (FBuilder.EndedByBadDate())
        throw TInvalidDateTimeError(QStringLiteral("Invalid date in iTunes Music Library XML: \"%1\"")
                                        .arg(QString::fromUtf8(FBuilder.BadDate()))
                                        .toStdString());
    if (FPlaylistsSeen)
        ResolvePlaylists();
    return true;
}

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
void TReader::ResolvePlaylists()
{
    const auto& tracks = FLibrary.Tracks();
    std::unordered_map<std::int32_t, const TDOC_iTunesLibrary_Track*> byID;
    QHash<QString, const TDOC_iTunesLibrary_Track*> byPersistentID;
    bool byIDBuilt = false;
    bool byPersistentIDBuilt = false;

    for (TRawPlaylist& raw : FPlaylists) {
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
            FLibrary.AddPlaylist(std::move(playlist));
    }
    FPlaylists.clear();
}

} // namespace

bool Read(const QString& AFQFilename, TDOC_iTunesLibrary* ALibrary, QString& AErrorMsg, const TOptions& AOptions)
{
    AErrorMsg.clear();
    if (!ALibrary) {
        AErrorMsg = QStringLiteral("iTunesLibrary must be assigned before call.");
        return false;
    }
    if (!QFileInfo::exists(AFQFilename)) {
        AErrorMsg = QStringLiteral("iTunes Music Library XML not found at (") + AFQFilename + u')';
        return false;
    }
    TReader reader(*ALibrary);
    return reader.Run(AFQFilename, AErrorMsg, AOptions);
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
