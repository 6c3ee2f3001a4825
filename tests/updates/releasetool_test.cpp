// The release tool as a release is made with it: a key pair, a tree packed and signed, and the
// archive taken through the app's own preparation (signature, unpacking, marker).
#include "updates/updatepreparation.h"
#include "updates/updatetree.h"
#include "updatetestkit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parlendo::test {
namespace {

ToolRun release(const QStringList &arguments) { return runTool(QStringLiteral(PARLENDO_RELEASE_TOOL), arguments); }

// Each test gets a fresh folder with its own key pair and a tree of version 1.4.0, so a test may
// add files or links to the tree without touching another's.
class ReleaseToolTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so the tests can rely on the key
    // and the tree.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const ToolRun keygen = release({"keygen", path("release.key")});
        ASSERT_EQ(keygen.status, 0) << keygen.output.toStdString();
        // Kept as the base64 text the tool printed, less the line end: "verify" takes it in that
        // form, while prepareUpdate gets the decoded bytes.
        publicKeyText = keygen.output.trimmed();
        writeInstalledTree(path("stage/ParlendoAi"), "1.4.0");
        // The target is relative to the link's own folder, so the link still points at its
        // neighbour once the tree is unpacked elsewhere.
        ASSERT_TRUE(QFile::link("parlendoai", path("stage/ParlendoAi/bin/parlendoai-link")));
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Hands back the run unjudged, since some tests expect packing to fail. On success the
    // signature stands beside the archive, under the same name plus ".sig".
    ToolRun pack(const QString &archive)
    {
        return release({"pack", path("release.key"), path("stage/ParlendoAi"), archive});
    }

    QTemporaryDir dir;
    QByteArray publicKeyText;
};

TEST_F(ReleaseToolTest, APackedTreePassesTheAppsOwnChecks)
{
    // In Qt's permission flags 0x0070 is the group and 0x0007 everyone else. A key file of mode
    // 0644 would leave 0x0044 here and fail.
    EXPECT_EQ(QFile::permissions(path("release.key")) & 0x0077, 0) << "the secret key is readable by others";
    const QString archive = path("ParlendoAi-1.4.0.zip");
    const ToolRun packed = pack(archive);
    ASSERT_EQ(packed.status, 0) << packed.output.toStdString();
    // The version is not among the arguments of "pack", so the tool must have taken it from the
    // tree.
    EXPECT_EQ(packed.output.trimmed(), "1.4.0");
    const ToolRun verified = release({"verify", publicKeyText, archive});
    EXPECT_EQ(verified.status, 0) << verified.output.toStdString();

    QFile sig(archive + ".sig");
    ASSERT_TRUE(sig.open(QIODevice::ReadOnly));
    QDir().mkpath(path("install"));
    // The signature file holds base64 text as well and is decoded before it is handed over.
    const Result<PreparedUpdate> prepared = prepareUpdate({archive,
                                                           QByteArray::fromBase64(sig.readAll().trimmed()),
                                                           QByteArray::fromBase64(publicKeyText),
                                                           path("install"),
                                                           "1.4.0",
                                                           {},
                                                           [] { return false; },
                                                           {},
                                                           {}});
    ASSERT_TRUE(prepared) << prepared.error().logText().toStdString();
    EXPECT_EQ(treeListing(prepared->appPath), treeListing(path("stage/ParlendoAi")));
    // Checked apart from the listing: a binary unpacked without its execute bit could not be
    // started, and the link must come back as a link, not as a copy of its target.
    EXPECT_TRUE(QFileInfo(prepared->appPath + "/bin/parlendoai").isExecutable());
    EXPECT_TRUE(QFileInfo(prepared->appPath + "/bin/parlendoai-link").isSymLink());
}

