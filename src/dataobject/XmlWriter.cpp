/*
 * Writes XML straight into a byte buffer as elements are added, without building a tree. A
 * TXmlWriteNode holds the writer, its element's depth on the stack of open elements and a serial
 * number; using a handle first closes every element opened below it, so content always lands at
 * the end of the output. Errors are sticky: a bad name, forbidden character, stale handle or late
 * attribute sets FFailed, and Finish then reports false. With a sink the buffer is flushed once it
 * passes kFlushSize when a new element opens; without one, Finish hands over the whole document.
 */
#include "dataobject/XmlWriter.h"

#include <QIODevice>

#include <algorithm>
#include <type_traits>

namespace {

// The NameStartChar production of XML 1.0, by code point.
bool IsNameStartChar(char32_t AC)
{
    return AC == ':' || AC == '_' || (AC >= 'A' && AC <= 'Z') || (AC >= 'a' && AC <= 'z') || (AC >= 0xC0 && AC <= 0xD6)
        || (AC >= 0xD8 && AC <= 0xF6) || (AC >= 0xF8 && AC <= 0x2FF) || (AC >= 0x370 && AC <= 0x37D) || (AC >= 0x37F && AC <= 0x1FFF)
        || (AC >= 0x200C && AC <= 0x200D) || (AC >= 0x2070 && AC <= 0x218F) || (AC >= 0x2C00 && AC <= 0x2FEF)
        || (AC >= 0x3001 && AC <= 0xD7FF) || (AC >= 0xF900 && AC <= 0xFDCF) || (AC >= 0xFDF0 && AC <= 0xFFFD)
        || (AC >= 0x10000 && AC <= 0xEFFFF);
}

// Adds digits, '-', '.', U+00B7 and the combining ranges, which may follow but not begin a name.
bool IsNameChar(char32_t AC)
{
    return IsNameStartChar(AC) || AC == '-' || AC == '.' || (AC >= '0' && AC <= '9') || AC == 0xB7 || (AC >= 0x300 && AC <= 0x36F)
        || (AC >= 0x203F && AC <= 0x2040);
}

// Characters XML 1.0 forbids, surrogates excluded (they are checked in pairs).
bool IsForbidden(char16_t AC)
{
    return (AC < 0x20 && AC != 0x09 && AC != 0x0A && AC != 0x0D) || AC == 0xFFFE || AC == 0xFFFF;
}

// Callers pass whole code points with surrogate pairs already joined; U+00E9 gives the bytes C3
// A9.
void AppendUtf8(QByteArray& AOut, char32_t AC)
{
    if (AC < 0x80) {
        AOut.append(char(AC));
    } else if (AC < 0x800) {
        AOut.append(char(0xC0 | (AC >> 6)));
        AOut.append(char(0x80 | (AC & 0x3F)));
    } else if (AC < 0x10000) {
        AOut.append(char(0xE0 | (AC >> 12)));
        AOut.append(char(0x80 | ((AC >> 6) & 0x3F)));
        AOut.append(char(0x80 | (AC & 0x3F)));
    } else {
        AOut.append(char(0xF0 | (AC >> 18)));
        AOut.append(char(0x80 | ((AC >> 12) & 0x3F)));
        AOut.append(char(0x80 | ((AC >> 6) & 0x3F)));
        AOut.append(char(0x80 | (AC & 0x3F)));
    }
}

QString NameText(QAnyStringView AName)
{
    return AName.toString();
}

// Large enough that the sink sees few writes, small against any library.
constexpr qsizetype kFlushSize = 256 * 1024;

} // namespace

// --- TXmlWriteNode ---------------------------------------------------------

TXmlWriteNode TXmlWriteNode::AppendChild(QAnyStringView AName) const
{
    // Reach rejects a stale handle and closes any deeper elements, so the new child opens directly
    // under this node.
    if (!FWriter || !FWriter->Reach(*this))
        return {};
    return FWriter->Open(AName);
}

void TXmlWriteNode::SetText(QStringView AText) const
{
    if (FWriter && FWriter->Reach(*this))
        FWriter->Text(*this, AText);
}

void TXmlWriteNode::SetAttribute(QAnyStringView AName, QStringView AValue) const
{
    if (FWriter && FWriter->Reach(*this))
        FWriter->Attribute(*this, AName, AValue);
}

// --- TXmlWriter ------------------------------------------------------------

