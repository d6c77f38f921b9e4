/*
 * Tests the model enum helpers: each ordinal's stored text, display text and player count, the
 * loose parsing of free text into a model, and that both texts of every known model parse back to
 * it.
 */
#include "discovery/Data_ZAQModel.h"

#include <gtest/gtest.h>

namespace {

TEST(ZAQModel, TextsAndPlayerCounts)
{
    struct
    {
        TZAQModel Model;
        const char* Text;
        const char* Pretty;
        int Players;
    } const cases[] = {
        {omUnknown, "Unknown", "Unknown", 1},
        {omVARN, "VARN", "VARN", 6},
        {omVenn, "Venn", "Venn", 1},
        {omDAX, "DAX", "DAX", 1},
        {omPalo, "Palo", "Palo", 2},
        {omZAQ1, "ZAQ1", "ZAQ 1", 3},
        {omZAQ2, "ZAQ2", "ZAQ 2", 3},
        {omZAQ3, "ZAQ3", "ZAQ 3", 4},
        {omVARN2, "VARN2", "VARN 2", 4},
        {omCardo, "Cardo", "Cardo", 4},
        // Ordinals outside the table behave as omUnknown.
        {TZAQModel(10), "Unknown", "Unknown", 1},
        {TZAQModel(255), "Unknown", "Unknown", 1},
    };
    // Ordinals 10 and 255 lie outside the ten known models and must give the unknown texts and one
    // player.
    for (const auto& c : cases) {
        EXPECT_EQ(TZAQModelHelper::ToString(c.Model), QString::fromUtf8(c.Text)) << int(c.Model);
        EXPECT_EQ(TZAQModelHelper::ToPrettyString(c.Model), QString::fromUtf8(c.Pretty)) << int(c.Model);
        EXPECT_EQ(TZAQModelHelper::PlayerCount(c.Model), c.Players) << int(c.Model);
    }
}

// Parsing trims, allows a space or hyphen before the variant, and falls back to omZAQ1 for ZAQ and
// omVARN for VARN when no listed variant follows; blank or unmatched text gives omUnknown. The
// rows with several digits, "ZAQ 12" and "ZAQ 32", fix exactly which variant is chosen.
TEST(ZAQModel, FromString)
{
    struct
    {
        const char* Text;
        TZAQModel Model;
    } const cases[] = {
        {"zaq 2", omZAQ2},
        {"  Zaq2\t", omZAQ2},
        {"ZAQ-2", omZAQ2},
        {"ZAQ", omZAQ1},
        {"ZAQ 12", omZAQ1},
        {"zaq3", omZAQ3},
        {"ZAQ 32", omZAQ2},
        {"varn 2", omVARN2},
        {"varn", omVARN},
        {"VARN-II", omVARN},
        {"Cardo", omCardo},
        {"venn", omVenn},
        {"DAX", omDAX},
        {"palo", omPalo},
        {"", omUnknown},
        {"unknown", omUnknown},
        {"   ", omUnknown},
        {"Z A Q", omUnknown},
        // Earlier words win: VARN is tested before ZAQ and CARDO.
        {"VARN ZAQ", omVARN},
        {"cardo zaq 3", omZAQ3},
        // Only a to z are upper-cased.
        {"ＺＡＱ", omUnknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TZAQModelHelper::FromString(QString::fromUtf8(c.Text)), c.Model) << '"' << c.Text << '"';
}

// Ordinals 0 to 9 are the ten models of the table above, so FromString must invert both ToString
// and ToPrettyString for every known model.
TEST(ZAQModel, EveryStoredAndDisplayTextReadsBack)
{
    for (int ordinal = 0; ordinal <= 9; ++ordinal) {
        const auto model = TZAQModel(ordinal);
        EXPECT_EQ(TZAQModelHelper::FromString(TZAQModelHelper::ToString(model)), model) << ordinal;
        EXPECT_EQ(TZAQModelHelper::FromString(TZAQModelHelper::ToPrettyString(model)), model) << ordinal;
    }
}

} // namespace
