/*
 * Stores data objects as XML documents and reads them back. Saving makes a root element named by
 * the caller, or "Configuration" when the name is blank, appends the object's own element under it
 * and lets the virtual WriteToNode fill it through TXmlWriter. Loading decodes UTF-8 with or
 * without a byte-order mark, refuses over-deep text, parses it into a DOM, finds the object's
 * element below the root and hands it to the virtual ReadFromNode. The static ChildNode_ and
 * Attribute_ helpers give every value type one text form, and each reader falls back to the
 * caller's default when the element or attribute is absent or its text does not parse.
 */
#include "dataobject/Zyph_XML_DataObject_Base.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QXmlStreamReader>

namespace {

// The UTF-8 byte-order mark, which DecodeDocumentBytes strips before decoding.
const QByteArray kBOM("\xEF\xBB\xBF");

QString DocumentRootName(const QString& ADocumentName)
{
    // Trimmed first, so a name of only spaces or line breaks also falls back to the default root.
    const QString name = TrimControl(ADocumentName);
    return name.isEmpty() ? QStringLiteral("Configuration") : name;
}

QString DecodeDocumentBytes(const QByteArray& ABytes)
{
    const bool bom = ABytes.startsWith(kBOM);
    // Only a mark at the very start is skipped; the rest is read as UTF-8 whatever the document
    // declares.
    return QString::fromUtf8(bom ? ABytes.constData() + 3 : ABytes.constData(), ABytes.size() - (bom ? 3 : 0));
}

QString DoubleToText(double AValue)
{
    // Uses the default locale and 15 significant digits, so the decimal separator follows that
    // locale; TextToDouble reads with the same locale.
    return QLocale().toString(AValue, 'g', 15);
}

std::optional<double> TextToDouble(const QString& AText)
{
    bool ok = false;
    const double v = QLocale().toDouble(AText, &ok);
    // Text the locale cannot read as a number yields no value, and the callers then use their
    // default.
    return ok ? std::optional<double>(v) : std::nullopt;
}

TXmlReadNode FindChild(const TXmlReadNode& ANode, const QString& AName, TXmlReadNode* ANewNode)
{
    // A null parent gives a null child without a lookup; only the first element of that name
    // counts.
    TXmlReadNode child = ANode.isNull() ? TXmlReadNode() : ANode.firstChildElement(AName);
    // The found element, or a null one, is handed back so the caller can read further values from
    // it.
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
            // Depth counts open elements: <a><b/></a> peaks at 2, so a limit of 64 allows 64
            // levels and the 65th start tag ends the scan.
            if (++depth > AMaxDepth)
                return false;
            break;
        case QXmlStreamReader::EndElement: --depth; break;
        default: break;
        }
    }
    // A syntax error also ends the loop, since atEnd turns true on error, so malformed text passes
    // here and setContent reports it.
    return true;
}

} // namespace

