#pragma once

#include "library/PListReader.h"
#include "library/PListReader_CharFilter.h"
#include "library/PListReader_Keys.h"
#include "library/PListReader_TrackCollector.h"

#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <expat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The streaming reader: one expat parse over the property list, or over a
// piece of it, gathering what the walk over the whole document tree would take.
namespace PListReader {

// The containers whose children the walk looks at. Everything else is either
// captured as text (keys and wanted values) or skipped as a whole.
enum class TFrame : std::uint8_t {
    Document,
    PList,
    RootDict,
    TracksDict,
    TrackDict,
    PlaylistsArray,
    PlaylistDict,
    ItemsArray,
    ItemDict,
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
    void ParseFile(QIODevice& AFile, const TOptions& AOptions);
    // The tail: [0, APrefixEnd) and then [AAt, end).
    void ParseTail(QIODevice& AFile, std::int64_t APrefixEnd, std::int64_t AAt, std::int64_t AChunkSize);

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
    bool Feed(QIODevice& AFile, std::int64_t ALength, std::int64_t AChunkSize, bool ALast);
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
    int FSkipDepth = 0; // > 0 inside an element that is skipped as a whole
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

enum class TOpened : std::uint8_t { Yes, NotFound, NotRegular, Failed };

// Opens the file for reading without ever waiting: open() on a named pipe
// would block until some writer came. Only a regular file is read.
TOpened OpenRegularFile(QFile& AFile);

} // namespace PListReader
