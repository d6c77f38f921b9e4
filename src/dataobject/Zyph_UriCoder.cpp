/*
 * Percent-encodes text and reads it back. Encode and AppendEncoded turn the text into UTF-8 and
 * escape each byte outside the unreserved set as %XX, and a space as '+'. EncodeEx escapes only
 * control characters, chosen characters below 256 and everything from U+20AC up. Decode turns each
 * escape into one character holding the byte value, without decoding UTF-8, so text written by
 * Encode comes back as its UTF-8 bytes held one per character. IsUTF8 and UnUTF8 check and convert
 * such byte strings through ReadUtf8.
 */
#include "dataobject/Zyph_UriCoder.h"

#include <QByteArray>

#include <algorithm>

namespace {

// Upper-case digits, so byte 0xE2 is written "%E2".
constexpr char16_t HexDigits[] = u"0123456789ABCDEF";

// Letters, digits and - _ . ! ~ * ' ( ) pass through Encode unescaped.
bool IsUnreserved(unsigned char AByte)
{
    if ((AByte >= 'A' && AByte <= 'Z') || (AByte >= 'a' && AByte <= 'z') || (AByte >= '0' && AByte <= '9'))
        return true;
    switch (AByte) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')': return true;
    default: return false;
    }
}

void AppendEscape(QString& AText, unsigned char AByte)
{
    AText.append(u'%');
    AText.append(QChar(HexDigits[AByte >> 4]));
    AText.append(QChar(HexDigits[AByte & 0x0F]));
}

int HexValue(QChar AChar)
{
    const char16_t c = AChar.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    // −1 marks a character that is not a hex digit.
    return -1;
}

bool InRange(char16_t AChar, char16_t ALow, char16_t AHigh)
{
    return AChar >= ALow && AChar <= AHigh;
}

// Reads the characters of ABytes as bytes (codes above 255 are not bytes) and
// checks that they are well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no cut sequence. With AOut set, writes the UTF-16
// text there (never more units than bytes). Returns the units written, or -1.
qsizetype ReadUtf8(QStringView ABytes, char16_t* AOut)
{
    const char16_t* p = ABytes.utf16();
    const char16_t* const end = p + ABytes.size();
    char16_t* out = AOut;
    while (p < end) {
        const char16_t b0 = *p;
        if (b0 < 0x80) {
            if (out)
                *out++ = b0;
            ++p;
            continue;
        }
        int count = 0;
        char32_t code = 0;
        // Narrowing the second byte's range rejects overlong forms after E0 and F0, surrogates
        // after ED, and codes above U+10FFFF after F4.
        char16_t low = 0x80, high = 0xBF; // allowed range of the second byte
        if (InRange(b0, 0xC2, 0xDF)) {
            count = 1;
            code = b0 & 0x1F;
        } else if (InRange(b0, 0xE0, 0xEF)) {
            count = 2;
            code = b0 & 0x0F;
            if (b0 == 0xE0)
                low = 0xA0;
            else if (b0 == 0xED)
                high = 0x9F;
        } else if (InRange(b0, 0xF0, 0xF4)) {
            count = 3;
            code = b0 & 0x07;
            if (b0 == 0xF0)
                low = 0x90;
            else if (b0 == 0xF4)
                high = 0x8F;
        } else {
            // C0 and C1 could only start overlong forms. A continuation byte, F5 or above, or a
            // character above 0xFF cannot start a sequence.
            return -1;
        }
        // The lead byte needs count more bytes after it; fewer means a cut sequence.
        if (end - p <= count)
            return -1;
        for (int k = 1; k <= count; ++k) {
            const char16_t b = p[k];
            if (k == 1 ? !InRange(b, low, high) : !InRange(b, 0x80, 0xBF))
                return -1;
            // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, é.
            code = (code << 6) | (b & 0x3F);
        }
        p += count + 1;
        if (!out)
            continue;
        // Codes from U+10000 take a surrogate pair, so four bytes become two units and the output
        // never outgrows the input.
        if (code >= 0x10000) {
            *out++ = QChar::highSurrogate(code);
            *out++ = QChar::lowSurrogate(code);
        } else {
            *out++ = static_cast<char16_t>(code);
        }
    }
    // Without AOut both pointers are null, so a valid input returns 0.
    return out - AOut;
}