TXmlWriter::TXmlWriter(TLineBreak ALineBreak, TIndentType AIndentType, bool ABOM, QIODevice* ASink)
    : FLineBreak(ALineBreak)
    , FIndentType(AIndentType)
    , FSink(ASink)
{
    // Flush runs only when an element opens, so the buffer can pass kFlushSize before it is
    // written out; the extra 4096 bytes leave room beyond the threshold.
    FOut.reserve(FSink ? kFlushSize + 4096 : 4096);
    // Written first so that a large document is never copied to prepend it.
    if (ABOM)
        FOut.append("\xEF\xBB\xBF");
}

bool TXmlWriter::IsValidName(QStringView AName)
{
    if (AName.isEmpty())
        return false;
    bool first = true;
    for (qsizetype i = 0; i < AName.size(); ++i) {
        // A surrogate pair is joined and checked as one code point; a lone surrogate of either
        // kind fails the name.
        char32_t c = AName[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= AName.size() || !AName[i + 1].isLowSurrogate())
                return false;
            c = QChar::surrogateToUcs4(AName[i], AName[i + 1]);
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
        if (first ? !IsNameStartChar(c) : !IsNameChar(c))
            return false;
        first = false;
    }
    return true;
}

QString TXmlWriter::Writable(const QString& AText)
{
    QString result;
    const qsizetype n = AText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = AText[i].unicode();
        bool bad = IsForbidden(c);
        // A well-formed pair is skipped whole; IsForbidden is false for both of its halves.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(AText[i + 1].unicode())) {
            ++i;
            continue;
        }
        bad = bad || QChar::isSurrogate(c);
        if (!bad)
            continue;
        // The copy is made only at the first bad character, so clean text comes back without one;
        // one QChar becomes U+FFFD, so the length and indices stay the same, and "a", U+0001, "b"
        // gives "a", U+FFFD, "b".
        if (result.isNull())
            result = AText;
        result[i] = QChar::ReplacementCharacter;
    }
    return result.isNull() ? AText : result;
}

TXmlWriteNode TXmlWriter::Root(QAnyStringView AName)
{
    // A second root would make the document ill-formed, so it fails the whole writer.
    if (FRootWritten) {
        FFailed = true;
        return {};
    }
    FRootWritten = true;
    FOut.append(R"(<?xml version="1.0" encoding="utf-8" standalone="yes"?>)");
    // With an empty stack Open writes no line break, so the root element follows the declaration
    // on the same line.
    return Open(AName);
}

bool TXmlWriter::Finish(QByteArray& AOut)
{
    while (!FStack.empty())
        CloseTop();
    if (FFailed || !FRootWritten) {
        AOut.clear();
        return false;
    }
    // The buffer is moved out and replaced by an empty one; the writer keeps no copy.
    AOut = std::move(FOut);
    FOut = QByteArray();
    return true;
}

bool TXmlWriter::Finish()
{
    while (!FStack.empty())
        CloseTop();
    // A document without a root element counts as failed even when nothing else went wrong.
    if (!FRootWritten)
        FFailed = true;
    Flush();
    return !FFailed;
}

void TXmlWriter::Flush()
{
    if (!FSink || FFailed || FOut.isEmpty())
        return;
    // A short write fails the writer; the buffer is emptied either way, keeping its capacity.
    if (FSink->write(FOut) != FOut.size())
        FFailed = true;
    FOut.resize(0);
}

bool TXmlWriter::Reach(const TXmlWriteNode& ANode)
{
    // A handle to an element that has been closed cannot take more content.
    if (FFailed || ANode.FDepth >= int(FStack.size()) || FStack[size_t(ANode.FDepth)].Serial != ANode.FSerial) {
        FFailed = true;
        return false;
    }
    CloseAbove(ANode.FDepth);
    return true;
}

void TXmlWriter::CloseAbove(int ADepth)
{
    while (int(FStack.size()) > ADepth + 1)
        CloseTop();
}

void TXmlWriter::CloseTop()
{
    TOpen& top = FStack.back();
    // An element that got neither text nor a child is written as an empty-element tag, as in <a
    // x="1"/>.
    if (top.StartTagOpen) {
        FOut.append("/>");
    } else {
        // Only elements with child elements put their end tag on its own indented line; text-only
        // elements stay on one line.
        if (top.HasChildElements)
            Indent(int(FStack.size()) - 1);
        FOut.append("</");
        FOut.append(FNames.constData() + top.NameBegin, top.NameLength);
        FOut.append('>');
    }
    // FNames holds the open elements' names back to back, so dropping the top one is a truncation.
    FNames.truncate(top.NameBegin);
    FStack.pop_back();
}