QStringView TrimControlView(QStringView AText)
{
    qsizetype begin = 0, end = AText.size();
    // Every code up to U+0020 counts, so space, tab, CR and LF go, but U+00A0 and other Unicode
    // spaces stay; "\t 42\r\n" becomes "42", and text of only such characters becomes empty once
    // begin meets end.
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

TDOX_Base::TDOX_Base(QString ANodeName) : FNodeName(std::move(ANodeName))
{}

TDOX_Base::~TDOX_Base() = default;

void TDOX_Base::Initialize()
{
    // Resets only the output format; the node name is kept.
    FLineBreak = TLineBreak::CRLF;
    FIndentType = TIndentType::None;
    FWriteBOM = true;
    FWriteCodePage = 65001;
}

void TDOX_Base::Duplicate(const TDOX_Base* AObj)
{
    // Initialize is virtual, so a subclass's members are reset too before copying; a null source
    // leaves the object reset.
    Initialize();
    if (!AObj)
        return;
    // Only name, byte-order flag and code page are copied; line break and indent type keep what
    // Initialize just set.
    FNodeName = AObj->FNodeName;
    FWriteBOM = AObj->FWriteBOM;
    FWriteCodePage = AObj->FWriteCodePage;
}

void TDOX_Base::WriteToNode(const TXmlWriteNode&) const
{}

void TDOX_Base::ReadFromNode(const TXmlReadNode&)
{
    // Reading starts from defaults, so values a document lacks do not survive from before the
    // load; Initialize being virtual, subclass members are reset as well.
    Initialize();
}

// --- documents -------------------------------------------------------------

QByteArray TDOX_Base::SaveTo_Bytes(const QString& ADocumentName) const
{
    TXmlWriter writer(FLineBreak, FIndentType, FWriteBOM);
    // The root wraps the object's element: an object named "Settings" saved as "App" gives
    // <App><Settings>…</Settings></App>.
    const TXmlWriteNode root = writer.Root(DocumentRootName(ADocumentName));
    try {
        // Any std::exception from WriteToNode ends the save with an empty result instead of
        // propagating.
        ChildNode_AddAndWrite(root, this);
    } catch (const std::exception&) {
        return {};
    }
    QByteArray bytes;
    // Both a throw and a failed Finish give the same empty array, which callers take as failure.
    if (!writer.Finish(bytes))
        return {};
    return bytes;
}

bool TDOX_Base::WriteTo(QIODevice& ATarget, const QString& ADocumentName) const
{
    TXmlWriter writer(FLineBreak, FIndentType, FWriteBOM, &ATarget);
    const TXmlWriteNode root = writer.Root(DocumentRootName(ADocumentName));
    try {
        ChildNode_AddAndWrite(root, this);
    } catch (const std::exception&) {
        // Returns without finishing the document; whatever was already sent stays on the device.
        return false;
    }
    return writer.Finish();
}

QString TDOX_Base::SaveTo_String(const QString& ADocumentName) const
{
    // The byte-order mark is dropped, so the string starts at the XML itself; a failed save gives
    // an empty string.
    return DecodeDocumentBytes(SaveTo_Bytes(ADocumentName));
}

bool TDOX_Base::SaveTo_Stream(QIODevice* AS, const QString& ADocumentName) const
{
    if (!AS)
        return false;
    const QByteArray bytes = SaveTo_Bytes(ADocumentName);
    // Empty bytes are how SaveTo_Bytes reports failure, so nothing is written then.
    if (bytes.isEmpty())
        return false;
    // A short write counts as failure, though the written part stays on the device.
    return AS->write(bytes) == bytes.size();
}

bool TDOX_Base::SaveTo_File(const QString& AFQFilename, const QString& ADocumentName) const
{
    // Creates missing parent folders first; if they cannot be made, no file is touched.
    if (!QDir().mkpath(QFileInfo(AFQFilename).absolutePath()))
        return false;
    // Written beside the target and renamed over it, so a failed write never
    // leaves a truncated file.
    QSaveFile file(AFQFilename);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!WriteTo(file, ADocumentName)) {
        // Discards the temporary copy, so the existing file stays as it was.
        file.cancelWriting();
        return false;
    }
    // Only commit replaces the target; it returns false when the final step fails.
    return file.commit();
}

bool TDOX_Base::ParseDocument(const QString& AStr, QDomDocument& ADoc, QString* AError)
{
    // Checked before parsing, so ADoc is left untouched on this failure.
    if (!DepthWithin(AStr, kMaxDocumentDepth)) {
        if (AError)
            *AError = QStringLiteral("elements nested deeper than %1 levels").arg(kMaxDocumentDepth);
        return false;
    }
    QString message;
    int line = 0, column = 0;
    if (!ADoc.setContent(AStr, &message, &line, &column)) {
        if (AError) {
            if (message.endsWith(u'.'))
                message.chop(1);
            *AError = QStringLiteral("%1 at line %2, column %3").arg(message).arg(line).arg(column);
        }
        return false;
    }
    return true;
}

