// From a downloaded archive to an update ready to install: the signature first, then the unpacking
// under the containment rules, the search for the app and its marker.
#include "updates/updateerror.h"
#include "updates/updatepreparation.h"
#include "updates/updatesignature.h"
#include "updates/updatetree.h"
#include "updatetestkit.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>

namespace parlendo::test {
namespace {

// Every case goes through prepare or prepareSigned into prepareUpdate, which unpacks inside
// parent. The archives and the outside folder sit next to parent in m_home, so whatever
// leftInParent lists was put there by the update code and not by the test.
class PreparationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        keys = TestKeys::generate();
        // A subfolder, not m_home itself: update.zip is written to m_home and would otherwise show
        // up in leftInParent.
        parent = path("install");
        QDir().mkpath(parent);
    }

    QString path(const QString &name) const { return m_home.filePath(name); }

    // Writes and signs the archive, then prepares it.
    Result<PreparedUpdate> prepare(const QList<ZipEntry> &entries, UnpackLimits limits = {},
                                   std::function<bool()> cancelled = {})
    {
        const QString zip = path("update.zip");
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot stand
        // in a function that returns a Result.
        EXPECT_TRUE(writeZip(zip, entries));
        return prepareSigned(zip, signPrehashed(zip, keys.secretKey), limits, std::move(cancelled));
    }
    Result<PreparedUpdate> prepareSigned(const QString &zip, const QByteArray &signature, UnpackLimits limits = {},
                                         std::function<bool()> cancelled = {})
    {
        // The expected version is fixed at 1.2.0, so the trees the cases pack must carry that
        // version unless the mismatch is the point. installPath is read here, so a test has to set
        // it before it calls prepare.
        UpdatePreparation job{.archivePath = zip,
                              .signature = signature,
                              .publicKey = keys.publicKey,
                              .unpackParent = parent,
                              .expectedVersion = "1.2.0",
                              .limits = limits,
                              .cancelled = std::move(cancelled),
                              .installPath = installPath,
                              .log = {}};
        return prepareUpdate(job);
    }
    QStringList leftInParent() const
    {
        // Hidden entries are asked for as well, so a leftover folder whose name starts with a dot
        // still counts as left behind.
        return QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    static mode_t modeOf(const QString &file)
    {
        // The struct is zeroed so that a failed lstat gives mode 0, which has no execute bit,
        // instead of stack garbage. lstat reports on a link itself and does not follow it.
        struct stat info {};
        ::lstat(file.toLocal8Bit().constData(), &info);
        return info.st_mode;
    }

    QTemporaryDir m_home;
    TestKeys keys;
    QString parent;
    // Stays empty except where the desktop entry is rewritten for the place the tree will be
    // installed to.
    QString installPath;
};

TEST_F(PreparationTest, AVerifiedArchiveIsUnpackedBesideTheInstalledTree)
{
    Result<PreparedUpdate> prepared = prepare(appTreeEntries("ParlendoAi", "1.2.0"));
    ASSERT_TRUE(prepared) << prepared.error().logText().toStdString();
    // Canonical paths are compared because the temporary folder may itself be reached through a
    // link. The unpack folder must be a direct child of parent.
    EXPECT_EQ(QFileInfo(prepared->unpackFolder).dir().canonicalPath(), QDir(parent).canonicalPath());
    EXPECT_TRUE(QFileInfo(prepared->unpackFolder).fileName().startsWith(UpdateTree::kUnpackPrefix));
    EXPECT_EQ(prepared->appPath, prepared->unpackFolder + "/ParlendoAi");
    EXPECT_EQ(readFile(prepared->appPath + "/lib/libparlendo.so"), "library");
}

TEST_F(PreparationTest, BadSignaturesUnpackNothing)
{
    const QString zip = path("update.zip");
    ASSERT_TRUE(writeZip(zip, appTreeEntries("ParlendoAi", "1.2.0")));
    const QByteArray good = signPrehashed(zip, keys.secretKey);
    const TestKeys other = TestKeys::generate();
    // One bit in the middle of the archive changes and its size stays the same, so only a check
    // over the content can notice it. The xor yields an int, hence the cast back to char.
    QByteArray flipped = readFile(zip);
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x01);
    const QString flippedZip = path("flipped.zip");
    ASSERT_TRUE(writeFile(flippedZip, flipped));