void TXmlWriter::EndStartTag(TOpen& AOpen)
{
    if (AOpen.StartTagOpen) {
        FOut.append('>');
        AOpen.StartTagOpen = false;
        // Attribute offsets matter only while the start tag is open, so they are released once it
        // ends.
        AOpen.Attrs.clear();
        AOpen.Attrs.shrink_to_fit();
    }
}

void TXmlWriter::Indent(int ADepth)
{
    if (FIndentType == TIndentType::None)
        return;
    FOut.append(FLineBreak == TLineBreak::CRLF ? "\r\n" : FLineBreak == TLineBreak::CR ? "\r" : "\n");
    // Two spaces per level. Any type other than None and Indented breaks lines without indenting,
    // and Unprocessed breaks with "\n" here, unlike AppendLineBreak.
    if (FIndentType == TIndentType::Indented)
        FOut.append(QByteArray(2 * ADepth, ' '));
}

TXmlWriteNode TXmlWriter::Open(QAnyStringView AName)
{
    if (!FStack.empty()) {
        TOpen& parent = FStack.back();
        EndStartTag(parent);
        parent.HasChildElements = true;
        // No start tag is open here, so nothing written so far changes again.
        if (FOut.size() >= kFlushSize)
            Flush();
        Indent(int(FStack.size()));
    }
    FOut.append('<');
    TOpen open;
    open.Serial = FNextSerial++;
    const qsizetype nameAt = FOut.size();
    // On a bad name the element is still pushed, keeping the stack and FNames in step while the
    // writer stays failed.
    if (!AppendName(AName))
        FFailed = true;
    open.NameBegin = FNames.size();
    open.NameLength = FOut.size() - nameAt;
    // The name is copied from the output as written, already UTF-8, for use in the end tag.
    FNames.append(FOut.constData() + nameAt, open.NameLength);
    FStack.push_back(std::move(open));
    return TXmlWriteNode(this, int(FStack.size()) - 1, FStack.back().Serial);
}

bool TXmlWriter::AppendName(QAnyStringView AName)
{
    // Names are nearly always short ASCII literals: check and copy them in place.
    const bool copied = AName.visit([this](auto AView) {
        using TView = decltype(AView);
        if constexpr (std::is_same_v<TView, QStringView>) {
            return false;
        } else {
            const char* data = reinterpret_cast<const char*>(AView.data());
            const qsizetype size = AView.size();
            if (size == 0)
                return false;
            for (qsizetype i = 0; i < size; ++i) {
                const char c = data[i];
                // A byte at 0x80 or above fails this ASCII test, so non-ASCII Latin-1 and UTF-8
                // names also take the full check; an empty name falls through and fails there.
                const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'
                    || (i > 0 && ((c >= '0' && c <= '9') || c == '-' || c == '.'));
                if (!ok)
                    return false;
            }
            FOut.append(data, size);
            return true;
        }
    });
    if (copied)
        return true;
    const QString name = NameText(AName);
    if (!IsValidName(name))
        return false;
    FOut.append(name.toUtf8());
    return true;
}

void TXmlWriter::AppendLineBreak(bool AInAttribute)
{
    switch (FLineBreak) {
    // In attributes a break goes out as a character reference, since a parser turns a literal line
    // break in an attribute value into a space.
    case TLineBreak::LF: FOut.append(AInAttribute ? "&#xA;" : "\n"); break;
    case TLineBreak::CR: FOut.append(AInAttribute ? "&#xD;" : "\r"); break;
    case TLineBreak::CRLF:
    // AppendEscaped handles Unprocessed itself, so that case does not come here from it.
    case TLineBreak::Unprocessed: FOut.append(AInAttribute ? "&#xD;&#xA;" : "\r\n"); break;
    }
}

