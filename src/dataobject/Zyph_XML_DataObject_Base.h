#pragma once

#include "dataobject/XmlWriter.h"
#include "dataobject/Zyph_DateTime.h"

#include <QDomElement>
#include <QString>

#include <cstdint>
#include <stdexcept>

class QDomDocument;
class QIODevice;

// Trims characters up to U+0020 at both ends, the way every stored text is trimmed.
QString TrimControl(QStringView AText);
QStringView TrimControlView(QStringView AText);

// The element a data object reads from; a null element stands for "none".
using TXmlReadNode = QDomElement;

// Base of every data object: carries the name of its XML element, resets itself
// with Initialize, deep-copies with Duplicate, and writes and reads itself as a
// document. Subclasses set their own defaults in their constructor by calling
// Initialize once their members exist.
class TDOX_Base
{
public:
    explicit TDOX_Base(QString ANodeName);
    TDOX_Base() = delete;
    virtual ~TDOX_Base();

    const QString& NodeName() const { return FNodeName; }
    TLineBreak LineBreak() const { return FLineBreak; }
    void SetLineBreak(TLineBreak AValue) { FLineBreak = AValue; }
    TIndentType IndentType() const { return FIndentType; }
    void SetIndentType(TIndentType AValue) { FIndentType = AValue; }
    bool WriteBOM() const { return FWriteBOM; }
    void SetWriteBOM(bool AValue) { FWriteBOM = AValue; }
    std::uint16_t WriteCodePage() const { return FWriteCodePage; }
    void SetWriteCodePage(std::uint16_t AValue) { FWriteCodePage = AValue; }

    virtual void Initialize();
    virtual void Duplicate(const TDOX_Base* AObj);
    virtual void WriteToNode(const TXmlWriteNode& ANode) const;
    virtual void ReadFromNode(const TXmlReadNode& ANode);

    // The document under the root DocumentName ("Configuration" when blank).
    virtual QString SaveTo_String(const QString& ADocumentName = QString()) const;
    virtual bool SaveTo_Stream(QIODevice* AS, const QString& ADocumentName = QString()) const;
    // Replaces the file atomically: a failure leaves the old file whole.
    virtual bool SaveTo_File(const QString& AFQFilename, const QString& ADocumentName = QString()) const;
    // The bytes SaveTo_Stream writes (byte-order mark when set); empty on failure.
    QByteArray SaveTo_Bytes(const QString& ADocumentName = QString()) const;
    // The same bytes streamed to ATarget as they are made, never held whole; a
    // failure leaves part of the document there, so write to what can be discarded.
    bool WriteTo(QIODevice& ATarget, const QString& ADocumentName = QString()) const;

    // Documents nested deeper are refused before a DOM is built: no real
    // document comes near, and the DOM's cost grows faster than the square of
    // the depth, so one deep reply could hold a worker for minutes.
    static constexpr int kMaxDocumentDepth = 64;
    // Parses a whole document strictly, as every load does; on failure false,
    // with the reason in AError when given.
    static bool ParseDocument(const QString& AStr, QDomDocument& ADoc, QString* AError = nullptr);

    virtual bool LoadFrom_String(const QString& AStr);
    // Throws TStreamReadError when the stream cannot be read.
    virtual bool LoadFrom_Stream(QIODevice* AS);
    virtual bool LoadFrom_File(const QString& AFQFilename);

    // Element operations for WriteToNode and ReadFromNode.
    static void ChildNode_AddAndWrite(const TXmlWriteNode& ANode, const TDOX_Base* AObj);
    static void ChildNode_FindAndRead(const TXmlReadNode& ANode, TDOX_Base* AObj);

    static TXmlWriteNode ChildNode_Write_AsString(const TXmlWriteNode& ANode, QAnyStringView ANodeName, const QString& AValue);
    static TXmlWriteNode ChildNode_Write_AsBoolean(const TXmlWriteNode& ANode, QAnyStringView ANodeName, bool AValue);
    static TXmlWriteNode ChildNode_Write_AsInteger(const TXmlWriteNode& ANode, QAnyStringView ANodeName, std::int32_t AValue);
    static TXmlWriteNode ChildNode_Write_AsLongInt(const TXmlWriteNode& ANode, QAnyStringView ANodeName, std::int32_t AValue);
    static TXmlWriteNode ChildNode_Write_AsSingle(const TXmlWriteNode& ANode, QAnyStringView ANodeName, float AValue);
    static TXmlWriteNode ChildNode_Write_AsDouble(const TXmlWriteNode& ANode, QAnyStringView ANodeName, double AValue);
    static TXmlWriteNode ChildNode_Write_AsDateTime(const TXmlWriteNode& ANode, QAnyStringView ANodeName, TDateTime AValue);
    static TXmlWriteNode ChildNode_Write_AsDateTimeZ(const TXmlWriteNode& ANode, QAnyStringView ANodeName, TDateTime AValue);