bool IsAscii(QStringView AText)
{
    for (const QChar c : AText) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QString TUriCoder::Encode(const QString& ASrc)
{
    QByteArray encoded;
    AppendEncoded(encoded, ASrc);
    // AppendEncoded writes only ASCII, so the Latin-1 conversion keeps every character.
    return QString::fromLatin1(encoded);
}

void TUriCoder::AppendEncoded(QByteArray& ATarget, QStringView ASrc)
{
    const QByteArray utf8 = ASrc.toUtf8();
    const qsizetype start = ATarget.size();
    // Reserves the worst case of three output bytes per UTF-8 byte; the truncate below cuts it to
    // what was written. Example: "a b/é" becomes "a+b%2F%C3%A9".
    ATarget.resize(start + utf8.size() * 3);
    char* const begin = ATarget.data() + start;
    char* out = begin;
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        if (IsUnreserved(b)) {
            *out++ = ch;
        } else if (b == ' ') {
            *out++ = '+';
        } else {
            *out++ = '%';
            *out++ = char(HexDigits[b >> 4]);
            *out++ = char(HexDigits[b & 0x0F]);
        }
    }
    ATarget.truncate(start + (out - begin));
}

// Characters from U+20AC up are written as escapes of their UTF-8 bytes: the
// code itself in hex ("%20AC") would decode as other characters.
QString TUriCoder::EncodeEx(const QString& AS, const TUnsafeCharSet& AUnsafeChars)
{
    QString result;
    result.reserve(AS.size() + 16);
    const QStringView text(AS);
    qsizetype i = 0;
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        // Control characters always escape. A listed character below 256 escapes as its single
        // code, so é (0xE9) gives "%E9" rather than its UTF-8 bytes.
        if ((c < 256 && AUnsafeChars.test(c)) || c < 32) {
            AppendEscape(result, static_cast<unsigned char>(c));
            ++i;
        } else if (c < 0x20AC) {
            result.append(QChar(c));
            ++i;
        } else {
            // The whole run at once keeps surrogate pairs together.
            qsizetype runEnd = i + 1;
            while (runEnd < text.size() && text[runEnd].unicode() >= 0x20AC)
                ++runEnd;
            // Example: U+20AC gives E2 82 AC, written "%E2%82%AC". Surrogates lie above U+20AC, so
            // both halves of a pair fall in one run.
            const QByteArray utf8 = text.sliced(i, runEnd - i).toUtf8();
            for (const char ch : utf8)
                AppendEscape(result, static_cast<unsigned char>(ch));
            i = runEnd;
        }
    }
    return result;
}

QString TUriCoder::Decode(const QString& ASrc)
{
    const QChar* const src = ASrc.constData();
    const qsizetype size = ASrc.size();
    qsizetype i = 0;
    // Text without '%' or '+' is returned as it is.
    while (i < size && src[i] != u'%' && src[i] != u'+')
        ++i;
    if (i == size)
        return ASrc;

    // The result is never longer than the source.
    QString result(size, Qt::Uninitialized);
    QChar* const begin = result.data();
    QChar* out = std::copy(src, src + i, begin);
    while (i < size) {
        const QChar c = src[i];
        if (c == u'+') {
            *out++ = QChar(u' ');
            ++i;
        } else if (c != u'%') {
            *out++ = c;
            ++i;
        } else {
            // Two hex digits, or the one left at the end; a bad escape is dropped whole.
            const qsizetype digits = std::min<qsizetype>(2, size - i - 1);
            int value = 0;
            bool valid = digits > 0;
            for (qsizetype k = 1; k <= digits; ++k) {
                const int h = HexValue(src[i + k]);
                valid = valid && h >= 0;
                value = value * 16 + h;
            }
            if (valid)
                *out++ = QChar(static_cast<char16_t>(value));
            i += 1 + digits;
        }
    }
    result.truncate(out - begin);
    return result;
}

bool TUriCoder::IsUTF8(const QString& AS)
{
    // Pure ASCII counts as valid, as does the empty string.
    return ReadUtf8(AS, nullptr) >= 0;
}

QString TUriCoder::UnUTF8(const QString& AS)
{
    // ASCII text is already its own UTF-8 decoding.
    if (IsAscii(AS))
        return AS;
    QString result(AS.size(), Qt::Uninitialized);
    const qsizetype length = ReadUtf8(AS, reinterpret_cast<char16_t*>(result.data()));
    // Text that is not well-formed UTF-8 comes back unchanged.
    if (length < 0)
        return AS;
    result.truncate(length);
    return result;
}