void TXmlWriter::AppendEscaped(QStringView AText, bool AInAttribute)
{
    const qsizetype n = AText.size();
    const char16_t* s = reinterpret_cast<const char16_t*>(AText.utf16());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c >= 0x20 && c < 0x80) {
            // Plain ASCII runs, nearly all of a library's text, go out in one copy.
            qsizetype end = i;
            // The run stops before &, <, > and ", which need escaping; when it is empty, the
            // character at i is one of them and goes to the switch.
            while (end < n && s[end] >= 0x20 && s[end] < 0x80 && s[end] != '&' && s[end] != '<' && s[end] != '>' && s[end] != '"')
                ++end;
            if (end > i) {
                const qsizetype at = FOut.size();
                if (FOut.capacity() < at + (end - i))
                    FOut.reserve(std::max(at + (end - i), 2 * FOut.capacity()));
                FOut.resize(at + (end - i));
                // Every unit in the run is below 0x80, so narrowing each UTF-16 unit to one byte
                // gives its UTF-8 form.
                std::copy(s + i, s + end, FOut.data() + at);
                i = end - 1;
                continue;
            }
            switch (c) {
            case '&': FOut.append("&amp;"); break;
            case '<': FOut.append("&lt;"); break;
            case '>': FOut.append("&gt;"); break;
            case '"':
                // Attribute values are written in double quotes, so a quote needs escaping only
                // there.
                if (AInAttribute)
                    FOut.append("&quot;");
                else
                    FOut.append('"');
                break;
            default: FOut.append(char(c)); break;
            }
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (FLineBreak == TLineBreak::Unprocessed) {
                if (AInAttribute)
                    FOut.append(c == '\r' ? "&#xD;" : "&#xA;");
                else
                    FOut.append(char(c));
                continue;
            }
            // CR LF, a lone CR and a lone LF are all one line break.
            if (c == '\r' && i + 1 < n && s[i + 1] == '\n')
                ++i;
            AppendLineBreak(AInAttribute);
            continue;
        }
        if (c == '\t') {
            if (AInAttribute)
                FOut.append("&#9;");
            else
                FOut.append('\t');
            continue;
        }
        // Unlike Writable, which replaces such characters, this fails the writer and drops the
        // rest of the text.
        if (IsForbidden(c)) {
            FFailed = true;
            return;
        }
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= n || !QChar::isLowSurrogate(s[i + 1])) {
                FFailed = true;
                return;
            }
            AppendUtf8(FOut, QChar::surrogateToUcs4(c, s[i + 1]));
            ++i;
            continue;
        }
        if (QChar::isLowSurrogate(c)) {
            FFailed = true;
            return;
        }
        AppendUtf8(FOut, c);
    }
}

void TXmlWriter::Text(const TXmlWriteNode& ANode, QStringView AText)
{
    TOpen& open = FStack[size_t(ANode.FDepth)];
    // Empty text leaves the start tag open, so the element can still take attributes and close as
    // an empty-element tag.
    if (AText.isEmpty())
        return;
    EndStartTag(open);
    AppendEscaped(AText, false);
}

void TXmlWriter::Attribute(const TXmlWriteNode& ANode, QAnyStringView AName, QStringView AValue)
{
    TOpen& open = FStack[size_t(ANode.FDepth)];
    if (!open.StartTagOpen) {
        // The start tag is already out; a late attribute cannot be placed.
        FFailed = true;
        return;
    }
    // Duplicates are matched on the name's UTF-8 bytes before it is checked; an invalid name still
    // fails in AppendName.
    const QByteArray name = NameText(AName).toUtf8();
    auto same = std::find_if(open.Attrs.begin(), open.Attrs.end(), [&](const TAttr& AA) { return AA.Name == name; });
    if (same != open.Attrs.end()) {
        // The open start tag is the tail of the output: cut the old attribute out.
        const qsizetype length = same->End - same->Begin;
        // Offsets stay valid because Flush runs only in Open, after this start tag has ended. With
        // a at [10,16) and b at [16,22), setting a again removes 6 bytes, moves b to [10,16) and
        // appends the new a after it, so a replaced attribute ends up last.
        FOut.remove(same->Begin, length);
        for (TAttr& a : open.Attrs)
            if (a.Begin > same->Begin) {
                a.Begin -= length;
                a.End -= length;
            }
        open.Attrs.erase(same);
    }
    TAttr attr;
    attr.Name = name;
    attr.Begin = FOut.size();
    FOut.append(' ');
    if (!AppendName(AName))
        FFailed = true;
    FOut.append("=\"");
    AppendEscaped(AValue, true);
    FOut.append('"');
    attr.End = FOut.size();
    open.Attrs.push_back(std::move(attr));
}