bool TDOX_Base::LoadFrom_String(const QString& AStr)
{
    QDomDocument doc;
    if (!ParseDocument(AStr, doc))
        return false;
    // The root's name is not checked, so a document saved under any root name loads as long as the
    // object's element sits directly under it.
    const QDomElement root = doc.documentElement();
    if (root.isNull())
        return false;
    const QDomElement own = root.firstChildElement(FNodeName);
    // When the element is missing, ReadFromNode is never called and the object keeps its current
    // values.
    if (own.isNull())
        return false;
    ReadFromNode(own);
    return true;
}

bool TDOX_Base::LoadFrom_Stream(QIODevice* AS)
{
    if (!AS)
        return false;
    // Unlike a null stream, which gives false, an unreadable one throws.
    if (!AS->isReadable())
        throw TStreamReadError("the stream cannot be read");
    const QByteArray bytes = AS->readAll();
    // A random-access device still short of its end after readAll was read only in part;
    // sequential devices skip this check.
    if (!AS->atEnd() && !AS->isSequential())
        throw TStreamReadError("the stream could not be read to its end");
    return LoadFrom_String(DecodeDocumentBytes(bytes));
}

bool TDOX_Base::LoadFrom_File(const QString& AFQFilename)
{
    QFile file(AFQFilename);
    // A missing or unopenable file gives false without throwing, unlike an unreadable stream.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // A read error gives false rather than parsing a partial document.
    if (file.error() != QFileDevice::NoError)
        return false;
    return LoadFrom_String(DecodeDocumentBytes(bytes));
}

// --- value text forms ------------------------------------------------------

QString TDOX_Base::BooleanToText(bool AValue)
{
    return AValue ? QStringLiteral("true") : QStringLiteral("false");
}

bool TDOX_Base::TextToBoolean(QStringView AText)
{
    // Exactly four characters, compared after folding ASCII a–z only, so "true", "TRUE" and "tRuE"
    // are true, while "1", "yes", " true" and every other text are false.
    if (AText.size() != 4)
        return false;
    static constexpr char16_t kTrue[] = u"TRUE";
    for (int i = 0; i < 4; ++i) {
        char16_t c = AText[i].unicode();
        if (c >= 'a' && c <= 'z')
            c = char16_t(c - 'a' + 'A');
        if (c != kTrue[i])
            return false;
    }
    return true;
}

