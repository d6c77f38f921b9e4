/*
 * Wraps QRegularExpression so that a pattern is compiled from flag options, run with Exec, and its
 * outcome kept for later reads. Exec stores the match, a matched flag and the subject's length.
 * MatchCount, GetMatch and MatchedWhole read only that stored state, so they describe the most
 * recent Exec. SetExpression drops that state. Replace does not use Exec's state: it walks every
 * match itself and expands the template through Expand.
 */
#include "discovery/Zyph_RegEx.h"

TRegularExpression::TRegularExpression(const QString& AExpression, TRegExOptions AOptions) : FOptions(AOptions)
{
    SetExpression(AExpression);
}

void TRegularExpression::SetExpression(const QString& AExpression)
{
    // QRegularExpression compiles lazily, on the first match.
    FRegex = QRegularExpression(AExpression, ToPatternOptions(FOptions));
    // Clearing the old match means Matched, MatchCount and GetMatch report nothing until Exec runs
    // against the new pattern.
    FMatch = QRegularExpressionMatch();
    FMatched = false;
    FSubjectLength = 0;
}

QRegularExpression::PatternOptions TRegularExpression::ToPatternOptions(TRegExOptions AOptions)
{
    // Each flag maps to one Qt option; roSingleLine becomes DotMatchesEverything so that '.' also
    // matches newlines, and roNone yields no options.
    QRegularExpression::PatternOptions result = QRegularExpression::NoPatternOption;
    if (AOptions.testFlag(roIgnoreCase))
        result |= QRegularExpression::CaseInsensitiveOption;
    if (AOptions.testFlag(roMultiLine))
        result |= QRegularExpression::MultilineOption;
    if (AOptions.testFlag(roSingleLine))
        result |= QRegularExpression::DotMatchesEverythingOption;
    return result;
}

bool TRegularExpression::Exec(const QString& AValue)
{
    // An invalid pattern is never run: the match becomes empty and Exec returns false.
    FMatch = FRegex.isValid() ? FRegex.match(AValue) : QRegularExpressionMatch();
    FMatched = FRegex.isValid() && FMatch.hasMatch();
    // Kept for MatchedWhole, which needs the subject's length after the string itself is gone.
    FSubjectLength = AValue.size();
    return FMatched;
}

int TRegularExpression::MatchCount() const
{
    // PCRE reports one more than the highest group that was set, which is what
    // lastCapturedIndex carries; trailing groups that did not take part are not counted.
    return FMatched ? FMatch.lastCapturedIndex() + 1 : 0;
}

QString TRegularExpression::GetMatch(int AIndex) const
{
    if (AIndex < 0 || AIndex >= MatchCount())
        return QString();
    const QString group = FMatch.captured(AIndex);
    return group.isNull() ? QString() : group;
}

bool TRegularExpression::MatchedWhole() const
{
    // Whole means group 0 starts at 0 and ends at the stored length: for the subject abc, the
    // pattern b matches but not as a whole.
    return FMatched && FMatch.capturedStart(0) == 0 && FMatch.capturedEnd(0) == FSubjectLength;
}

QString TRegularExpression::Replace(const QString& AInputStr, const QString& AReplaceStr) const
{
    if (!FRegex.isValid())
        return AInputStr;
    QString result;
    qsizetype last = 0;
    auto it = FRegex.globalMatch(AInputStr);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the text between the previous match's end and this match's start, then the
        // expanded replacement; pattern o, template 0 and input foo give f00.
        result += QStringView(AInputStr).mid(last, m.capturedStart(0) - last);
        result += Expand(m, AReplaceStr);
        last = m.capturedEnd(0);
    }
    result += QStringView(AInputStr).mid(last);
    return result;
}

QString TRegularExpression::Expand(const QRegularExpressionMatch& AMatch, const QString& ATemplate)
{
    QString out;
    const qsizetype n = ATemplate.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = ATemplate[i];
        // A lone '$' at the end, or any character that is not '$', is copied as is.
        if (c != u'$' || i + 1 >= n) {
            out += c;
            continue;
        }
        const QChar next = ATemplate[i + 1];
        if (next == u'$') {
            out += u'$';
            ++i;
        } else if (next == u'&') {
            out += AMatch.captured(0);
            ++i;
        } else if (next.isDigit() && next.unicode() < 128) {
            qsizetype j = i + 1;
            int group = 0;
            // Reads at most three digits: $1234 refers to group 123 followed by a literal 4.
            while (j < n && ATemplate[j].unicode() >= '0' && ATemplate[j].unicode() <= '9' && group < 100)
                group = group * 10 + (ATemplate[j++].unicode() - '0');
            out += AMatch.captured(group);
            i = j - 1;
        } else if (next == u'{') {
            const qsizetype close = ATemplate.indexOf(u'}', i + 2);
            // Without a closing brace the '$' is kept, and the brace is copied on the next turn.
            if (close < 0) {
                out += c;
                continue;
            }
            const QString ref = ATemplate.mid(i + 2, close - i - 2);
            bool numeric = false;
            // ${2} picks group 2 by number; any other text between the braces names a group.
            const int group = ref.toInt(&numeric);
            out += numeric ? AMatch.captured(group) : AMatch.captured(ref);
            i = close;
        } else {
            out += c;
        }
    }
    return out;
}
