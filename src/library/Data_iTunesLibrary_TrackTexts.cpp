/*
 * Keeps all text fields of a track in one heap block: a 32-bit total size, then one offset/length
 * span per field, then the UTF-8 bytes. A null block means every field is empty. Each Set encodes
 * the new value and rebuilds the whole block, so a read is a span lookup plus a decode.
 */
#include "library/Data_iTunesLibrary_TrackTexts.h"

#include <QStringEncoder>
#include <QVarLengthArray>

#include <array>
#include <cstring>

namespace {

bool EndsWith(std::string_view AText, std::string_view ATail)
{
    return AText.size() >= ATail.size() && AText.substr(AText.size() - ATail.size()) == ATail;
}

} // namespace

TiTunesLibrary_TrackTexts::TiTunesLibrary_TrackTexts(const TiTunesLibrary_TrackTexts& AOther)
{
    *this = AOther;
}

TiTunesLibrary_TrackTexts& TiTunesLibrary_TrackTexts::operator=(const TiTunesLibrary_TrackTexts& AOther)
{
    // Self-assignment returns early. Otherwise the block is copied byte for byte, and the spans
    // stay valid because offsets count from the block's start.
    if (this == &AOther)
        return *this;
    if (!AOther.FBlock) {
        FBlock.reset();
        return *this;
    }
    const std::size_t size = AOther.BlockSize();
    auto block = std::make_unique_for_overwrite<char[]>(size);
    std::memcpy(block.get(), AOther.FBlock.get(), size);
    FBlock = std::move(block);
    return *this;
}

std::size_t TiTunesLibrary_TrackTexts::BlockSize() const
{
    if (!FBlock)
        return 0;
    std::uint32_t size = 0;
    // memcpy reads the size without needing the char block to be aligned for a 32-bit integer.
    std::memcpy(&size, FBlock.get(), sizeof size);
    return size;
}

std::string_view TiTunesLibrary_TrackTexts::Utf8(TField AField) const
{
    if (!FBlock)
        return {};
    TSpan span;
    std::memcpy(&span, FBlock.get() + sizeof(std::uint32_t) + std::size_t(AField) * sizeof(TSpan), sizeof span);
    return {FBlock.get() + span.Offset, span.Length};
}

QString TiTunesLibrary_TrackTexts::Text(TField AField) const
{
    const std::string_view text = Utf8(AField);
    // An empty field returns a null QString without decoding anything.
    if (text.empty())
        return {};
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void TiTunesLibrary_TrackTexts::Set(TField AField, QStringView AValue)
{
    // Stateless: a lone surrogate at the end becomes a replacement character,
    // as in QString::toUtf8, instead of waiting for a next chunk.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    QVarLengthArray<char, 512> utf8(encoder.requiredSpace(AValue.size()));
    const char* end = encoder.appendToBuffer(utf8.data(), AValue);
    Rebuild(AField, std::string_view(utf8.data(), std::size_t(end - utf8.data())));
}

void TiTunesLibrary_TrackTexts::Rebuild(TField AField, std::string_view AValue)
{
    std::array<std::string_view, kFields> views;
    for (std::size_t i = 0; i < kFields; ++i)
        views[i] = i == std::size_t(AField) ? AValue : Utf8(TField(i));

    std::array<TSpan, kFields> spans{};
    std::array<bool, kFields> own{};
    std::size_t size = kHeader;
    for (std::size_t i = 0; i < kFields; ++i) {
        if (views[i].empty())
            continue;
        own[i] = true;
        // Host and relative locations are usually tails of the locations before them.
        if (i == std::size_t(TField::HostLocation) || i == std::size_t(TField::RelativeLocation)) {
            for (std::size_t j = 0; j < i; ++j) {
                if (!views[j].empty() && EndsWith(views[j], views[i])) {
                    // Shares an earlier field's tail. For example, a 20-byte field at offset 100
                    // that ends in a 12-byte location gives span {108, 12}, and no bytes are
                    // stored for it.
                    spans[i] = {std::uint32_t(spans[j].Offset + views[j].size() - views[i].size()), std::uint32_t(views[i].size())};
                    own[i] = false;
                    break;
                }
            }
        }
        if (own[i]) {
            spans[i] = {std::uint32_t(size), std::uint32_t(views[i].size())};
            size += views[i].size();
        }
    }
    // With every field empty, the block is dropped and all reads return empty.
    if (size == kHeader) {
        FBlock.reset();
        return;
    }

    auto block = std::make_unique_for_overwrite<char[]>(size);
    const std::uint32_t size32 = std::uint32_t(size);
    std::memcpy(block.get(), &size32, sizeof size32);
    // Spans of empty fields stay zero, which Utf8 reads as empty views.
    std::memcpy(block.get() + sizeof size32, spans.data(), sizeof spans);
    for (std::size_t i = 0; i < kFields; ++i)
        if (own[i])
            std::memcpy(block.get() + spans[i].Offset, views[i].data(), views[i].size());
    FBlock = std::move(block);
}
