#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

enum class TLineBreak : std::uint8_t { LF, CR, CRLF, Unprocessed };
enum class TIndentType : std::uint8_t { None, Flat, Indented };

class QIODevice;
class TXmlWriter;

// A handle to an element being written. Elements are streamed in document
// order: appending a child to an element closes whatever was open below it,
// and attributes can be set until the element gets its first content. A null
// handle ignores every operation, as a missing node does.
class TXmlWriteNode
{
public:
    TXmlWriteNode() = default;

    bool IsNull() const { return FWriter == nullptr; }
    explicit operator bool() const { return !IsNull(); }

    TXmlWriteNode AppendChild(QAnyStringView AName) const;
    void SetText(QStringView AText) const;
    // Replaces an attribute of the same name.
    void SetAttribute(QAnyStringView AName, QStringView AValue) const;

private:
    friend class TXmlWriter;
    TXmlWriteNode(TXmlWriter* AWriter, int ADepth, std::uint64_t ASerial) : FWriter(AWriter), FDepth(ADepth), FSerial(ASerial) {}

    TXmlWriter* FWriter = nullptr;
    int FDepth = 0;
    std::uint64_t FSerial = 0;
};

// Writes one document in the system's form: declaration with version, encoding
// and standalone, no whitespace between elements unless indenting, empty
// elements as <x/>. A character XML 1.0 does not allow, an invalid name or an
// operation on an element already closed makes the whole document fail.
class TXmlWriter
{
public:
    // With ABOM the output starts with the UTF-8 byte-order mark. With ASink the
    // document goes out to it in pieces as it is written, so that a large one is
    // never held whole; a failed document then leaves part of it in the sink.
    TXmlWriter(TLineBreak ALineBreak, TIndentType AIndentType, bool ABOM = false, QIODevice* ASink = nullptr);

    // Writes the declaration and opens the document element.
    TXmlWriteNode Root(QAnyStringView AName);

    // Closes every open element. The UTF-8 document, or nothing when anything failed.
    bool Finish(QByteArray& AOut);
    // Closes every open element and writes the rest to the sink: whether the
    // whole document went out.
    bool Finish();

    bool Failed() const { return FFailed; }

    static bool IsValidName(QStringView AName);
    // AText with every character XML 1.0 cannot hold, an unpaired surrogate
    // included, replaced by U+FFFD; AText itself when it has none.
    static QString Writable(const QString& AText);

private:
    friend class TXmlWriteNode;

    struct TAttr
    {
        QByteArray Name;
        qsizetype Begin = 0;
        qsizetype End = 0;
    };
    struct TOpen
    {
        std::uint64_t Serial = 0;
        qsizetype NameBegin = 0; // in FNames

        qsizetype NameLength = 0;
        bool StartTagOpen = true;
        bool HasChildElements = false;
        std::vector<TAttr> Attrs;
    };

    bool Reach(const TXmlWriteNode& ANode);
    void Flush();
    void CloseAbove(int ADepth);
    void CloseTop();
    void EndStartTag(TOpen& AOpen);
    TXmlWriteNode Open(QAnyStringView AName);
    void Text(const TXmlWriteNode& ANode, QStringView AText);
    void Attribute(const TXmlWriteNode& ANode, QAnyStringView AName, QStringView AValue);
    bool AppendName(QAnyStringView AName);
    void AppendEscaped(QStringView AText, bool AInAttribute);
    void AppendLineBreak(bool AInAttribute);
    void Indent(int ADepth);

    TLineBreak FLineBreak;
    TIndentType FIndentType;
    QIODevice* FSink;
    QByteArray FOut;
    // The names of the open elements, for their end tags: the output holding
    // their start tags may already have gone to the sink.
    QByteArray FNames;
    std::vector<TOpen> FStack;
    std::uint64_t FNextSerial = 1;
    bool FFailed = false;
    bool FRootWritten = false;
};
