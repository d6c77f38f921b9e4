#include "dataobject/Zyph_XmlCoder.h"

#include <QLatin1StringView>

namespace {

struct TEntity
{
    QLatin1StringView Text;
    char16_t Char;
};

// In the order of unescaping; "&amp;" last so that "&amp;lt;" gives "&lt;".
constexpr TEntity Entities[] = {
    {QLatin1StringView("&gt;"), u'>'},   {QLatin1StringView("&lt;"), u'<'},    {QLatin1StringView("&#37;"), u'%'},
    {QLatin1StringView("&quot;"), u'"'}, {QLatin1StringView("&apos;"), u'\''}, {QLatin1StringView("&amp;"), u'&'},
};

const TEntity* EntityOf(QChar AChar)
{
    for (const TEntity& entity : Entities) {
        if (entity.Char == AChar.unicode())
            return &entity;
    }
    return nullptr;
}

} // namespace

// One pass gives what the six replacements in turn give: "&" is escaped and no
// inserted entity holds a character that another replacement looks for.
QString TXmlCoder::Escape(const QString& AString)
{
    qsizetype i = 0;
    while (i < AString.size() && !EntityOf(AString[i]))
        ++i;
    if (i == AString.size())
        return AString;

    QString result;
    result.reserve(AString.size() + AString.size() / 4 + 8);
    result.append(QStringView(AString).first(i));
    for (; i < AString.size(); ++i) {
        if (const TEntity* entity = EntityOf(AString[i]))
            result.append(entity->Text);
        else
            result.append(AString[i]);
    }
    return result;
}

// One pass again: entities never overlap, and a replaced character never forms a
// new entity with its neighbours, so this equals the six replacements in order.
QString TXmlCoder::Unescape(const QString& AString)
{
    qsizetype i = AString.indexOf(u'&');
    if (i < 0)
        return AString;

    const QStringView text(AString);
    QString result;
    result.reserve(AString.size());
    result.append(text.first(i));
    while (i < text.size()) {
        const QChar c = text[i];
        const TEntity* match = nullptr;
        if (c == u'&') {
            for (const TEntity& entity : Entities) {
                if (text.sliced(i).startsWith(entity.Text)) {
                    match = &entity;
                    break;
                }
            }
        }
        if (match) {
            result.append(QChar(match->Char));
            i += match->Text.size();
        } else {
            result.append(c);
            ++i;
        }
    }
    return result;
}
