/*
 * Tests two static text coders. TXmlCoder escapes and unescapes six XML entities; TUriCoder
 * percent-encodes in form style, decodes into one character per byte, checks and converts UTF-8,
 * and EncodeEx encodes only a caller's set of unsafe characters. Bytes builds byte texts,
 * UnsafeSet builds the unsafe set, and RandomText feeds seeded random inputs that are compared
 * with plain chained replacements or must survive a round trip.
 */
#include "dataobject/Zyph_UriCoder.h"
#include "dataobject/Zyph_XmlCoder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <utility>

namespace {

// A text holding one character per byte, the way Decode hands bytes over.
QString Bytes(std::initializer_list<int> ABytes)
{
    // Each value becomes one UTF-16 unit of that value, so values above 0xFF pass too, as the "not
    // a byte" cases need.
    QString text;
    for (const int b : ABytes)
        text.append(QChar(static_cast<char16_t>(b)));
    return text;
}

TUnsafeCharSet UnsafeSet(const char* AChars)
{
    // Marks the entry for each character's byte value; for example " #%" marks 32, 35 and 37.
    TUnsafeCharSet set;
    for (const char* p = AChars; *p; ++p)
        set.set(static_cast<unsigned char>(*p));
    return set;
}

// Random text over the whole code space (no lone surrogates), weighted towards
// the characters the coders treat specially.
QString RandomText(std::mt19937& ARandom, int ALength)
{
    // Entity letters and digits are included so random texts often form sequences like "&lt;" or
    // "&#37;".
    static const QString special = QStringLiteral("&<>%\"'+ ;#amplgtquosp37\t\n/:?=~*()");
    // Kinds 0 and 1 pick a special character, 2 ASCII, 3 a code from U+0080 to U+07FF, and 4 any
    // code point outside the surrogate range.
    std::uniform_int_distribution<int> kind(0, 4), anyCode(0, 0x10FFFF - 0x800), bmpLatin(0x80, 0x7FF);
    QString text;
    for (int i = 0; i < ALength; ++i) {
        switch (kind(ARandom)) {
        case 0:
        case 1: text.append(special[std::uniform_int_distribution<int>(0, int(special.size()) - 1)(ARandom)]); break;
        case 2: text.append(QChar(static_cast<char16_t>(std::uniform_int_distribution<int>(0, 0x7F)(ARandom)))); break;
        case 3: text.append(QChar(static_cast<char16_t>(bmpLatin(ARandom)))); break;
        default: {
            char32_t code = static_cast<char32_t>(anyCode(ARandom));
            // Shifting by 0x800 maps the range onto 0 to U+D7FF and U+E000 to U+10FFFF; for
            // example 0xD800 becomes U+E000 and the top draw 0x10F7FF becomes U+10FFFF.
            if (code >= 0xD800)
                code += 0x800; // step over the surrogates
            // Code points above U+FFFF are added as a surrogate pair.
            text.append(QString::fromUcs4(&code, 1));
        }
        }
    }
    return text;
}

// ---- TXmlCoder

TEST(XmlCoder, EscapeAndUnescape)
{
    const struct
    {
        const char* Text;
        const char* Escaped;
    } cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"a&b", "a&amp;b"},
        {"<x a=\"1\" b='2'>", "&lt;x a=&quot;1&quot; b=&apos;2&apos;&gt;"},
        {"50%", "50&#37;"},
        {"&lt;", "&amp;lt;"},
        {"&amp;", "&amp;amp;"},
        {"&#37;", "&amp;#37;"},
        {"&&", "&amp;&amp;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const QString text = QString::fromUtf8(c.Text);
        EXPECT_EQ(TXmlCoder::Escape(text), QString::fromUtf8(c.Escaped));
        // Every case is checked in both directions, so unescaping the escaped text must give the
        // text back.
        EXPECT_EQ(TXmlCoder::Unescape(QString::fromUtf8(c.Escaped)), text);
    }
    const QString wide = QStringLiteral("Björk – Jóga € 🎵");
    // Characters beyond ASCII are not turned into numeric entities.
    EXPECT_EQ(TXmlCoder::Escape(wide), wide);
}

TEST(XmlCoder, UnescapeKnowsOnlyTheSixEntities)
{
    const struct
    {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"&lt;&gt;&#37;&quot;&apos;&amp;", "<>%\"'&"},
        {"&amp;lt;", "&lt;"},
        {"&amp;amp;", "&amp;"},
        {"&&gt;", "&>"},
        {"&am&gt;p;", "&am>p;"},
        {"&LT;&Amp;", "&LT;&Amp;"},
        {"&#38;&#x25;&#037;&nbsp;", "&#38;&#x25;&#037;&nbsp;"},
        {"&gt &lt", "&gt &lt"},
        {"a & b", "a & b"},
        {"&", "&"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(TXmlCoder::Unescape(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Expected));
    }
}

