// The character count's shortcut for texts whose every character stands alone counts what the
// boundary search counts.
#include "core/graphemes.h"

#include <gtest/gtest.h>

namespace parlendo {
namespace {

TEST(GraphemeCount, ShortcutAgreesWithTheBoundarySearch)
{
    // Beside every character of the shortcut's ranges: what may join a cluster, and what may not.
    const QString neighbours[] = {QStringLiteral("a"),          QStringLiteral("\n"),     QStringLiteral("\r"),
                                  QStringLiteral("\u0301"),     QStringLiteral("\u200d"), QStringLiteral("\u4f60"),
                                  QStringLiteral("\U0001F44D"), QStringLiteral("\u302a")};
    const std::pair<char16_t, char16_t> ranges[] = {
        {0, 0x2ff}, {0x3000, 0x303f}, {0x4e00, 0x4e40}, {0x9fc0, 0x9fff}, {0xff01, 0xff60}};
    for (const auto &[first, last] : ranges) {
        for (char16_t c = first; c <= last; ++c) {
            for (const QString &n : neighbours) {
                for (const QString &text : {QString(QChar(c)) + n, n + QChar(c), QString(QChar(c)) + QChar(c)}) {
                    ASSERT_EQ(graphemeCount(text), graphemeClusters(text).size()) << std::hex << int(c);
                }
            }
        }
    }
    EXPECT_EQ(graphemeCount(QStringLiteral("a\r\nb\n\r")), 5);  // a, CR LF, b, LF, CR
    EXPECT_EQ(graphemeCount(QStringLiteral("\u4f60\u597d\u3002")), 3);
    EXPECT_EQ(graphemeCount(QString()), 0);
}

}  // namespace
}  // namespace parlendo
