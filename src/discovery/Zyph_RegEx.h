#pragma once

#include <QFlags>
#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QString>

enum TRegExOption : unsigned {
    roNone = 0,
    roIgnoreCase = 1 << 0,
    roMultiLine = 1 << 1,
    roSingleLine = 1 << 2,
};
Q_DECLARE_FLAGS(TRegExOptions, TRegExOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TRegExOptions)

// The system's regular-expression interface on top of PCRE2 (QRegularExpression).
// It remembers the outcome of the last Exec so callers can read groups by index.
class TRegularExpression
{
public:
    TRegularExpression() = default;
    explicit TRegularExpression(const QString& AExpression, TRegExOptions AOptions = roNone);

    void SetExpression(const QString& AExpression);
    TRegExOptions Options() const { return FOptions; }

    // Searches Value for the first match; unanchored unless the pattern says so.
    bool Exec(const QString& AValue);
    bool Matched() const { return FMatched; }

    // One more than the highest group that took part in the last match; 0 without one.
    int MatchCount() const;
    // Group Index of the last match; empty outside 0 .. MatchCount-1 or when the group
    // did not take part.
    QString GetMatch(int AIndex) const;
    QString Match(int AIndex) const { return GetMatch(AIndex); }
    // Whether the last match spans the whole of the text given to Exec.
    bool MatchedWhole() const;

    // Every match replaced; ReplaceStr uses PCRE2's substitution syntax:
    // $n, ${n}, ${name}, $& and $$.
    QString Replace(const QString& AInputStr, const QString& AReplaceStr) const;

    bool IsValid() const { return FRegex.isValid(); }

private:
    static QRegularExpression::PatternOptions ToPatternOptions(TRegExOptions AOptions);
    static QString Expand(const QRegularExpressionMatch& AMatch, const QString& ATemplate);

    TRegExOptions FOptions = roNone;
    QRegularExpression FRegex;
    QRegularExpressionMatch FMatch;
    qsizetype FSubjectLength = 0;
    bool FMatched = false;
};
