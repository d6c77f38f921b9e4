/*
 * Maps each TZAQModel ordinal to its stored text, display text and player count through one table,
 * and guesses a model from free text by looking for key words in a fixed order.
 */
#include "discovery/Data_ZAQModel.h"

#include "dataobject/Zyph_XML_DataObject_Base.h"

namespace {

struct TModelInfo
{
    const char16_t* Text;
    const char16_t* Pretty;
    int Players;
};

// Row i belongs to ordinal i, so a new model needs its row at the position of its enumerator.
constexpr TModelInfo kModels[] = {
    {u"Unknown", u"Unknown", 1}, {u"VARN", u"VARN", 6},  {u"Venn", u"Venn", 1},  {u"DAX", u"DAX", 1},      {u"Palo", u"Palo", 2},
    {u"ZAQ1", u"ZAQ 1", 3},      {u"ZAQ2", u"ZAQ 2", 3}, {u"ZAQ3", u"ZAQ 3", 4}, {u"VARN2", u"VARN 2", 4}, {u"Cardo", u"Cardo", 4},
};

const TModelInfo& Info(TZAQModel AModel)
{
    const auto ordinal = std::size_t(AModel);
    // Ordinal 12, past the ten rows, reads the omUnknown row.
    return ordinal < std::size(kModels) ? kModels[ordinal] : kModels[omUnknown];
}

// Upper-cases a to z only, so no locale can change what matches.
QString AsciiUpper(QString AText)
{
    for (QChar& c : AText)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    return AText;
}

} // namespace

QString TZAQModelHelper::ToString(TZAQModel AModel)
{
    return QString::fromUtf16(Info(AModel).Text);
}

QString TZAQModelHelper::ToPrettyString(TZAQModel AModel)
{
    return QString::fromUtf16(Info(AModel).Pretty);
}

int TZAQModelHelper::PlayerCount(TZAQModel AModel)
{
    return Info(AModel).Players;
}

TZAQModel TZAQModelHelper::FromString(const QString& AModel)
{
    const QString text = AsciiUpper(TrimControl(AModel));
    // Order matters: "VARN" with any digit 2 gives omVARN2, as for "varn 2" or "VARN 12"; a ZAQ
    // text is tested for 1, then 2, then 3, so "ZAQ 12" and plain "ZAQ" both give omZAQ1.
    if (text.contains(u"VARN"))
        return text.contains(u'2') ? omVARN2 : omVARN;
    if (text.contains(u"VENN"))
        return omVenn;
    if (text.contains(u"DAX"))
        return omDAX;
    if (text.contains(u"PALO"))
        return omPalo;
    if (text.contains(u"ZAQ")) {
        if (text.contains(u'1'))
            return omZAQ1;
        if (text.contains(u'2'))
            return omZAQ2;
        if (text.contains(u'3'))
            return omZAQ3;
        return omZAQ1;
    }
    if (text.contains(u"CARDO"))
        return omCardo;
    return omUnknown;
}