TEST_F(ReleaseToolTest, RefusesWhatTheAppWouldRefuse)
{
    const QString archive = path("ParlendoAi.zip");
    ASSERT_EQ(pack(archive).status, 0);
    QByteArray bytes = readFile(archive);
    // Flips the lowest bit of the middle byte, so the size stays the same and only the content
    // differs from what was signed.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
    ASSERT_TRUE(writeFile(path("tampered.zip"), bytes));
    // The genuine signature goes along under the new name, so the refusal comes from the mismatch
    // and not from an absent signature.
    ASSERT_TRUE(QFile::copy(archive + ".sig", path("tampered.zip.sig")));
    EXPECT_EQ(release({"verify", publicKeyText, path("tampered.zip")}).status, 1);

    // Each row spoils one thing and keeps the rest valid: the third, for instance, packs the good
    // tree but names a library as the key file.
    const struct {
        const char *what;
        QStringList arguments;
    } refusals[] = {
        {"a second key over the first", {"keygen", path("release.key")}},
        {"a folder that is no installed tree", {"pack", path("release.key"), path("stage"), path("x.zip")}},
        {"a key file that holds no key",
         {"pack", path("stage/ParlendoAi/lib/libparlendo.so"), path("stage/ParlendoAi"), path("y.zip")}},
        {"a malformed public key", {"verify", "abc", archive}},
        {"no arguments", {}},
    };
    // Read before the loop because its first row aims "keygen" at this very file; the refused run
    // must leave it byte for byte as it was.
    const QByteArray key = readFile(path("release.key"));
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        EXPECT_NE(release(refusal.arguments).status, 0);
    }
    EXPECT_EQ(readFile(path("release.key")), key);
    EXPECT_FALSE(QFile::exists(path("x.zip")));
    EXPECT_FALSE(QFile::exists(path("y.zip")));
}

TEST_F(ReleaseToolTest, EntryNamesAreRelativeToTheTreeHoweverItsPathIsSpelt)
{
    QDir().mkpath(path("elsewhere"));
    // The tree's own folder comes first, then its content under that name. The lists are compared
    // in order, so the archive must also keep the listing's order.
    const QStringList expected = [this] {
        QStringList names{"ParlendoAi"};
        for (const QString &name : treeListing(path("stage/ParlendoAi")))
            names << "ParlendoAi/" + name;
        return names;
    }();
    // Each tree path is relative to the working directory beside it, where an empty one means the
    // test's folder. In the last row ".." does not even contain the name "ParlendoAi", so the tool
    // has to resolve the path to find it.
    const struct {
        const char *workingDirectory;
        const char *tree;
    } spellings[] = {
        {"", "stage/ParlendoAi"},
        {"", "./stage/ParlendoAi/"},
        {"elsewhere", "../stage/ParlendoAi"},
        {"stage/ParlendoAi/bin", ".."},
    };
    for (const auto &spelling : spellings) {
        SCOPED_TRACE(spelling.tree);
        // The same name in every round, so from the second on packing also has to succeed over an
        // existing archive and signature.
        const QString archive = path("relative.zip");
        const ToolRun packed = runTool(PARLENDO_RELEASE_TOOL, {"pack", path("release.key"), spelling.tree, archive},
                                       path(spelling.workingDirectory));
        ASSERT_EQ(packed.status, 0) << packed.output.toStdString();
        QStringList names = zipEntryNames(archive);
        // Folder entries in a zip end with a slash, which the listing lacks: "ParlendoAi/" has to
        // become "ParlendoAi" to match.
        for (QString &name : names) {
            if (name.endsWith('/'))
                name.chop(1);
        }
        EXPECT_EQ(names, expected);
        EXPECT_EQ(release({"verify", publicKeyText, archive}).status, 0);
    }
}

TEST_F(ReleaseToolTest, AnArchiveTheAppWouldRefuseIsNotReportedAsPacked)
{
    // More entries than the app unpacks: the zip itself is written without complaint.
    const QString crowd = path("stage/ParlendoAi/share/crowd");
    QDir().mkpath(crowd);
    // These files alone reach the limit; the crowd folder and the rest of the tree take the count
    // past it.
    for (int i = 0; i < UnpackLimits{}.maxEntries; ++i)
        ASSERT_TRUE(writeFile(QStringLiteral("%1/f%2").arg(crowd).arg(i), {}));
    const QString archive = path("crowded.zip");
    const ToolRun packed = pack(archive);
    EXPECT_EQ(packed.status, 1) << packed.output.toStdString();
    // Status 1 also stands for other failures, so the message has to show that this one is the
    // refusal.
    EXPECT_TRUE(packed.output.contains("refuse")) << packed.output.toStdString();
    // Neither file may stay behind, or a failed run would leave something that looks ready to
    // publish.
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_FALSE(QFile::exists(archive + ".sig"));
}

TEST_F(ReleaseToolTest, ALinkLeavingTheTreeIsNotPacked)
{
    // From lib the three steps up lead through ParlendoAi and stage to the test's folder, so the
    // link points at the existing secret key outside the tree.
    ASSERT_TRUE(QFile::link("../../../release.key", path("stage/ParlendoAi/lib/escape")));
    const ToolRun packed = pack(path("escape.zip"));
    EXPECT_EQ(packed.status, 1);
    EXPECT_FALSE(QFile::exists(path("escape.zip")));
}

}  // namespace
}  // namespace parlendo::test
