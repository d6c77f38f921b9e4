#include "dataobject/Zyph_XML_DataObject_Base.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QLocale>
#include <QSaveFile>
#include <QXmlStreamReader>

namespace {

const QByteArray kBOM("\xEF\xBB\xBF");

QString DocumentRootName(const QString& ADocumentName)
{
    const QString name = TrimControl(ADocumentName);
    return name.isEmpty() ? QStringLiteral("Configuration") : name;
}

QString DecodeDocumentBytes(const QByteArray& ABytes)
{
    const bool bom = ABytes.startsWith(kBOM);
    return QString::fromUtf8(bom ? ABytes.constData() + 3 : ABytes.constData(), ABytes.size() - (bom ? 3 : 0));
}

QString DoubleToText(double AValue)
{
    return QLocale().toString(AValue, 'g', 15);
}

std::optional<double> TextToDouble(const QString& AText)
{
    bool ok = false;
    const double v = QLocale().toDouble(AText, &ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

TXmlReadNode FindChild(const TXmlReadNode& ANode, const QString& AName, TXmlReadNode* ANewNode)
{
    TXmlReadNode child = ANode.isNull() ? TXmlReadNode() : ANode.firstChildElement(AName);
    if (ANewNode)
        *ANewNode = child;
    return child;
}

// Whether no element lies deeper than AMaxDepth, the document element being at
// depth 1. The stream reader sees elements exactly as the DOM's parser does (it
// is the same reader), those of expanded entities included, while markup inside
// comments, CDATA, instructions and values is none; it stops at the first
// element too deep, and leaves every other fault to the DOM to report.
bool DepthWithin(const QString& AText, int AMaxDepth)
{
    QXmlStreamReader reader(AText);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > AMaxDepth)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace

QStringView TrimControlView(QStringView AText)
{
    qsizetype begin = 0, end = AText.size();
    while (begin < end && AText[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && AText[end - 1].unicode() <= 0x20)
        --end;
    return AText.mid(begin, end - begin);
}

QString TrimControl(QStringView AText)
{
    return TrimControlView(AText).toString();
}

// --- core ------------------------------------------------------------------

TDOX_Base::TDOX_Base(QString ANodeName) : FNodeName(std::move(ANodeName)) {}

TDOX_Base::~TDOX_Base() = default;

void TDOX_Base::Initialize()
{
    FLineBreak = TLineBreak::CRLF;
    FIndentType = TIndentType::None;
    FWriteBOM = true;
    FWriteCodePage = 65001;
}

void TDOX_Base::Duplicate(const TDOX_Base* Obj)
{
    Initialize();
    if (!Obj)
        return;
    FNodeName = Obj->FNodeName;
    FWriteBOM = Obj->FWriteBOM;
    FWriteCodePage = Obj->FWriteCodePage;
}

void TDOX_Base::WriteToNode(const TXmlWriteNode&) const {}

void TDOX_Base::ReadFromNode(const TXmlReadNode&)
{
    Initialize();
}

// --- documents -------------------------------------------------------------

QByteArray TDOX_Base::SaveTo_Bytes(const QString& DocumentName) const
{
    TXmlWriter writer(FLineBreak, FIndentType, FWriteBOM);
    const TXmlWriteNode root = writer.Root(DocumentRootName(DocumentName));
    try {
        ChildNode_AddAndWrite(root, this);
    } catch (const std::exception&) {
        return {};
    }
    QByteArray bytes;
    if (!writer.Finish(bytes))
        return {};
    return bytes;
}

QString TDOX_Base::SaveTo_String(const QString& DocumentName) const
{
    return DecodeDocumentBytes(SaveTo_Bytes(DocumentName));
}

bool TDOX_Base::SaveTo_Stream(QIODevice* S, const QString& DocumentName) const
{
    if (!S)
        return false;
    const QByteArray bytes = SaveTo_Bytes(DocumentName);
    if (bytes.isEmpty())
        return false;
    return S->write(bytes) == bytes.size();
}

bool TDOX_Base::SaveTo_File(const QString& FQFilename, const QString& DocumentName) const
{
    if (!QDir().mkpath(QFileInfo(FQFilename).absolutePath()))
        return false;
    const QByteArray bytes = SaveTo_Bytes(DocumentName);
    if (bytes.isEmpty())
        return false;
    // Written beside the target and renamed over it, so a failed write never
    // leaves a truncated file.
    QSaveFile file(FQFilename);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool TDOX_Base::ParseDocument(const QString& Str, QDomDocument& ADoc, QString* AError)
{
    if (!DepthWithin(Str, kMaxDocumentDepth)) {
        if (AError)
            *AError = QStringLiteral("elements nested deeper than %1 levels").arg(kMaxDocumentDepth);
        return false;
    }
    QString message;
    int line = 0, column = 0;
    if (!ADoc.setContent(Str, &message, &line, &column)) {
        if (AError) {
            if (message.endsWith(u'.'))
                message.chop(1);
            *AError = QStringLiteral("%1 at line %2, column %3").arg(message).arg(line).arg(column);
        }
        return false;
    }
    return true;
}

bool TDOX_Base::LoadFrom_String(const QString& Str)
{
    QDomDocument doc;
    if (!ParseDocument(Str, doc))
        return false;
    const QDomElement root = doc.documentElement();
    if (root.isNull())
        return false;
    const QDomElement own = root.firstChildElement(FNodeName);
    if (own.isNull())
        return false;
    ReadFromNode(own);
    return true;
}

bool TDOX_Base::LoadFrom_Stream(QIODevice* S)
{
    if (!S)
        return false;
    if (!S->isReadable())
        throw TStreamReadError("the stream cannot be read");
    const QByteArray bytes = S->readAll();
    if (!S->atEnd() && !S->isSequential())
        throw TStreamReadError("the stream could not be read to its end");
    return LoadFrom_String(DecodeDocumentBytes(bytes));
}

bool TDOX_Base::LoadFrom_File(const QString& FQFilename)
{
    QFile file(FQFilename);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    return LoadFrom_String(DecodeDocumentBytes(bytes));
}

// --- value text forms ------------------------------------------------------

QString TDOX_Base::BooleanToText(bool Value)
{
    return Value ? QStringLiteral("true") : QStringLiteral("false");
}

bool TDOX_Base::TextToBoolean(QStringView Text)
{
    if (Text.size() != 4)
        return false;
    static constexpr char16_t kTrue[] = u"TRUE";
    for (int i = 0; i < 4; ++i) {
        char16_t c = Text[i].unicode();
        if (c >= 'a' && c <= 'z')
            c = char16_t(c - 'a' + 'A');
        if (c != kTrue[i])
            return false;
    }
    return true;
}

bool TDOX_Base::TryTextToInteger(QStringView Text, std::int32_t& Value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < Text.size() && (Text[i] == u'-' || Text[i] == u'+')) {
        negative = Text[i] == u'-';
        ++i;
    }
    if (i >= Text.size())
        return false;
    std::int64_t v = 0;
    for (; i < Text.size(); ++i) {
        const char16_t c = Text[i].unicode();
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        if (v > std::int64_t(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    Value = std::int32_t(v);
    return true;
}

// --- element operations ----------------------------------------------------

void TDOX_Base::ChildNode_AddAndWrite(const TXmlWriteNode& ANode, const TDOX_Base* AObj)
{
    if (ANode.IsNull() || !AObj)
        return;
    AObj->WriteToNode(ANode.AppendChild(AObj->NodeName()));
}

void TDOX_Base::ChildNode_FindAndRead(const TXmlReadNode& ANode, TDOX_Base* AObj)
{
    if (ANode.isNull() || !AObj)
        return;
    const TXmlReadNode child = ANode.firstChildElement(AObj->NodeName());
    if (!child.isNull())
        AObj->ReadFromNode(child);
}

TXmlWriteNode TDOX_Base::ChildNode_Write_AsString(const TXmlWriteNode& ANode, QAnyStringView ANodeName, const QString& Value)
{
    if (ANode.IsNull())
        return {};
    const TXmlWriteNode child = ANode.AppendChild(ANodeName);
    child.SetText(TrimControlView(Value));
    return child;
}

TXmlWriteNode TDOX_Base::ChildNode_Write_AsBoolean(const TXmlWriteNode& ANode, QAnyStringView ANodeName, bool Value)
{
    return ChildNode_Write_AsString(ANode, ANodeName, BooleanToText(Value));
}

TXmlWriteNode TDOX_Base::ChildNode_Write_AsInteger(const TXmlWriteNode& ANode, QAnyStringView ANodeName, std::int32_t Value)
{
    return ChildNode_Write_AsString(ANode, ANodeName, QString::number(Value));
}

TXmlWriteNode TDOX_Base::ChildNode_Write_AsLongInt(const TXmlWriteNode& ANode, QAnyStringView ANodeName, std::int32_t Value)
{
    return ChildNode_Write_AsInteger(ANode, ANodeName, Value);
}

TXmlWriteNode TDOX_Base::ChildNode_Write_AsSingle(const TXmlWriteNode& ANode, QAnyStringView ANodeName, float Value)
{
    return ChildNode_Write_AsString(ANode, ANodeName, DoubleToText(Value));
}

TXmlWriteNode TDOX_Base::ChildNode_Write_AsDouble(const TXmlWriteNode& ANode, QAnyStringView ANodeName, double Value)
{
    return ChildNode_Write_AsString(ANode, ANodeName, DoubleToText(Value));
}

TXmlWriteNode TDOX_Base::ChildNode_Write_AsDateTime(const TXmlWriteNode& ANode, QAnyStringView ANodeName, TDateTime Value)
{
    return ChildNode_Write_AsString(ANode, ANodeName, TDateTimeTool::DateTime_ToString(Value));
}

TXmlWriteNode TDOX_Base::ChildNode_Write_AsDateTimeZ(const TXmlWriteNode& ANode, QAnyStringView ANodeName, TDateTime Value)
{
    return ChildNode_Write_AsString(ANode, ANodeName, TDateTimeTool::DateTimeZ_ToString(Value));
}

QString TDOX_Base::ChildNode_Read_AsString(const TXmlReadNode& ANode, const QString& ANodeName, const QString& Default, TXmlReadNode* NewNode)
{
    const TXmlReadNode child = FindChild(ANode, ANodeName, NewNode);
    return child.isNull() ? Default : TrimControl(child.text());
}

bool TDOX_Base::ChildNode_Read_AsBoolean(const TXmlReadNode& ANode, const QString& ANodeName, bool Default, TXmlReadNode* NewNode)
{
    const TXmlReadNode child = FindChild(ANode, ANodeName, NewNode);
    return child.isNull() ? Default : TextToBoolean(child.text());
}

std::int32_t TDOX_Base::ChildNode_Read_AsInteger(const TXmlReadNode& ANode, const QString& ANodeName, std::int32_t Default, TXmlReadNode* NewNode)
{
    const TXmlReadNode child = FindChild(ANode, ANodeName, NewNode);
    std::int32_t value = Default;
    if (!child.isNull() && !TryTextToInteger(child.text(), value))
        value = Default;
    return value;
}

std::int32_t TDOX_Base::ChildNode_Read_AsLongInt(const TXmlReadNode& ANode, const QString& ANodeName, std::int32_t Default, TXmlReadNode* NewNode)
{
    return ChildNode_Read_AsInteger(ANode, ANodeName, Default, NewNode);
}

float TDOX_Base::ChildNode_Read_AsSingle(const TXmlReadNode& ANode, const QString& ANodeName, float Default, TXmlReadNode* NewNode)
{
    return float(ChildNode_Read_AsDouble(ANode, ANodeName, Default, NewNode));
}

double TDOX_Base::ChildNode_Read_AsDouble(const TXmlReadNode& ANode, const QString& ANodeName, double Default, TXmlReadNode* NewNode)
{
    const TXmlReadNode child = FindChild(ANode, ANodeName, NewNode);
    return child.isNull() ? Default : TextToDouble(child.text()).value_or(Default);
}

TDateTime TDOX_Base::ChildNode_Read_AsDateTime(const TXmlReadNode& ANode, const QString& ANodeName, TDateTime Default, TXmlReadNode* NewNode)
{
    const TXmlReadNode child = FindChild(ANode, ANodeName, NewNode);
    return child.isNull() ? Default : TDateTimeTool::DateTime_FromString(child.text(), Default);
}

TDateTime TDOX_Base::ChildNode_Read_AsDateTimeZ(const TXmlReadNode& ANode, const QString& ANodeName, TDateTime Default, TXmlReadNode* NewNode)
{
    const TXmlReadNode child = FindChild(ANode, ANodeName, NewNode);
    return child.isNull() ? Default : TDateTimeTool::DateTimeZ_FromString(child.text(), Default);
}

// --- attribute operations --------------------------------------------------

void TDOX_Base::Attribute_Write_AsString(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, const QString& Value)
{
    ANode.SetAttribute(AAttributeName, Value);
}

void TDOX_Base::Attribute_Write_AsBoolean(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, bool Value)
{
    ANode.SetAttribute(AAttributeName, BooleanToText(Value));
}

void TDOX_Base::Attribute_Write_AsInteger(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, std::int32_t Value)
{
    ANode.SetAttribute(AAttributeName, QString::number(Value));
}

void TDOX_Base::Attribute_Write_AsLongInt(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, std::int32_t Value)
{
    ANode.SetAttribute(AAttributeName, QString::number(Value));
}

void TDOX_Base::Attribute_Write_AsSingle(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, float Value)
{
    ANode.SetAttribute(AAttributeName, DoubleToText(Value));
}

void TDOX_Base::Attribute_Write_AsDouble(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, double Value)
{
    ANode.SetAttribute(AAttributeName, DoubleToText(Value));
}

void TDOX_Base::Attribute_Write_AsDate(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, TDateTime Value)
{
    ANode.SetAttribute(AAttributeName, TDateTimeTool::Date_ToString(Value));
}

void TDOX_Base::Attribute_Write_AsTime(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, TDateTime Value)
{
    ANode.SetAttribute(AAttributeName, TDateTimeTool::Time_ToString(Value));
}

void TDOX_Base::Attribute_Write_AsDateTime(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, TDateTime Value)
{
    ANode.SetAttribute(AAttributeName, TDateTimeTool::DateTime_ToString(Value));
}

void TDOX_Base::Attribute_Write_AsDateTimeZ(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, TDateTime Value)
{
    ANode.SetAttribute(AAttributeName, TDateTimeTool::DateTimeZ_ToString(Value));
}

namespace {

// The attribute's value when present.
std::optional<QString> AttributeText(const TXmlReadNode& ANode, const QString& AName)
{
    if (ANode.isNull() || !ANode.hasAttribute(AName))
        return std::nullopt;
    return ANode.attribute(AName);
}

} // namespace

QString TDOX_Base::Attribute_Read_AsString(const TXmlReadNode& ANode, const QString& AAttributeName, const QString& Default)
{
    return AttributeText(ANode, AAttributeName).value_or(Default);
}

bool TDOX_Base::Attribute_Read_AsBoolean(const TXmlReadNode& ANode, const QString& AAttributeName, bool Default)
{
    const auto text = AttributeText(ANode, AAttributeName);
    return text ? TextToBoolean(*text) : Default;
}

std::int32_t TDOX_Base::Attribute_Read_AsInteger(const TXmlReadNode& ANode, const QString& AAttributeName, std::int32_t Default)
{
    const auto text = AttributeText(ANode, AAttributeName);
    std::int32_t value = Default;
    if (text && !TryTextToInteger(*text, value))
        value = Default;
    return value;
}

std::int32_t TDOX_Base::Attribute_Read_AsLongInt(const TXmlReadNode& ANode, const QString& AAttributeName, std::int32_t Default)
{
    return Attribute_Read_AsInteger(ANode, AAttributeName, Default);
}

float TDOX_Base::Attribute_Read_AsSingle(const TXmlReadNode& ANode, const QString& AAttributeName, float Default)
{
    return float(Attribute_Read_AsDouble(ANode, AAttributeName, Default));
}

double TDOX_Base::Attribute_Read_AsDouble(const TXmlReadNode& ANode, const QString& AAttributeName, double Default)
{
    const auto text = AttributeText(ANode, AAttributeName);
    return text ? TextToDouble(*text).value_or(Default) : Default;
}

TDateTime TDOX_Base::Attribute_Read_AsDate(const TXmlReadNode& ANode, const QString& AAttributeName, TDateTime Default)
{
    const auto text = AttributeText(ANode, AAttributeName);
    return text ? TDateTimeTool::Date_FromString(*text, Default) : Default;
}

TDateTime TDOX_Base::Attribute_Read_AsTime(const TXmlReadNode& ANode, const QString& AAttributeName, TDateTime Default)
{
    const auto text = AttributeText(ANode, AAttributeName);
    return text ? TDateTimeTool::Time_FromString(*text, Default) : Default;
}

TDateTime TDOX_Base::Attribute_Read_AsDateTime(const TXmlReadNode& ANode, const QString& AAttributeName, TDateTime Default)
{
    const auto text = AttributeText(ANode, AAttributeName);
    return text ? TDateTimeTool::DateTime_FromString(*text, Default) : Default;
}

TDateTime TDOX_Base::Attribute_Read_AsDateTimeZ(const TXmlReadNode& ANode, const QString& AAttributeName, TDateTime Default)
{
    const auto text = AttributeText(ANode, AAttributeName);
    return text ? TDateTimeTool::DateTimeZ_FromString(*text, Default) : Default;
}