bool TDOX_Base::TryTextToInteger(QStringView AText, std::int32_t& AValue)
{
    qsizetype i = 0;
    bool negative = false;
    // One optional sign, then one or more ASCII digits and nothing else; spaces, separators and
    // other scripts' digits fail, and empty text or a lone sign fails at the next check.
    if (i < AText.size() && (AText[i] == u'-' || AText[i] == u'+')) {
        negative = AText[i] == u'-';
        ++i;
    }
    if (i >= AText.size())
        return false;
    std::int64_t v = 0;
    for (; i < AText.size(); ++i) {
        const char16_t c = AText[i].unicode();
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // Stopping once past 2^31 keeps the 64-bit sum from overflowing on long digit strings,
        // while 2147483648 still passes so that "-2147483648" can become INT32_MIN.
        if (v > std::int64_t(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    // "2147483648" passes the loop but fails here; "-2147483648" negates to INT32_MIN and
    // succeeds. On every failure AValue keeps what it had.
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    AValue = std::int32_t(v);
    return true;
}

// --- element operations ----------------------------------------------------

void TDOX_Base::ChildNode_AddAndWrite(const TXmlWriteNode& ANode, const TDOX_Base* AObj)
{
    if (ANode.IsNull() || !AObj)
        return;
    // The element takes the object's own name, and the virtual WriteToNode fills it.
    AObj->WriteToNode(ANode.AppendChild(AObj->NodeName()));
}

void TDOX_Base::ChildNode_FindAndRead(const TXmlReadNode& ANode, TDOX_Base* AObj)
{
    if (ANode.isNull() || !AObj)
        return;
    // With no element of that name the object is not touched, not even reset by Initialize, so its
    // earlier values stay.
    const TXmlReadNode child = ANode.firstChildElement(AObj->NodeName());
    if (!child.isNull())
        AObj->ReadFromNode(child);
}

TXmlWriteNode TDOX_Base::ChildNode_Write_AsString(const TXmlWriteNode& ANode, QAnyStringView ANodeName, const QString& AValue)
{
    if (ANode.IsNull())
        return {};
    const TXmlWriteNode child = ANode.AppendChild(ANodeName);
    // Element text is stored trimmed, matching the trimming ChildNode_Read_AsString does; the
    // child is returned so callers can add attributes to it.
    child.SetText(TrimControlView(AValue));
    return child;
}

TXmlWriteNode TDOX_Base::ChildNode_Write_AsBoolean(const TXmlWriteNode& ANode, QAnyStringView ANodeName, bool AValue)
{
    return ChildNode_Write_AsString(ANode, ANodeName, BooleanToText(AValue));
}

TXmlWriteNode TDOX_Base::ChildNode_Write_AsInteger(const TXmlWriteNode& ANode, QAnyStringView ANodeName, std::int32_t AValue)
{
    return ChildNode_Write_AsString(ANode, ANodeName, QString::number(AValue));
}

TXmlWriteNode TDOX_Base::ChildNode_Write_AsLongInt(const TXmlWriteNode& ANode, QAnyStringView ANodeName, std::int32_t AValue)
{
    // Both integer names write the same 32-bit text.
    return ChildNode_Write_AsInteger(ANode, ANodeName, AValue);
}

TXmlWriteNode TDOX_Base::ChildNode_Write_AsSingle(const TXmlWriteNode& ANode, QAnyStringView ANodeName, float AValue)
{
    // The float is widened and written with 15 significant digits, so 0.1f appears as
    // 0.100000001490116 rather than 0.1.
    return ChildNode_Write_AsString(ANode, ANodeName, DoubleToText(AValue));
}

TXmlWriteNode TDOX_Base::ChildNode_Write_AsDouble(const TXmlWriteNode& ANode, QAnyStringView ANodeName, double AValue)
{
    return ChildNode_Write_AsString(ANode, ANodeName, DoubleToText(AValue));
}

TXmlWriteNode TDOX_Base::ChildNode_Write_AsDateTime(const TXmlWriteNode& ANode, QAnyStringView ANodeName, TDateTime AValue)
{
    return ChildNode_Write_AsString(ANode, ANodeName, TDateTimeTool::DateTime_ToString(AValue));
}

TXmlWriteNode TDOX_Base::ChildNode_Write_AsDateTimeZ(const TXmlWriteNode& ANode, QAnyStringView ANodeName, TDateTime AValue)
{
    return ChildNode_Write_AsString(ANode, ANodeName, TDateTimeTool::DateTimeZ_ToString(AValue));
}

QString TDOX_Base::ChildNode_Read_AsString(const TXmlReadNode& ANode, const QString& ANodeName, const QString& ADefault,
                                           TXmlReadNode* ANewNode)
{
    const TXmlReadNode child = FindChild(ANode, ANodeName, ANewNode);
    // An element that is present but empty gives an empty string, not the default.
    return child.isNull() ? ADefault : TrimControl(child.text());
}

bool TDOX_Base::ChildNode_Read_AsBoolean(const TXmlReadNode& ANode, const QString& ANodeName, bool ADefault, TXmlReadNode* ANewNode)
{
    const TXmlReadNode child = FindChild(ANode, ANodeName, ANewNode);
    // The text is not trimmed here, so "true" with surrounding spaces or line breaks reads as
    // false, not as the default.
    return child.isNull() ? ADefault : TextToBoolean(child.text());
}

std::int32_t TDOX_Base::ChildNode_Read_AsInteger(const TXmlReadNode& ANode, const QString& ANodeName, std::int32_t ADefault,
                                                 TXmlReadNode* ANewNode)
{
    const TXmlReadNode child = FindChild(ANode, ANodeName, ANewNode);
    std::int32_t value = ADefault;
    // Also untrimmed: " 42" fails TryTextToInteger and gives the default, as an absent element
    // does.
    if (!child.isNull() && !TryTextToInteger(child.text(), value))
        value = ADefault;
    return value;
}

std::int32_t TDOX_Base::ChildNode_Read_AsLongInt(const TXmlReadNode& ANode, const QString& ANodeName, std::int32_t ADefault,
                                                 TXmlReadNode* ANewNode)
{
    return ChildNode_Read_AsInteger(ANode, ANodeName, ADefault, ANewNode);
}

float TDOX_Base::ChildNode_Read_AsSingle(const TXmlReadNode& ANode, const QString& ANodeName, float ADefault, TXmlReadNode* ANewNode)
{
    // The float default is widened for the double read and the result narrowed back to float.
    return float(ChildNode_Read_AsDouble(ANode, ANodeName, ADefault, ANewNode));
}

double TDOX_Base::ChildNode_Read_AsDouble(const TXmlReadNode& ANode, const QString& ANodeName, double ADefault, TXmlReadNode* ANewNode)
{
    const TXmlReadNode child = FindChild(ANode, ANodeName, ANewNode);
    // An absent element or text the default locale cannot read gives the default.
    return child.isNull() ? ADefault : TextToDouble(child.text()).value_or(ADefault);
}

TDateTime TDOX_Base::ChildNode_Read_AsDateTime(const TXmlReadNode& ANode, const QString& ANodeName, TDateTime ADefault,
                                               TXmlReadNode* ANewNode)
{
    const TXmlReadNode child = FindChild(ANode, ANodeName, ANewNode);
    return child.isNull() ? ADefault : TDateTimeTool::DateTime_FromString(child.text(), ADefault);
}

TDateTime TDOX_Base::ChildNode_Read_AsDateTimeZ(const TXmlReadNode& ANode, const QString& ANodeName, TDateTime ADefault,
                                                TXmlReadNode* ANewNode)
{
    const TXmlReadNode child = FindChild(ANode, ANodeName, ANewNode);
    return child.isNull() ? ADefault : TDateTimeTool::DateTimeZ_FromString(child.text(), ADefault);
}

// --- attribute operations --------------------------------------------------

void TDOX_Base::Attribute_Write_AsString(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, const QString& AValue)
{
    // Attribute values are stored as given, untrimmed, unlike element text.
    ANode.SetAttribute(AAttributeName, AValue);
}

void TDOX_Base::Attribute_Write_AsBoolean(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, bool AValue)
{
    ANode.SetAttribute(AAttributeName, BooleanToText(AValue));
}

void TDOX_Base::Attribute_Write_AsInteger(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, std::int32_t AValue)
{
    ANode.SetAttribute(AAttributeName, QString::number(AValue));
}

void TDOX_Base::Attribute_Write_AsLongInt(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, std::int32_t AValue)
{
    ANode.SetAttribute(AAttributeName, QString::number(AValue));
}

void TDOX_Base::Attribute_Write_AsSingle(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, float AValue)
{
    // Widened to double like the element form, so the same 15-digit text results.
    ANode.SetAttribute(AAttributeName, DoubleToText(AValue));
}

void TDOX_Base::Attribute_Write_AsDouble(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, double AValue)
{
    ANode.SetAttribute(AAttributeName, DoubleToText(AValue));
}

void TDOX_Base::Attribute_Write_AsDate(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, TDateTime AValue)
{
    // Date alone and time alone exist only as attributes; the element helpers have just the
    // date-time forms.
    ANode.SetAttribute(AAttributeName, TDateTimeTool::Date_ToString(AValue));
}

void TDOX_Base::Attribute_Write_AsTime(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, TDateTime AValue)
{
    ANode.SetAttribute(AAttributeName, TDateTimeTool::Time_ToString(AValue));
}

void TDOX_Base::Attribute_Write_AsDateTime(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, TDateTime AValue)
{
    ANode.SetAttribute(AAttributeName, TDateTimeTool::DateTime_ToString(AValue));
}

void TDOX_Base::Attribute_Write_AsDateTimeZ(const TXmlWriteNode& ANode, QAnyStringView AAttributeName, TDateTime AValue)
{
    ANode.SetAttribute(AAttributeName, TDateTimeTool::DateTimeZ_ToString(AValue));
}

namespace {

// The attribute's value when present.
std::optional<QString> AttributeText(const TXmlReadNode& ANode, const QString& AName)
{
    // hasAttribute keeps an absent attribute apart from an empty one; only absence, or a null
    // element, yields no value.
    if (ANode.isNull() || !ANode.hasAttribute(AName))
        return std::nullopt;
    return ANode.attribute(AName);
}

} // namespace

QString TDOX_Base::Attribute_Read_AsString(const TXmlReadNode& ANode, const QString& AAttributeName, const QString& ADefault)
{
    // An empty attribute gives an empty string and is not trimmed; only a missing one gives
    // ADefault.
    return AttributeText(ANode, AAttributeName).value_or(ADefault);
}

bool TDOX_Base::Attribute_Read_AsBoolean(const TXmlReadNode& ANode, const QString& AAttributeName, bool ADefault)
{
    const auto text = AttributeText(ANode, AAttributeName);
    // Untrimmed like the element form, so " true" reads as false.
    return text ? TextToBoolean(*text) : ADefault;
}

std::int32_t TDOX_Base::Attribute_Read_AsInteger(const TXmlReadNode& ANode, const QString& AAttributeName, std::int32_t ADefault)
{
    const auto text = AttributeText(ANode, AAttributeName);
    std::int32_t value = ADefault;
    // A present attribute that is not a whole number within 32 bits gives the default.
    if (text && !TryTextToInteger(*text, value))
        value = ADefault;
    return value;
}

std::int32_t TDOX_Base::Attribute_Read_AsLongInt(const TXmlReadNode& ANode, const QString& AAttributeName, std::int32_t ADefault)
{
    return Attribute_Read_AsInteger(ANode, AAttributeName, ADefault);
}

float TDOX_Base::Attribute_Read_AsSingle(const TXmlReadNode& ANode, const QString& AAttributeName, float ADefault)
{
    return float(Attribute_Read_AsDouble(ANode, AAttributeName, ADefault));
}

double TDOX_Base::Attribute_Read_AsDouble(const TXmlReadNode& ANode, const QString& AAttributeName, double ADefault)
{
    const auto text = AttributeText(ANode, AAttributeName);
    // An unreadable number gives the default, just as a missing attribute does.
    return text ? TextToDouble(*text).value_or(ADefault) : ADefault;
}

TDateTime TDOX_Base::Attribute_Read_AsDate(const TXmlReadNode& ANode, const QString& AAttributeName, TDateTime ADefault)
{
    const auto text = AttributeText(ANode, AAttributeName);
    return text ? TDateTimeTool::Date_FromString(*text, ADefault) : ADefault;
}

TDateTime TDOX_Base::Attribute_Read_AsTime(const TXmlReadNode& ANode, const QString& AAttributeName, TDateTime ADefault)
{
    const auto text = AttributeText(ANode, AAttributeName);
    return text ? TDateTimeTool::Time_FromString(*text, ADefault) : ADefault;
}

TDateTime TDOX_Base::Attribute_Read_AsDateTime(const TXmlReadNode& ANode, const QString& AAttributeName, TDateTime ADefault)
{
    const auto text = AttributeText(ANode, AAttributeName);
    return text ? TDateTimeTool::DateTime_FromString(*text, ADefault) : ADefault;
}

TDateTime TDOX_Base::Attribute_Read_AsDateTimeZ(const TXmlReadNode& ANode, const QString& AAttributeName, TDateTime ADefault)
{
    const auto text = AttributeText(ANode, AAttributeName);
    return text ? TDateTimeTool::DateTimeZ_FromString(*text, ADefault) : ADefault;
}