    static QString ChildNode_Read_AsString(const TXmlReadNode& ANode, const QString& ANodeName, const QString& ADefault,
                                           TXmlReadNode* ANewNode = nullptr);
    static bool ChildNode_Read_AsBoolean(const TXmlReadNode& ANode, const QString& ANodeName, bool ADefault,
                                         TXmlReadNode* ANewNode = nullptr);
    static std::int32_t ChildNode_Read_AsInteger(const TXmlReadNode& ANode, const QString& ANodeName, std::int32_t ADefault,
                                                 TXmlReadNode* ANewNode = nullptr);
    static std::int32_t ChildNode_Read_AsLongInt(const TXmlReadNode& ANode, const QString& ANodeName, std::int32_t ADefault,
                                                 TXmlReadNode* ANewNode = nullptr);
    static float ChildNode_Read_AsSingle(const TXmlReadNode& ANode, const QString& ANodeName, float ADefault,
                                         TXmlReadNode* ANewNode = nullptr);
    static double ChildNode_Read_AsDouble(const TXmlReadNode& ANode, const QString& ANodeName, double ADefault,
                                          TXmlReadNode* ANewNode = nullptr);
    static TDateTime ChildNode_Read_AsDateTime(const TXmlReadNode& ANode, const QString& ANodeName, TDateTime ADefault,
                                               TXmlReadNode* ANewNode = nullptr);
    static TDateTime ChildNode_Read_AsDateTimeZ(const TXmlReadNode& ANode, const QString& ANodeName, TDateTime ADefault,
                                                TXmlReadNode* ANewNode = nullptr);

    static void Attribute_Write_AsString(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, const QString& AValue);
    static void Attribute_Write_AsBoolean(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, bool AValue);
    static void Attribute_Write_AsInteger(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, std::int32_t AValue);
    static void Attribute_Write_AsLongInt(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, std::int32_t AValue);
    static void Attribute_Write_AsSingle(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, float AValue);
    static void Attribute_Write_AsDouble(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, double AValue);
    static void Attribute_Write_AsDate(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, TDateTime AValue);
    static void Attribute_Write_AsTime(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, TDateTime AValue);
    static void Attribute_Write_AsDateTime(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, TDateTime AValue);
    static void Attribute_Write_AsDateTimeZ(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, TDateTime AValue);

    static QString Attribute_Read_AsString(const TXmlReadNode& ANode, const QString& AAttributeName, const QString& ADefault);
    static bool Attribute_Read_AsBoolean(const TXmlReadNode& ANode, const QString& AAttributeName, bool ADefault);
    static std::int32_t Attribute_Read_AsInteger(const TXmlReadNode& ANode, const QString& AAttributeName, std::int32_t ADefault);
    static std::int32_t Attribute_Read_AsLongInt(const TXmlReadNode& ANode, const QString& AAttributeName, std::int32_t ADefault);
    static float Attribute_Read_AsSingle(const TXmlReadNode& ANode, const QString& AAttributeName, float ADefault);
    static double Attribute_Read_AsDouble(const TXmlReadNode& ANode, const QString& AAttributeName, double ADefault);
    static TDateTime Attribute_Read_AsDate(const TXmlReadNode& ANode, const QString& AAttributeName, TDateTime ADefault);
    static TDateTime Attribute_Read_AsTime(const TXmlReadNode& ANode, const QString& AAttributeName, TDateTime ADefault);
    static TDateTime Attribute_Read_AsDateTime(const TXmlReadNode& ANode, const QString& AAttributeName, TDateTime ADefault);
    static TDateTime Attribute_Read_AsDateTimeZ(const TXmlReadNode& ANode, const QString& AAttributeName, TDateTime ADefault);

    // The text forms of the value types, shared by elements and attributes.
    static QString BooleanToText(bool AValue);
    static bool TextToBoolean(QStringView AText);
    static bool TryTextToInteger(QStringView AText, std::int32_t& AValue);

protected:
    TDOX_Base(const TDOX_Base&) = default;
    TDOX_Base& operator=(const TDOX_Base&) = default;

private:
    TLineBreak FLineBreak = TLineBreak::CRLF;
    TIndentType FIndentType = TIndentType::None;
    bool FWriteBOM = true;
    std::uint16_t FWriteCodePage = 65001;
    QString FNodeName;
};

// Raised by LoadFrom_Stream when the stream's bytes cannot be read.
class TStreamReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
