// The lab's pure rules: identifiers, format tests, the address check, progress and the prompt.
#include "correction/correctionprompts.h"
#include "models/labrules.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// Repeats a whole piece, so a letter and its combining mark stay together; a count of 0 gives an
// empty string.
QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(LabModelId, FollowsTheNamingRules)
{
    // One such letter takes two QChars and four UTF-8 bytes. The case with 50 of them therefore
    // shows that the limit of 48 counts letters, not QChars: the expected text is 96 QChars long
    // and, at 192 bytes, stays below the byte limit.
    const QString bigLetter = QString::fromUcs4(U"\U00020000", 1);  // CJK Extension B, outside the BMP
    // Separators split the name into pieces, which are joined by hyphens. In "a - b" the pieces
    // are "a", "-" and "b", hence "a---b". Two limits apply to the result: 48 letters and 234
    // bytes. A Thai letter with its vowel sign takes 6 bytes, so 39 pairs make exactly 234 and a
    // fortieth would make 240, although 48 letters are not yet reached.
    const struct {
        const char *name;
        QString input;
        QStringList taken;
        QString expected;
    } cases[] = {
        {"brackets and blanks split", QStringLiteral("Large V3 (turbo)"), {}, QStringLiteral("large-v3-turbo")},
        {"dots split, hyphens and underscores stay",
         QStringLiteral("Qwen2.5-1.5B-Instruct-Q4_K_M"),
         {},
         QStringLiteral("qwen2-5-1-5b-instruct-q4_k_m")},
        {"a lone hyphen is a piece", QStringLiteral("a - b"), {}, QStringLiteral("a---b")},
        {"folder name with a dot", QStringLiteral("Qwen2.5-0.5B-4bit"), {}, QStringLiteral("qwen2-5-0-5b-4bit")},
        {"only separators", QStringLiteral(" .()[] "), {}, QStringLiteral("custom")},
        {"only separators, second time", QStringLiteral("..."), {QStringLiteral("custom")}, QStringLiteral("custom-2")},
        {"Chinese letters stay", QStringLiteral("通义千问 小模型"), {}, QStringLiteral("通义千问-小模型")},
        {"full lower-case mapping", QStringLiteral("İSTANBUL"), {}, QStringLiteral("i\u0307stanbul")},
        {"a combining mark stays with its letter",
         QStringLiteral("Cafe\u0301 Model"),
         {},
         QStringLiteral("cafe\u0301-model")},
        {"cut at 48 characters", repeated(QStringLiteral("a"), 60), {}, repeated(QStringLiteral("a"), 48)},
        {"the cut counts a letter with its mark as one",
         repeated(QStringLiteral("a"), 47) + QStringLiteral("e\u0301xyz"),
         {},
         repeated(QStringLiteral("a"), 47) + QStringLiteral("e\u0301")},
        {"the cut may end in a hyphen",
         repeated(QStringLiteral("a"), 47) + QStringLiteral(" bcd"),
         {},
         repeated(QStringLiteral("a"), 47) + QStringLiteral("-")},
        {"letters outside the BMP are kept and cut at 48", repeated(bigLetter, 50), {}, repeated(bigLetter, 48)},
        {"cut by bytes too: 39 Thai letters with their vowel sign fill the 234 bytes a file name leaves",
         repeated(QStringLiteral("\u0E01\u0E34"), 60),
         {},
         repeated(QStringLiteral("\u0E01\u0E34"), 39)},
        {"the next free suffix",
         QStringLiteral("Model"),
         {QStringLiteral("model"), QStringLiteral("model-2")},
         QStringLiteral("model-3")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as UTF-8 std::string, which GoogleTest prints readably when a case fails.
        EXPECT_EQ(makeLabModelId(c.input, c.taken).toStdString(), c.expected.toStdString());
    }
}

TEST(LabModelId, AllSuffixesTakenGivesALowerCaseUuid)
{
    // The bare id and the suffixes 2 to 99 are all taken, 99 ids in total, so no numbered id is
    // left to give out.
    QStringList taken{QStringLiteral("model")};
    for (int suffix = 2; suffix <= 99; ++suffix)
        taken.append(QStringLiteral("model-%1").arg(suffix));
    const QString id = makeLabModelId(QStringLiteral("model"), taken);
    // Anchored at both ends, so braces around the UUID or upper-case digits would fail.
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    EXPECT_TRUE(uuid.match(id).hasMatch()) << id.toStdString();
}

TEST(LabFormats, ReadTheLeadingBytesOnly)
{
    QTemporaryDir dir;
    // Runs while the table below is being filled, so the files exist before the loop reads them.
    // The QFile closes on return, which flushes the bytes to disk.
    const auto file = [&dir](const char *name, const QByteArray &bytes) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    // The accepted ggml magic is the bytes 6C 6D 67 67 in this order; a file that spells "ggml" as
    // text starts with 67 67 6D 6C and is refused. Files shorter than four bytes, missing paths
    // and folders give a plain false from both tests.
    const struct {
        const char *name;
        QString path;
        bool ggml;
        bool gguf;
    } cases[] = {
        {"ggml magic", file("a.bin", QByteArrayLiteral("\x6C\x6D\x67\x67rest")), true, false},
        {"GGUF magic", file("b.gguf", QByteArrayLiteral("GGUF\x03\0\0\0")), false, true},
        {"empty", file("empty", {}), false, false},
        {"three bytes", file("short", QByteArrayLiteral("GGU")), false, false},
        {"ggml magic in the wrong order", file("c.bin", QByteArrayLiteral("ggml")), false, false},
        {"missing", dir.filePath(QStringLiteral("absent")), false, false},
        {"a folder", dir.path(), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both tests run on each path, so a file of one format must also be refused as the other.
        EXPECT_EQ(isGGMLModelFile(c.path), c.ggml);
        EXPECT_EQ(isGGUFModelFile(c.path), c.gguf);
    }
}

TEST(LabDownloadAddress, AcceptsExactlyHttpAndHttpsWithAHost)
{
    // Blanks and tabs around the address are dropped and the scheme may be in any case, but a line
    // break is refused even at the very end. "http:/model.gguf" has a path but no host, so it
    // fails too.
    const struct {
        const char *typed;
        bool accepted;
    } cases[] = {
        {"https://example.com/ggml-model.bin", true},
        {" \thttps://example.com/ggml-model.bin \t", true},
        {"HTTPS://example.com/model.gguf", true},
        {"Http://example.com/model.gguf", true},
        {"httpx://example.com/model.gguf", false},
        {"ftp://example.com/model.gguf", false},
        {"file:///tmp/model.gguf", false},
        {"example.com/model.gguf", false},
        {"http:", false},
        {"http://", false},
        {"http:/model.gguf", false},
        {"http://exa\nmple.com/model.gguf", false},
        {"http://example.com/model.gguf\n", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const std::optional<QUrl> url = acceptedDownloadUrl(QString::fromUtf8(c.typed));
        EXPECT_EQ(url.has_value(), c.accepted);
        if (url) {
            // The host must come out the same however the accepted address was spaced or
            // capitalised.
            EXPECT_EQ(url->host(), QStringLiteral("example.com"));
        }
    }
}

TEST(LabDownloadProgress, ShowsWrittenThenExpected)
{
    // An expected size of -1 or 0 means unknown: the fraction is then -1 and the text shows the
    // written size alone. Otherwise the fraction is written over expected, 1,500,000 / 3,000,000 =
    // 0.5. Units are decimal, so 1,500,000 bytes read as "1.5 MB", and nothing written reads as
    // "Zero KB".
    const struct {
        qint64 written;
        qint64 expected;
        double fraction;
        const char *text;
    } cases[] = {
        {0, -1, -1, "Zero KB"},
        {532, -1, -1, "532 bytes"},
        {532, 0, -1, "532 bytes"},
        {1'500'000, 3'000'000, 0.5, "1.5 MB / 3 MB"},
        {3'000'000, 3'000'000, 1.0, "3 MB / 3 MB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const LabDownloadProgress progress = labDownloadProgress(c.written, c.expected, AppSupportedLocale::en);
        EXPECT_DOUBLE_EQ(progress.fraction, c.fraction);
        EXPECT_EQ(progress.text.toStdString(), c.text);
    }
}

TEST(LabPromptInEffect, IsTheTrimmedCustomPromptOnlyWhenChosenAndNotBlank)
{
    // The default applies in two cases: the custom prompt is not chosen, even if it has text, or
    // it is chosen but holds nothing but whitespace.
    const QString fallback = defaultCorrectionPrompt();
    EXPECT_EQ(promptInEffect(false, QStringLiteral("Use bullet points.")), fallback);
    EXPECT_EQ(promptInEffect(true, QStringLiteral(" \n\t\n ")), fallback);
    // Trimming touches the two ends only; the line break between the sentences stays.
    EXPECT_EQ(promptInEffect(true, QStringLiteral("\n\nUse bullet points.\nKeep it short.\n \n")),
              QStringLiteral("Use bullet points.\nKeep it short."));
}

TEST(LabPlaceholder, IsAPlainReplacement)
{
    // Both "%@" marks are filled, and the inserted text is not scanned again: its own "%1" and
    // "%@" come out as typed. Chained QString::arg() calls would treat such a "%1" as a place to
    // fill.
    EXPECT_EQ(fillPlaceholder(QStringLiteral("“%@” added (%@)"), QStringLiteral("50% %1 %@")),
              QStringLiteral("“50% %1 %@” added (50% %1 %@)"));
}

}  // namespace
}  // namespace parlendo