    struct Case {
        const char *name;
        QString archive;
        QByteArray signature;
    };
    // Each row breaks one thing only. The pure Ed25519 row has the right key and the right file
    // and differs just in how the signature was made; the short one lacks the last of the 64
    // bytes.
    const Case cases[] = {
        {"another key", zip, signPrehashed(zip, other.secretKey)},
        {"a flipped byte in the archive", flippedZip, good},
        {"pure Ed25519", zip, signPure(zip, keys.secretKey)},
        {"missing", zip, {}},
        {"short", zip, good.left(63)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Result<PreparedUpdate> prepared = prepareSigned(c.archive, c.signature);
        // Must precede the calls to error(). As an ASSERT it ends the whole test, so later rows do
        // not run after a wrongly accepted signature.
        ASSERT_FALSE(prepared);
        EXPECT_EQ(prepared.error().code, UpdateError::kSignatureInvalid);
        EXPECT_TRUE(prepared.error().message.startsWith("安全验证失败: 签名验证失败: "))
            << prepared.error().message.toStdString();
        // The rows share parent, so an empty folder here is also the clean start the next row
        // relies on.
        EXPECT_TRUE(leftInParent().isEmpty()) << leftInParent().join(',').toStdString();
    }
}

TEST_F(PreparationTest, SignatureFilesMustHoldExactly64Base64Bytes)
{
    const QByteArray signature(64, 's');
    // A line break after the base64 text is accepted, as a signature file written by a command
    // line tool would have.
    EXPECT_EQ(*UpdateSignature::decodeSignatureFile(signature.toBase64() + "\n"), signature);
    // The second text is well-formed base64, 84 characters without padding, but decodes to 63
    // bytes, so it is the length check that has to refuse it.
    for (const QByteArray &text : {QByteArray("not base64!"), QByteArray(63, 's').toBase64(), QByteArray()}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(UpdateSignature::decodeSignatureFile(text));
    }
}

TEST_F(PreparationTest, NothingLandsOutsideTheUnpackFolder)
{
    const QString outside = path("outside");
    QDir().mkpath(outside);
    QList<ZipEntry> manyEntries = appTreeEntries("app", "1.2.0");
    for (int i = 0; i < 10; ++i)
        manyEntries.append(ZipEntry::file(QStringLiteral("app/extra%1").arg(i), "x"));
    struct Case {
        const char *name;
        QList<ZipEntry> extra;
        UnpackLimits limits;
    };
    // "../../.." in app/lib climbs to app, then to the unpack folder, then to parent, one level
    // too far. "a/.." looks harmless as text, but a points to the unpack folder itself, so ".."
    // from there is parent. The caps are set below the plain tree: it has 5 entries against 4, and
    // its padding file alone is 2048 bytes against 1000.
    const Case cases[] = {
        {"dot-dot name", {ZipEntry::file("../escape.txt", "x")}, {}},
        {"absolute name", {ZipEntry::file(outside + "/absolute.txt", "x")}, {}},
        {"link out", {ZipEntry::link("app/lib/out", "../../..")}, {}},
        {"link with an absolute target", {ZipEntry::link("app/lib/etc", "/etc")}, {}},
        {"link through a link to a parent", {ZipEntry::link("a", "."), ZipEntry::link("b", "a/..")}, {}},
        {"file through a link", {ZipEntry::link("l", "../outside"), ZipEntry::file("l/through.txt", "x")}, {}},
        {"dangling link", {ZipEntry::link("app/lib/nothing", "missing")}, {}},
        {"over the entry cap", {}, {.maxEntries = 4}},
        {"over the byte cap", {}, {.maxBytes = 1000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The extra entries follow the regular ones in the archive, so whatever was unpacked
        // before the bad entry has to be removed again too.
        Result<PreparedUpdate> prepared = prepare(appTreeEntries("app", "1.2.0") + c.extra, c.limits);
        ASSERT_FALSE(prepared);
        EXPECT_EQ(prepared.error().code, UpdateError::kExtractFailed) << prepared.error().logText().toStdString();
        EXPECT_TRUE(prepared.error().message.startsWith("解压失败: "));
        // Also covers "../escape.txt": the unpack folder is a child of parent, so that name
        // resolves to a file in parent.
        EXPECT_TRUE(leftInParent().isEmpty()) << leftInParent().join(',').toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("escape.txt")));
        EXPECT_TRUE(QDir(outside).isEmpty());
    }
}

TEST_F(PreparationTest, ARepeatedEntryNameIsRefused)
{
    struct Case {
        const char *name;
        QList<ZipEntry> extra;
    };
    // The plain tree already holds each of these names. The "./" row needs names compared after
    // they are normalised, not as spelt. The link's target is a file inside the tree, so the
    // repeated name is the only thing wrong with it.
    const Case cases[] = {
        {"a file twice", {ZipEntry::file("app/lib/libparlendo.so", "second")}},
        {"a folder twice", {ZipEntry::folder("app/bin")}},
        {"a folder over a file", {ZipEntry::folder("app/lib/libparlendo.so/")}},
        {"the same name spelt with ./", {ZipEntry::file("./app/lib/libparlendo.so", "second")}},
        {"a link over a file", {ZipEntry::link("app/share/padding.bin", "../lib/libparlendo.so")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Result<PreparedUpdate> prepared = prepare(appTreeEntries("app", "1.2.0") + c.extra);
        ASSERT_FALSE(prepared);
        EXPECT_EQ(prepared.error().code, UpdateError::kExtractFailed) << prepared.error().logText().toStdString();
        // Other unpack failures share the same code, so the detail is what shows that the
        // repetition caused the refusal.
        EXPECT_TRUE(prepared.error().detail.contains("repeated")) << prepared.error().logText().toStdString();
        EXPECT_TRUE(leftInParent().isEmpty()) << leftInParent().join(',').toStdString();
    }
}

TEST_F(PreparationTest, PermissionsKeepOnlyTheRwxBitsAndTheBinaryStaysExecutable)
{
    QList<ZipEntry> entries = appTreeEntries("app", "1.2.0");
    // The indexes rely on the order in appTreeEntries: 0 is the marker, 1 the bin folder, 2 the
    // binary, 3 the library.
    entries[2].mode = 04755;  // bin/parlendoai, setuid
    entries[3].mode = 06777;  // lib/libparlendo.so, setuid and setgid
    Result<PreparedUpdate> prepared = prepare(entries);
    ASSERT_TRUE(prepared) << prepared.error().logText().toStdString();
    // 07000 covers the setuid, setgid and sticky bits; 04755 has to arrive without its leading 4.
    EXPECT_EQ(modeOf(prepared->appPath + "/bin/parlendoai") & 07000, 0u);
    EXPECT_EQ(modeOf(prepared->appPath + "/lib/libparlendo.so") & 07000, 0u);

    entries[2].mode = 0644;  // lost its execute bit in packing
    prepared = prepare(entries);
    ASSERT_TRUE(prepared);
    // The archive says 0644, so the owner's execute bit can only come from the preparation itself.
    EXPECT_NE(modeOf(prepared->appPath + "/bin/parlendoai") & S_IXUSR, 0u);
}

TEST_F(PreparationTest, TheAppIsSearchedByNameSkippingLinksAndMacosxFolders)
{
    struct Case {
        const char *name;
        QList<ZipEntry> entries;
        QString expected;  // relative to the unpack folder; empty: none found
    };
    // b-app is packed first, yet a-app is expected: the name decides, not the order in the
    // archive. In the second row "__MACOSX" sorts before "outer" and would win if it were
    // searched. In the third the real tree lies in a skipped folder and the link to it does not
    // count.
    const Case cases[] = {
        {"first of two by name", appTreeEntries("b-app", "1.2.0") + appTreeEntries("a-app", "1.2.0"), "a-app"},
        {"two folders deep, __MACOSX never searched",
         appTreeEntries("__MACOSX/x", "1.2.0") + appTreeEntries("outer/inner", "1.2.0"), "outer/inner"},
        {"only a link to it", appTreeEntries("__MACOSX/real", "1.2.0") + QList{ZipEntry::link("app", "__MACOSX/real")},
         ""},
        {"the unpack folder itself is never the app", appTreeEntries("", "1.2.0"), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A successful row leaves its unpack folder in parent, which would make the emptiness
        // check of a later row fail. The removal takes parent away as well, so it is made again.
        QDir(parent).removeRecursively();
        QDir().mkpath(parent);
        Result<PreparedUpdate> prepared = prepare(c.entries);
        if (c.expected.isEmpty()) {
            ASSERT_FALSE(prepared);
            EXPECT_EQ(prepared.error().code, UpdateError::kNoAppInArchive);
            EXPECT_EQ(prepared.error().message, "压缩包中未找到应用程序");
            EXPECT_TRUE(leftInParent().isEmpty());
        } else {
            ASSERT_TRUE(prepared) << prepared.error().logText().toStdString();
            EXPECT_EQ(prepared->appPath, prepared->unpackFolder + "/" + c.expected);
        }
    }
}

TEST_F(PreparationTest, AnArchiveOfAnotherVersionIsRefused)
{
    // The signature is good here; only the version in the marker differs from the expected 1.2.0.
    Result<PreparedUpdate> prepared = prepare(appTreeEntries("app", "1.1.0"));
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().message, "安全验证失败: 版本不匹配: 期望 1.2.0，实际 1.1.0");
    EXPECT_TRUE(leftInParent().isEmpty());
}

TEST_F(PreparationTest, ThePackedDesktopEntryNamesTheBinaryWhereTheTreeWillLive)
{
    const QByteArray packed = "[Desktop Entry]\nType=Application\nName=ParlendoAi\n"
                              "Exec=/home/packer/stage/ParlendoAi/bin/parlendoai\n"
                              "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n";
    const QList<ZipEntry> entries =
        appTreeEntries("app", "1.2.0")
        + QList{ZipEntry::file(QStringLiteral("app/") + UpdateTree::kDesktopEntryPath, packed)};
    // The blank in the path forces the rewritten Exec line to quote the program.
    installPath = parent + "/Parlendo Ai";
    Result<PreparedUpdate> prepared = prepare(entries);
    ASSERT_TRUE(prepared) << prepared.error().logText().toStdString();
    // The path written is the one under installPath, not the unpack folder, since the entry is
    // used after the tree has moved. The lines around Exec must come through unchanged.
    EXPECT_EQ(readFile(prepared->appPath + "/" + UpdateTree::kDesktopEntryPath),
              "[Desktop Entry]\nType=Application\nName=ParlendoAi\nExec=\"" + installPath.toUtf8()
                  + "/bin/parlendoai\"\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n");

    // A tree without an entry stays without one.
    prepared = prepare(appTreeEntries("app", "1.2.0"));
    ASSERT_TRUE(prepared) << prepared.error().logText().toStdString();
    // Checks the folder and not just the file, so not even an empty share/applications may appear.
    EXPECT_FALSE(QFileInfo::exists(prepared->appPath + "/share/applications"));
}

TEST(DesktopEntryRelocation, OnlyTheProgramOfEachExecLineChanges)
{
    // In the escaped row the text holds two backslashes before the inner quote, the desktop file
    // spelling of one backslash, so that quote is escaped and the program runs on to the next one.
    // With an unclosed quote the whole rest of the line is the program, so -x goes too. TryExecute
    // contains "Exec" but is another key.
    const struct {
        const char *name;
        QByteArray exec;
        QByteArray relocated;
    } cases[] = {
        {"a bare path", "Exec=/stage/bin/parlendoai", "Exec=/opt/Parlendo/bin/parlendoai"},
        {"arguments after it", "Exec=/stage/bin/parlendoai --toggle %U",
         "Exec=/opt/Parlendo/bin/parlendoai --toggle %U"},
        {"a quoted path with a blank", "Exec=\"/st age/bin/parlendoai\" --toggle",
         "Exec=/opt/Parlendo/bin/parlendoai --toggle"},
        {"an escaped quote inside the quotes", "Exec=\"/st\\\\\"age/bin/parlendoai\" -x",
         "Exec=/opt/Parlendo/bin/parlendoai -x"},
        {"an unclosed quote", "Exec=\"/stage/bin/parlendoai -x", "Exec=/opt/Parlendo/bin/parlendoai"},
        {"another key", "TryExecute=/stage", "TryExecute=/stage"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The line stands in two groups, so a rewrite that stopped after the first Exec line would
        // fail.
        const QByteArray text = "[Desktop Entry]\n" + c.exec + "\n[Desktop Action toggle]\n" + c.exec + "\n";
        EXPECT_EQ(UpdateTree::relocatedDesktopEntry(text, "/opt/Parlendo/bin/parlendoai"),
                  "[Desktop Entry]\n" + c.relocated + "\n[Desktop Action toggle]\n" + c.relocated + "\n");
    }
    // The new path needs quotes for its blank, and its % is doubled because a single one starts a
    // field code in Exec. The %f argument is such a code and stays as it is.
    EXPECT_EQ(UpdateTree::relocatedDesktopEntry("Exec=/stage/bin/parlendoai %f\n", "/my apps/50% off/bin/parlendoai"),
              "Exec=\"/my apps/50%% off/bin/parlendoai\" %f\n");
}

TEST_F(PreparationTest, ACancelStopsTheUnpackAtTheNextEntry)
{
    QList<ZipEntry> entries = appTreeEntries("app", "1.2.0");
    for (int i = 0; i < 50; ++i)
        entries.append(ZipEntry::file(QStringLiteral("app/share/f%1").arg(i), QByteArray(100, 'f')));
    std::atomic<int> asked = 0;
    // The first ten questions are answered with false, the eleventh and later ones with true.
    Result<PreparedUpdate> prepared = prepare(entries, {}, [&] { return ++asked > 10; });
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().code, UpdateError::kCancelled);
    // The archive has 55 entries. Fewer than 20 questions leaves room for a few after the first
    // yes, but not for going through the rest of the archive.
    EXPECT_LT(asked.load(), 20);
    EXPECT_TRUE(leftInParent().isEmpty());
}

}  // namespace
}  // namespace parlendo::test
