/*
 * Drops bytes that XML forbids before expat sees them: raw C0 controls other than tab, line feed
 * and carriage return, and character references to codes that are no XML character. FindSuspect
 * skips quickly to the next candidate byte, ClassifyReference judges each "&", and Filter compacts
 * the piece in place. Filter records every drop so that Unfiltered can map expat's offsets back to
 * the stream. A reference cut off by the end of a piece is held over for the next piece, unless
 * the piece is the last.
 */
#include "library/PListReader_CharFilter.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace PListReader {

namespace {

bool IsForbiddenControl(unsigned char AChar)
{
    return AChar < 0x20 && AChar != '\t' && AChar != '\n' && AChar != '\r';
}

// The surrogates D800 to DFFF, and FFFE and FFFF, fall outside these ranges, so a reference to any
// of them is treated as forbidden.
bool IsXmlChar(std::uint32_t ACode)
{
    return ACode == 0x9 || ACode == 0xA || ACode == 0xD || (ACode >= 0x20 && ACode <= 0xD7FF) || (ACode >= 0xE000 && ACode <= 0xFFFD)
        || (ACode >= 0x10000 && ACode <= 0x10FFFF);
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
        // min(v, 0x1F) equals v exactly when the unsigned byte is at most 0x1F, so UTF-8 bytes
        // from 0x80 up never match.
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, highestControl), v);
        const __m128i allowed
            = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lineFeed)), _mm_cmpeq_epi8(v, carriageReturn));
        const __m128i hit = _mm_or_si128(_mm_andnot_si128(allowed, control), _mm_cmpeq_epi8(v, ampersand));
        // Bit k of the mask stands for byte k, and ctz finds the lowest set bit; a mask of 0b1000
        // gives i + 3.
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
    // An "&" as the last byte may begin a reference that the next piece completes.
    if (i == ALength)
        return TReference::Unfinished;
    // Named references such as "&amp;" are left for expat to judge.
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
        // The cap keeps a long run of digits from wrapping around into a valid code; 0x110000
        // itself is no XML character.
        code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + std::uint32_t(digit), 0x110000);
    }
    // Reaching the end of the piece under the limit means more digits may follow in the next
    // piece; for example, "&#x1" at the end is Unfinished.
    if (i == ALength)
        return ALength < kLongestReference ? TReference::Unfinished : TReference::Keep;
    // "&#1;" gives code 1, which is no XML character, so ALength becomes 4 and all four bytes go.
    // "&#65;" and "&#;" are kept.
    if (AData[i] != ';' || i == digits || IsXmlChar(code))
        return TReference::Keep;
    ALength = i + 1;
    return TReference::Forbidden;
}

} // namespace

void TForbiddenCharFilter::Decide(const QByteArray& AFirstBytes)
{
    // A UTF-16 byte order mark, or a NUL in the first two bytes, turns the filter off, because
    // there a zero or control byte is half of a wider character.
    FOn = !(AFirstBytes.startsWith("\xFE\xFF") || AFirstBytes.startsWith("\xFF\xFE") || AFirstBytes.left(2).contains('\0'));
}

std::size_t TForbiddenCharFilter::Filter(char* AData, std::size_t ALength, bool AEnd, std::int64_t AParsed, std::string& AHeld)
{
    if (!FOn)
        return ALength;
    // Bytes before the first suspect are already where they belong, so reading and writing both
    // start at that suspect.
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
                    // The held bytes are left out of the returned length.
                    AHeld.assign(AData + read, ALength - read);
                    return write;
                }
                break;
            }
        }
        if (drop > 0) {
            FDroppedTotal += std::int64_t(drop);
            // For example, dropping "&#1;" after 10 kept bytes of a piece at AParsed 100 records
            // {110, total}, where total already includes those 4 bytes.
            FDrops.push_back({AParsed + std::int64_t(write), FDroppedTotal});
            read += drop;
        } else {
            // A kept "&" is copied as a single byte, and the scan goes on after it.
            AData[write++] = AData[read++];
        }
        const std::size_t next = FindSuspect(AData, read, ALength);
        // Until something is dropped, write equals read and the bytes are already in place, so
        // nothing is moved.
        if (write != read)
            std::memmove(AData + write, AData + read, next - read);
        write += next - read;
        read = next;
    }
    return write;
}

} // namespace PListReader