// The coders must give what the six replacements applied one after the other give.
TEST(XmlCoder, MatchesTheReplacementsInOrder)
{
    using TSteps = std::initializer_list<std::pair<const char*, const char*>>;
    // The reference applies each replacement to the whole text in turn; escaping does "&" first so
    // the ampersands of later entities are not escaped again, and unescaping does "&amp;" last so
    // "&amp;lt;" stops at "&lt;".
    const auto inSteps = [](QString AText, TSteps ASteps) {
        for (const auto& [from, to] : ASteps)
            AText.replace(QLatin1StringView(from), QLatin1StringView(to));
        return AText;
    };
    const TSteps escapeSteps = {{"&", "&amp;"}, {">", "&gt;"}, {"<", "&lt;"}, {"%", "&#37;"}, {"\"", "&quot;"}, {"'", "&apos;"}};
    const TSteps unescapeSteps = {{"&gt;", ">"}, {"&lt;", "<"}, {"&#37;", "%"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    // The fixed seed makes a failing text reproducible; lengths run from 0 to 39.
    std::mt19937 random(37);
    for (int i = 0; i < 5000; ++i) {
        const QString text = RandomText(random, i % 40);
        SCOPED_TRACE(text.toStdString());
        const QString escaped = TXmlCoder::Escape(text);
        ASSERT_EQ(escaped, inSteps(text, escapeSteps));
        // Unescaping raw random text, not just escaped text, must also match the chain, which
        // covers stray ampersands and broken entities.
        ASSERT_EQ(TXmlCoder::Unescape(text), inSteps(text, unescapeSteps));
        ASSERT_EQ(TXmlCoder::Unescape(escaped), text);
    }
}

// ---- TUriCoder

TEST(UriCoder, Encode)
{
    const struct
    {
        QString Text;
        const char* Expected;
    } cases[] = {
        {"", ""},
        {" ", "+"},
        {"a+b", "a%2Bb"},
        {"50%", "50%25"},
        {QStringLiteral("é"), "%C3%A9"},
        {"/", "%2F"},
        {":", "%3A"},
        {"-_.!~*'()", "-_.!~*'()"},
        {"AZaz09", "AZaz09"},
        {"a b&c=d?e#f", "a+b%26c%3Dd%3Fe%23f"},
        {"\t\n\r", "%09%0A%0D"},
        {QString(QChar(0)), "%00"},
        {QStringLiteral("€"), "%E2%82%AC"},
        {QStringLiteral("🎵"), "%F0%9F%8E%B5"},
        {"\x7F[]", "%7F%5B%5D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(TUriCoder::Encode(c.Text), QLatin1StringView(c.Expected));
        // AppendEncoded keeps what the buffer already holds and adds the same bytes that Encode
        // returns.
        QByteArray query = "relname=";
        TUriCoder::AppendEncoded(query, c.Text);
        EXPECT_EQ(query, QByteArray("relname=") + c.Expected);
    }
}

TEST(UriCoder, Decode)
{
    const struct
    {
        const char* Text;
        QString Expected;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a+b", "a b"},
        {"%41%62", "Ab"},
        {"%2b%2B", "++"},
        {"%C3%A9", Bytes({0xC3, 0xA9})},
        {"%c3%a9", Bytes({0xC3, 0xA9})},
        {"%00x", Bytes({0, 'x'})},
        {"%FF", Bytes({0xFF})},
        {"a%2", Bytes({'a', 2})},
        {"%zz1", "1"},
        {"%4g1", "1"},
        {"%%41", "1"},
        {"100%", "100"},
        {"a%z", "a"},
        {"%+1", ""},
        {"% 41", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(TUriCoder::Decode(QString::fromLatin1(c.Text)), c.Expected);
    }
    // Characters that need no decoding pass unchanged, even beyond one byte.
    EXPECT_EQ(TUriCoder::Decode(QStringLiteral("é€%41")), QStringLiteral("é€A"));
}

TEST(UriCoder, DecodeOfEncodeGivesTheTextBack)
{
    const QString texts[] = {
        "",
        " ",
        "+",
        "%",
        "%25",
        "a+b c%d",
        "100% + 50% = ?",
        "&amp;",
        QStringLiteral("Björk – Jóga"),
        QStringLiteral("€ 🎵 日本語"),
        QString(QChar(0)) + "\x01\x7F",
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // Decode gives UTF-8 bytes as characters and UnUTF8 joins them back into text; DecodeUTF8
        // in the random part does both at once.
        EXPECT_EQ(TUriCoder::UnUTF8(TUriCoder::Decode(TUriCoder::Encode(text))), text);
    }
    std::mt19937 random(20);
    for (int i = 0; i < 5000; ++i) {
        const QString text = RandomText(random, i % 30);
        const QString encoded = TUriCoder::Encode(text);
        SCOPED_TRACE(encoded.toStdString());
        // Encoded output must be plain ASCII, whatever the input.
        for (const QChar c : encoded)
            ASSERT_LT(c.unicode(), 0x80);
        ASSERT_EQ(TUriCoder::DecodeUTF8(encoded), text);
    }
}

TEST(UriCoder, IsUTF8AndUnUTF8)
{
    const struct
    {
        const char* Name;
        QString Bytes;
        bool Utf8;
        QString Text; // UnUTF8 of the bytes when they are UTF-8
    } cases[] = {
        {"empty", Bytes({}), true, ""},
        {"ascii", "abc", true, "abc"},
        {"E9", Bytes({0xE9}), false, {}},
        {"C3 A9", Bytes({0xC3, 0xA9}), true, QStringLiteral("é")},
        {"euro", Bytes({0xE2, 0x82, 0xAC}), true, QStringLiteral("€")},
        {"four bytes", Bytes({0xF0, 0x9F, 0x8E, 0xB5}), true, QStringLiteral("🎵")},
        {"last code point", Bytes({0xF4, 0x8F, 0xBF, 0xBF}), true, QString::fromUcs4(U"\U0010FFFF", 1)},
        {"byte-order mark kept", Bytes({0xEF, 0xBB, 0xBF, 'a'}), true, QString(QChar(0xFEFF)) + "a"},
        {"lone continuation", Bytes({0x80}), false, {}},
        {"cut two-byte", Bytes({'a', 0xC3}), false, {}},
        {"cut three-byte", Bytes({0xE2, 0x82}), false, {}},
        {"cut four-byte", Bytes({0xF0, 0x9F, 0x8E}), false, {}},
        {"bad continuation", Bytes({0xC3, 0x41}), false, {}},
        {"overlong C0", Bytes({0xC0, 0x80}), false, {}},
        {"overlong C1", Bytes({0xC1, 0xBF}), false, {}},
        {"overlong E0", Bytes({0xE0, 0x80, 0x80}), false, {}},
        {"overlong F0", Bytes({0xF0, 0x8F, 0xBF, 0xBF}), false, {}},
        {"surrogate", Bytes({0xED, 0xA0, 0x80}), false, {}},
        {"last before surrogates", Bytes({0xED, 0x9F, 0xBF}), true, QString(QChar(0xD7FF))},
        {"above U+10FFFF", Bytes({0xF4, 0x90, 0x80, 0x80}), false, {}},
        {"F5", Bytes({0xF5, 0x80, 0x80, 0x80}), false, {}},
        {"FF", Bytes({0xFF}), false, {}},
        {"not a byte", Bytes({0xC3, 0xA9, 0x20AC}), false, {}},
        {"not a byte alone", Bytes({0x100}), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TUriCoder::IsUTF8(c.Bytes), c.Utf8);
        EXPECT_EQ(TUriCoder::UnUTF8(c.Bytes), c.Utf8 ? c.Text : c.Bytes);
    }
}

TEST(UriCoder, DecodeUTF8ReadsFileUrls)
{
    const struct
    {
        const char* Url;
        QString Expected;
    } cases[] = {
        {"file://localhost/C:/Users/Ann/Music/Bj%C3%B6rk/01%20J%C3%B3ga.m4a",
         QStringLiteral("file://localhost/C:/Users/Ann/Music/Björk/01 Jóga.m4a")},
        // Bytes that are no UTF-8 stay as read, one character per byte.
        {"file://localhost/C:/%E9t%E9.mp3", QStringLiteral("file://localhost/C:/été.mp3")},
        {"file://localhost/C:/a+b%2B.mp3", "file://localhost/C:/a b+.mp3"},
        {"file://localhost/C:/plain.mp3", "file://localhost/C:/plain.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Url);
        // In URLs too "+" reads as a blank and %2B as "+".
        EXPECT_EQ(TUriCoder::DecodeUTF8(QString::fromLatin1(c.Url)), c.Expected);
    }
}

TEST(UriCoder, EncodeEx)
{
    const TUnsafeCharSet mailUnsafe = UnsafeSet(" #%*+<>");
    const struct
    {
        QString Text;
        TUnsafeCharSet Unsafe;
        const char* Expected;
    } cases[] = {
        {"a b#c", mailUnsafe, "a%20b%23c"},
        {"50% <*+>", mailUnsafe, "50%25%20%3C%2A%2B%3E"},
        {QStringLiteral("é ü"), mailUnsafe, "\u00E9%20\u00FC"},
        {"a b", TUnsafeCharSet(), "a b"},
        {"tab\there\x01\x1F", TUnsafeCharSet(), "tab%09here%01%1F"},
        {"?&=/:", TUnsafeCharSet(), "?&=/:"},
        {QStringLiteral("Ω ₫"), TUnsafeCharSet(), "\u03A9 \u20AB"},
        // From U+20AC up: the UTF-8 bytes, so any percent-decoder reads them back.
        {QStringLiteral("5 €"), mailUnsafe, "5%20%E2%82%AC"},
        {QStringLiteral("€🎵x"), TUnsafeCharSet(), "%E2%82%AC%F0%9F%8E%B5x"},
        {QString(QChar(0xFFFD)), TUnsafeCharSet(), "%EF%BF%BD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(TUriCoder::EncodeEx(c.Text, c.Unsafe), QString::fromUtf8(c.Expected));
    }
    const QString text = QStringLiteral("Re: 5 € for 🎵 #1 <b>");
    // EncodeEx output must read back through DecodeUTF8 to the original text, including the
    // characters encoded as UTF-8 bytes.
    EXPECT_EQ(TUriCoder::DecodeUTF8(TUriCoder::EncodeEx(text, mailUnsafe)), text);
}

} // namespace
