// Percent coding and the UTF-8 check, the latter against Qt's strict decoder;
// XML escaping both ways.
#include "FuzzSupport.h"

#include "dataobject/Zyph_UriCoder.h"
#include "dataobject/Zyph_XmlCoder.h"

#include <QStringDecoder>

namespace {

// One character per byte, as Decode hands bytes on.
QString ByteChars(const QByteArray& ABytes)
{
    return QString::fromLatin1(ABytes);
}

bool StrictUtf8(const QByteArray& ABytes, QString& AText)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    AText = decoder.decode(ABytes);
    return !decoder.hasError();
}

void CheckUtf8(const QByteArray& ABytes)
{
    const QString bytes = ByteChars(ABytes);
    QString strict;
    const bool valid = StrictUtf8(ABytes, strict);
    FUZZ_CHECK(TUriCoder::IsUTF8(bytes) == valid,
               QStringLiteral("IsUTF8 disagrees with Qt's decoder on %1").arg(QString::fromLatin1(ABytes.toHex(' '))));
    const QString text = TUriCoder::UnUTF8(bytes);
    FUZZ_CHECK(text == (valid ? strict : bytes), "UnUTF8 is not the strict decoding", valid ? strict : bytes, text);
}

void CheckPercent(const QString& AText)
{
    const QString encoded = TUriCoder::Encode(AText);
    for (const QChar c : encoded)
        FUZZ_CHECK(c.unicode() > 0x20 && c.unicode() < 0x7F && c != u' ', "Encode left a character that is no safe ASCII", encoded);
    const QString decoded = TUriCoder::DecodeUTF8(encoded);
    FUZZ_CHECK(decoded == AText, "Decode is not the inverse of Encode", AText, decoded);

    QByteArray appended = "x";
    TUriCoder::AppendEncoded(appended, AText);
    FUZZ_CHECK(appended.mid(1) == encoded.toLatin1(), "AppendEncoded differs from Encode", encoded, QString::fromLatin1(appended));

    // Any text decodes to one character per byte, never longer than itself.
    const QString raw = TUriCoder::Decode(AText);
    FUZZ_CHECK(raw.size() <= AText.size(), "Decode made the text longer", AText, raw);
}

void CheckEncodeEx(const QString& AText, const TUnsafeCharSet& AUnsafe)
{
    const QString encoded = TUriCoder::EncodeEx(AText, AUnsafe);
    // Only with '%' itself unsafe is every '%' of the result an escape, whose
    // hex digits may be unsafe characters themselves.
    const bool escapesOnly = AUnsafe.test('%');
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char16_t u = encoded[i].unicode();
        if (u == u'%' && escapesOnly) {
            i += 2;
            continue;
        }
        FUZZ_CHECK(u >= 32, "EncodeEx left a control character", encoded);
        FUZZ_CHECK(!escapesOnly || u >= 256 || !AUnsafe.test(u), "EncodeEx left an unsafe character", encoded);
        FUZZ_CHECK(u < 0x20AC, "EncodeEx left a character from U+20AC up", encoded);
    }
    // With '%' among the unsafe characters every escape is one of ours, so
    // decoding gives the text back.
    if (AUnsafe.test('%') && AUnsafe.test('+')) {
        const QString decoded = TUriCoder::DecodeUTF8(encoded);
        bool plain = true;
        for (const QChar c : AText)
            plain = plain && c.unicode() < 0x80;
        if (plain)
            FUZZ_CHECK(decoded == AText, "EncodeEx does not decode back", AText, decoded);
    }
}

void CheckXml(const QString& AText)
{
    const QString escaped = TXmlCoder::Escape(AText);
    for (const QChar c : escaped)
        FUZZ_CHECK(c != u'<' && c != u'>' && c != u'"' && c != u'\'' && c != u'%', "Escape left a special character", escaped);
    const QString back = TXmlCoder::Unescape(escaped);
    FUZZ_CHECK(back == AText, "Unescape is not the inverse of Escape", AText, back);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
    FuzzSupport::TInput input(AData, ASize);
    TUnsafeCharSet unsafe;
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t bits = input.Bits64();
        for (int b = 0; b < 64; ++b)
            unsafe.set(std::size_t(i * 64 + b), (bits >> b) & 1);
    }
    const QByteArray bytes = input.Rest();

    CheckUtf8(bytes);
    // Text as it comes in from files and documents: valid UTF-16 only.
    QString text;
    StrictUtf8(bytes, text);
    CheckPercent(text);
    CheckPercent(ByteChars(bytes));
    CheckEncodeEx(text, unsafe);
    CheckXml(text);
    return 0;
}
