#include "library/PListReader_Stream.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <new>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace PListReader {

namespace {

TReader* Self(void* AUser)
{
    return static_cast<TReader*>(AUser);
}

} // namespace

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
bool TReader::Feed(QIODevice& AFile, std::int64_t ALength, std::int64_t AChunkSize, bool ALast)
{
    // Expat guesses the encoding from the first bytes it is given and keeps
    // its guess: fewer than these could make it guess otherwise than a read
    // in one piece, so the first piece holds them whatever the chunk size.
    static constexpr int kEncodingGuessBytes = 4;
    const int chunk = int(std::clamp<std::int64_t>(AChunkSize, 1, 1 << 30));
    for (;;) {
        if (Cancelled()) {
            Stop(TFailure::Cancelled);
            return false;
        }
        const int piece = FParsed == 0 ? std::max(chunk, kEncodingGuessBytes) : chunk;
        const int want = ALength < 0 ? piece : int(std::min<std::int64_t>(piece, ALength));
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

namespace {

// The first bytes of the file decide its encoding for the filter.
QByteArray FirstBytes(QIODevice& AFile)
{
    const qint64 at = AFile.pos();
    if (!AFile.seek(0))
        return {};
    const QByteArray bytes = AFile.read(4);
    AFile.seek(at);
    return bytes;
}

} // namespace

void TReader::ParseFile(QIODevice& AFile, const TOptions& AOptions)
{
    CreateParser();
    FFilter.Decide(FirstBytes(AFile));
    Feed(AFile, -1, AOptions.ChunkSize, true);
    if (FSplitAt >= 0 && !FReachedSplit && OnSplitFailed)
        OnSplitFailed(); // the file ended before the split
}

void TReader::ParseTail(QIODevice& AFile, std::int64_t APrefixEnd, std::int64_t AAt, std::int64_t AChunkSize)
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
    // Past the end there is nothing to read, from a file or from a buffer
    // (which refuses the seek).
    if (!AFile.seek(std::min<std::int64_t>(AAt, AFile.size()))) {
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
    return {FStack,
            FSkipDepth,
            FCapturing,
            FCapturing ? FCaptureNest : 0,
            FCapturing ? FCaptureKey : TKey::None,
            FAwaiting,
            FAwaiting == TKey::TrackEntry ? FTrackKeyID : 0,
            FTracksDicts,
            FRootSeen,
            FFirstChildSeen};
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
    default: StartInContainer(AName); return;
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
    case TKey::TrackEntry: kind = TValueKind::Dict; break;
    case TKey::Playlists:
    case TKey::PlaylistItems: kind = TValueKind::Array; break;
    case TKey::TrackID:
    case TKey::TrackNumber:
    case TKey::Year:
    case TKey::Size:
    case TKey::BitRate:
    case TKey::SampleRate:
    case TKey::TotalTime:
    case TKey::PlaylistID:
    case TKey::ItemTrackID: kind = TValueKind::Integer; break;
    case TKey::DateAdded:
    case TKey::DateModified: kind = TValueKind::Date; break;
    default: break;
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
    default: BeginCapture(key); return;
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
    case TFrame::TrackDict: FPart.Tracks.End(); break;
    case TFrame::PlaylistDict:
        // Complete, so it counts.
        FPart.Playlists.push_back(std::move(FPlaylist));
        FPlaylist = TRawPlaylist();
        break;
    default: break;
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
    case TFrame::RootDict: def = FindKey(kRootKeys, AText); break;
    case TFrame::TracksDict:
        FTrackKeyID = IntegerOf(TrimBytes(AText));
        Await(TKey::TrackEntry);
        return;
    case TFrame::TrackDict: def = FindKey(kTrackKeys, AText); break;
    case TFrame::PlaylistDict: def = FindKey(kPlaylistKeys, AText); break;
    case TFrame::ItemDict: def = FindKey(kItemKeys, AText); break;
    default: break;
    }
    if (def)
        Await(def->Key);
}

void TReader::ApplyValue(TKey AKey, std::string_view AText)
{
    switch (AKey) {
    case TKey::ApplicationVersion:
    case TKey::MusicFolder:
    case TKey::LibraryPersistentID: FPart.TopLevel.push_back({AKey, TrimmedText(AText)}); break;
    case TKey::PlaylistID: FPlaylist.ID = IntegerOf(TrimBytes(AText)); break;
    case TKey::PlaylistPersistentID: FPlaylist.PersistentID = TrimmedText(AText); break;
    case TKey::PlaylistName: FPlaylist.Name = TrimmedText(AText); break;
    case TKey::ItemTrackID: FPlaylist.Items.push_back({IntegerOf(TrimBytes(AText)), -1}); break;
    case TKey::ItemTrackPersistentID:
        FPlaylist.Items.push_back({0, std::int32_t(FPlaylist.ItemPersistentIDs.size())});
        FPlaylist.ItemPersistentIDs.append(TrimmedText(AText));
        break;
    default: FPart.Tracks.Apply(AKey, AText); break;
    }
}

TOpened OpenRegularFile(QFile& AFile)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(AFile.fileName()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? TOpened::NotFound : TOpened::Failed;
    struct stat info
    {};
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
    return AFile.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle) ? TOpened::Yes : TOpened::Failed;
#else
    const QFileInfo info(AFile.fileName());
    if (info.isDir())
        return TOpened::NotFound;
    if (!info.isFile())
        return TOpened::NotRegular;
    return AFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? TOpened::Yes : TOpened::Failed;
#endif
}

} // namespace PListReader
