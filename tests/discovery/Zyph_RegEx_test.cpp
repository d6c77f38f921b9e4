/*
 * Checks TRegularExpression. Exec records groups for Match and MatchCount, three options change
 * case, anchor and dot behaviour, and Replace expands dollar substitutions. MatchCount counts
 * group 0 plus every group up to the last one that took part. Unset groups after that one are not
 * counted, while unset ones before it read as empty. A failed Exec, no Exec at all, or a new
 * expression leaves no groups.
 */
#include "discovery/Zyph_RegEx.h"

#include <gtest/gtest.h>

namespace {

struct TMatchCase
{
    const char* Name;
    const char* Pattern;
    const char* Text;
    // The expected value of MatchCount, including group 0.
    int MatchCount;
    std::vector<const char*> Groups; // group 0 first
};

// gtest shows a row by its name instead of its bytes, which hold pointers.
void PrintTo(const TMatchCase& ACase, std::ostream* AOut)
{
    *AOut << ACase.Name;
}

class RegExMatchCount : public ::testing::TestWithParam<TMatchCase>
{};

TEST_P(RegExMatchCount, CountsUpToTheLastGroupThatTookPart)
{
    const TMatchCase& c = GetParam();
    TRegularExpression re(QString::fromUtf8(c.Pattern));
    ASSERT_TRUE(re.Exec(QString::fromUtf8(c.Text)));
    EXPECT_EQ(re.MatchCount(), c.MatchCount);
    for (size_t i = 0; i < c.Groups.size(); ++i)
        EXPECT_EQ(re.Match(int(i)), QString::fromUtf8(c.Groups[i])) << "group " << i;
    // Reads past the last counted group, or at a negative index, return a null QString rather than
    // failing.
    EXPECT_EQ(re.Match(re.MatchCount()), QString());
    EXPECT_EQ(re.Match(-1), QString());
}

// With "(a)|(b)" on "b", group 1 is unset but group 2 took part, so the count is 3; on "a", group
// 2 follows the last set group, so the count is 2. The empty prefix and the name generator show
// each row under its Name, so names must be unique and use only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    , RegExMatchCount,
    ::testing::Values(
        // One group then three optional ones, only the first two filled.
        TMatchCase{"TrailingOptionalGroupsUnset", R"((\d+)(?:\.(\d+))?(?:\.(\d+))?(?:\.(\d+))?)", "1.22", 3, {"1.22", "1", "22"}},
        TMatchCase{"AllGroupsSet", R"((\d+)(?:\.(\d+))?(?:\.(\d+))?(?:\.(\d+))?)", "1.2.3.4", 5, {"1.2.3.4", "1", "2", "3", "4"}},
        TMatchCase{"NoGroups", "abc", "xxabcxx", 1, {"abc"}},
        // A group in the middle that did not take part reads as empty but is counted.
        TMatchCase{"MiddleGroupUnset", "(a)(x)?(b)", "ab", 4, {"ab", "a", "", "b"}},
        TMatchCase{"SecondAlternative", "(a)|(b)", "b", 3, {"b", "", "b"}}, TMatchCase{"FirstAlternative", "(a)|(b)", "a", 2, {"a", "a"}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(RegEx, FailedOrNoExecHasNoGroups)
{
    TRegularExpression re(QStringLiteral("(a)(b)"));
    EXPECT_EQ(re.MatchCount(), 0);
    EXPECT_TRUE(re.Exec(QStringLiteral("ab")));
    // A failed Exec after a successful one resets the recorded groups, so MatchCount drops back to
    // 0.
    EXPECT_FALSE(re.Exec(QStringLiteral("xy")));
    EXPECT_EQ(re.MatchCount(), 0);
    EXPECT_EQ(re.Match(0), QString());

    TRegularExpression invalid(QStringLiteral("(unclosed"));
    // An unclosed group makes the pattern invalid, so Exec fails and Replace returns the input
    // unchanged.
    EXPECT_FALSE(invalid.Exec(QStringLiteral("(unclosed")));
    EXPECT_EQ(invalid.Replace(QStringLiteral("keep"), QStringLiteral("x")), QStringLiteral("keep"));
}

TEST(RegEx, OptionsMapOntoTheEngine)
{
    const QString twoLines = QStringLiteral("first\nSecond");
    EXPECT_FALSE(TRegularExpression(QStringLiteral("second")).Exec(twoLines));
    EXPECT_TRUE(TRegularExpression(QStringLiteral("second"), roIgnoreCase).Exec(twoLines));

    // Without roMultiLine, ^ and $ anchor only at the ends of the whole text.
    EXPECT_FALSE(TRegularExpression(QStringLiteral("^Second$")).Exec(twoLines));
    EXPECT_TRUE(TRegularExpression(QStringLiteral("^Second$"), roMultiLine).Exec(twoLines));

    // Without roSingleLine, the dot does not match the line break.
    EXPECT_FALSE(TRegularExpression(QStringLiteral("first.Second")).Exec(twoLines));
    EXPECT_TRUE(TRegularExpression(QStringLiteral("first.Second"), roSingleLine).Exec(twoLines));
    // roNone adds nothing when combined, and $ still matches at the very end of the text.
    EXPECT_TRUE(TRegularExpression(QStringLiteral("FIRST.second$"), roIgnoreCase | roSingleLine | roNone).Exec(twoLines));
}

TEST(RegEx, SetExpressionKeepsOptionsAndForgetsTheLastMatch)
{
    TRegularExpression re(QStringLiteral("a(b)"), roIgnoreCase);
    ASSERT_TRUE(re.Exec(QStringLiteral("AB")));
    re.SetExpression(QStringLiteral("c(d)"));
    EXPECT_EQ(re.MatchCount(), 0);
    // "xCD" matches "c(d)" only because roIgnoreCase survives SetExpression; the group returns the
    // text's own "D".
    ASSERT_TRUE(re.Exec(QStringLiteral("xCD")));
    EXPECT_EQ(re.Match(1), QStringLiteral("D"));
}

TEST(RegEx, ReplaceUsesSubstitutionSyntax)
{
    struct
    {
        const char* Pattern;
        const char* Input;
        const char* Replacement;
        const char* Expected;
    } const cases[] = {
        {R"((\w+)@(\w+))", "a@b c@d", "$2 at $1", "b at a d at c"},
        {R"((?<user>\w+)@(\w+))", "a@b", "${user}/${2}", "a/b"},
        {"o", "foo", "[$&]", "f[o][o]"},
        {"o", "foo", "$$", "f$$"},
        {"x*", "ab", "-", "-a-b-"},
        {"z", "abc", "$1", "abc"},
        {"(b)", "abc", "$", "a$c"},
    };
    // "$$" gives one literal dollar per match, "x*" also matches the empty string at each
    // position, a pattern with no match leaves the input alone, and a lone "$" stays literal.
    for (const auto& c : cases) {
        TRegularExpression re(QString::fromUtf8(c.Pattern));
        EXPECT_EQ(re.Replace(QString::fromUtf8(c.Input), QString::fromUtf8(c.Replacement)), QString::fromUtf8(c.Expected))
            << c.Pattern << " on " << c.Input;
    }
}

} // namespace
