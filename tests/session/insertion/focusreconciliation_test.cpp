/*
 * Checks two text functions on plain values, with no session or field behind them. The first part
 * feeds a table of field states to resolveAXFocusFinalValue, which answers with the whole new
 * field value or with nothing when the field must be left alone. The second checks how
 * removeASRRepetition halves a doubled text, once and twice in a row.
 */
#include "session/insertion/finaltextprocessor.h"
#include "session/insertion/focusreconciliation.h"

#include <gtest/gtest.h>

#include <ostream>

namespace parlendo {
namespace {

struct ReconciliationCase {
    // Becomes part of the test's name, so it must be unique and hold just letters, digits and
    // underscores.
    const char *name;
    // nullopt is a field that could not be read, an empty string one that was read and is empty.
    std::optional<QString> existing;
    // Text to keep in front of the dictation. It is tried before the interim: with field and
    // interim both "note: hel", replacing the interim would leave "hello" and lose "note: ".
    QString base;
    // Partial text the final one replaces: alone ("hel" to "hello"), doubled ("helhel" to "hello")
    // or at the end ("x hel" to "x hello").
    QString interim;
    QString finalText;
    // Values we wrote earlier. They alone tell our text from the user's: a field holding "hello"
    // resolves to "hello" if listed here, and to nullopt if not.
    QStringList ownWrites;
    std::optional<QString> expected;
};

// Without this, GoogleTest would print a failing row as raw bytes.
void PrintTo(const ReconciliationCase &c, std::ostream *os) { *os << c.name; }

// The same word in 4 and 5 UTF-16 units. Lengths are therefore not interchangeable: cutting the
// composed form's 4 units off "x " plus the decomposed one would leave "x c".
const QString kCafeComposed = QStringLiteral("caf\u00e9");
const QString kCafeDecomposed = QStringLiteral("cafe\u0301");

class Reconciliation : public ::testing::TestWithParam<ReconciliationCase> {};

TEST_P(Reconciliation, ResolvesTheValueToWrite)
{
    const ReconciliationCase &c = GetParam();
    const std::optional<QString> resolved =
        resolveAXFocusFinalValue(c.existing, c.base, c.interim, c.finalText, c.ownWrites);
    // Must stop the test on a mismatch, as the comparison below dereferences both optionals after
    // testing just one.
    ASSERT_EQ(resolved.has_value(), c.expected.has_value());
    if (resolved) {
        EXPECT_TRUE(sameText(*resolved, *c.expected)) << resolved->toStdString();
    }
}

const QString abc = QStringLiteral("abc");
const QString hello = QStringLiteral("hello");

INSTANTIATE_TEST_SUITE_P(
    Rules, Reconciliation,
    ::testing::Values(
        ReconciliationCase{"r1_blank_final", QStringLiteral("x"), {}, {}, QStringLiteral("  \n"), {}, std::nullopt},
        ReconciliationCase{"r2_unreadable_field", std::nullopt, {}, {}, hello, {}, hello},
        ReconciliationCase{"r2_final_trimmed", std::nullopt, {}, {}, QStringLiteral(" hello\n"), {}, hello},
        ReconciliationCase{"r3_our_earlier_write", hello, {}, {}, hello, {hello}, hello},
        ReconciliationCase{"r3_user_text_matching_is_not_ours", hello, {}, {}, hello, {}, std::nullopt},
        ReconciliationCase{"r4_our_write_doubled", abc + abc, {}, {}, abc, {abc}, abc},
        ReconciliationCase{"r4_user_text_doubled_is_not_ours", abc + abc, {}, {}, abc, {}, std::nullopt},
        ReconciliationCase{"r5_empty_field", QString(), {}, {}, hello, {}, hello},
        ReconciliationCase{"r6_base_kept",
                           QStringLiteral("note: hel"),
                           QStringLiteral("note: "),
                           QStringLiteral("hel"),
                           hello,
                           {},
                           QStringLiteral("note: hello")},
        ReconciliationCase{"r6_before_interim_rules",
                           QStringLiteral("note: hel"),
                           QStringLiteral("note: "),
                           QStringLiteral("note: hel"),
                           hello,
                           {},
                           QStringLiteral("note: hello")},
        ReconciliationCase{"r6_base_split_inside_a_character",
                           QStringLiteral("cafe\u0301 x"),
                           QStringLiteral("cafe"),
                           {},
                           hello,
                           {},
                           std::nullopt},
        ReconciliationCase{"r7_interim_alone", QStringLiteral("hel"), {}, QStringLiteral("hel"), hello, {}, hello},
        ReconciliationCase{"r8_interim_twice", QStringLiteral("helhel"), {}, QStringLiteral("hel"), hello, {}, hello},
        ReconciliationCase{"r9_interim_at_end",
                           QStringLiteral("x hel"),
                           {},
                           QStringLiteral("hel"),
                           hello,
                           {},
                           QStringLiteral("x hello")},
        ReconciliationCase{"r10_ours_already_there",
                           QStringLiteral("greeting hello"),
                           {},
                           {},
                           hello,
                           {QStringLiteral("greeting hello")},
                           QStringLiteral("greeting hello")},
        ReconciliationCase{"r10_user_text_ending_alike_is_not_ours",
                           QStringLiteral("greeting hello"),
                           {},
                           {},
                           hello,
                           {},
                           std::nullopt},
        ReconciliationCase{"r11_unrelated", QStringLiteral("unrelated"), {}, {}, hello, {hello}, std::nullopt},
        ReconciliationCase{
            "canonical_field_equals_our_write", kCafeDecomposed, {}, {}, kCafeComposed, {kCafeComposed}, kCafeComposed},
        ReconciliationCase{"canonical_interim",
                           QStringLiteral("x ") + kCafeDecomposed,
                           {},
                           kCafeComposed,
                           QStringLiteral("caf\u00e9s"),
                           {},
                           QStringLiteral("x caf\u00e9s")},
        ReconciliationCase{"suffix_never_splits_a_character",
                           QStringLiteral("xe\u0301"),
                           {},
                           QStringLiteral("e"),
                           hello,
                           {},
                           std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

struct RepetitionCase {
    // Shown by SCOPED_TRACE and not part of a test name, so blanks and commas are fine.
    const char *name;
    QString text;
    QString expected;
};

// Two routes lead to a cut. Equal halves keep one half, from four characters up: 好好 stays, with
// its blanks. Two sentences alike but for blanks and end marks keep the first, so 真的吗！真的吗？ gives
// 真的吗！. Three equal sentences stay.
TEST(RemoveASRRepetition, UndoesOnlyWholeDoubling)
{
    const RepetitionCase cases[] = {
        {"three chars", QStringLiteral("aaa"), QStringLiteral("aaa")},
        {"two chars", QStringLiteral(" 好好 "), QStringLiteral(" 好好 ")},
        {"even halves, blanks around", QStringLiteral("  你好世界你好世界\n"), QStringLiteral("你好世界")},
        {"two sentences", QStringLiteral("你好。 你好。"), QStringLiteral("你好。")},
        {"terminal marks differ", QStringLiteral("真的吗！真的吗？"), QStringLiteral("真的吗！")},
        {"ascii full stop no terminator", QStringLiteral("Hi there. Hi there."), QStringLiteral("Hi there. Hi there.")},
        {"three sentences", QStringLiteral("好。好。好。"), QStringLiteral("好。好。好。")},
        {"four runs halved once", QStringLiteral("abababab"), QStringLiteral("abab")},
        {"emoji counted whole", QStringLiteral("👍🏽👍🏽👍🏽👍🏽"), QStringLiteral("👍🏽👍🏽")},
        {"different sentences", QStringLiteral("你好！再见！"), QStringLiteral("你好！再见！")},
        {"empty key", QStringLiteral("！？！？"), QStringLiteral("！？")},
    };
    for (const RepetitionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // UTF-8 strings let a failure print readable text.
        EXPECT_EQ(removeASRRepetition(c.text).toStdString(), c.expected.toStdString());
    }
}

TEST(RemoveASRRepetition, FourRunsOnALocalEnginePathLeaveOneRun)
{
    // The engine's handler halves once, the pipeline again.
    EXPECT_EQ(removeASRRepetition(removeASRRepetition(QStringLiteral("abababab"))), QStringLiteral("ab"));
    // The first pass leaves "aa", which is too short for the second to halve; "abab" above still
    // has four characters and is halved again.
    EXPECT_EQ(removeASRRepetition(removeASRRepetition(QStringLiteral("aaaa"))), QStringLiteral("aa"));
}

}  // namespace
}  // namespace parlendo
