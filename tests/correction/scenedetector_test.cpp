/*
 * Drives the scene detector with fake running applications, stored defaults and classifier, and
 * checks which scene comes back, when the classifier is asked and what reaches the store. detect()
 * registers one application and queries the detector at once; a test then delivers the
 * classifier's answer by hand through answer(), so the state before and after it can be told
 * apart. The defaults store outlives both cache and detector, which lets restart() show what
 * survives into a new process.
 */
#include "core/log.h"
#include "correction/fake/fakesceneclassifier.h"
#include "correction/scenecache.h"
#include "correction/scenedetector.h"
#include "platform/appidentity/fake/fakerunningapplications.h"
#include "platform/defaults/fake/fakedefaultsstore.h"

#include <gtest/gtest.h>

#include <memory>

using namespace parlendo;

namespace {

// All test applications share this pid, so the tables depend on the lookup giving the one added
// last.
constexpr qint64 kPid = 4242;
const QString kCacheKey = QLatin1String(SceneCache::kDefaultsKey);

class SceneDetectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink is in place before the first cache and detector are built, so m_printed also
        // catches anything printed while they are constructed.
        setPrintSink([this](const QString &line) { m_printed.append(line); });
        restart();
    }
    // The sink captures this fixture, so it must be removed before the fixture dies; a later print
    // would otherwise append to a destroyed list.
    void TearDown() override { setPrintSink(nullptr); }

    // A new process: cache and detector made anew over the same stored defaults.
    void restart()
    {
        // The old detector was built on *m_cache, so it has to go before the cache is replaced.
        m_detector.reset();
        m_cache = std::make_unique<SceneCache>(m_defaults);
        // Awareness is passed as a function, not a value, so a test can flip m_awareness without
        // building a new detector.
        m_detector = std::make_unique<SceneDetector>(m_apps, *m_cache, m_classifier, [this] { return m_awareness; });
    }

    SceneType detect(const QString &identifier, const QString &name)
    {
        m_apps.add(RunningApplication{kPid, identifier, name});
        return m_detector->detectScene(kPid);
    }

    FakeRunningApplications m_apps;
    FakeDefaultsStore m_defaults;
    FakeSceneClassifier m_classifier;
    std::unique_ptr<SceneCache> m_cache;
    // Declared after the cache and the fakes it is built on; members are destroyed in reverse
    // order, so the detector goes first.
    std::unique_ptr<SceneDetector> m_detector;
    bool m_awareness = true;
    QStringList m_printed;
};

}  // namespace

TEST_F(SceneDetectorTest, Tables)
{
    struct Case {
        const char *identifier;
        const char *name;
        SceneType expected;
    };
    // The identifier decides before the name: Xcode's identifier with the name Safari is coding.
    // An identifier that matches nothing falls through to the name, which ignores case, so OUTLOOK
    // WEB is email. COM.APPLE.MAIL with the name Post is general while the lower-case form is
    // email, so case does count for that identifier. Rows such as 1Password and Mario pin down how
    // loosely names match.
    const Case cases[] = {
        {"com.apple.dt.Xcode", "Safari", SceneType::coding},
        {"com.google.Chrome.canary", "", SceneType::search},
        {"com.example.unknown", "Visual Studio Code - Insiders", SceneType::coding},
        {"com.example.unknown", "Archive Utility", SceneType::search},
        {"com.example.unknown", "1Password", SceneType::writing},
        {"com.example.unknown", "Mario", SceneType::coding},
        {"com.example.unknown", "OUTLOOK WEB", SceneType::email},
        {"COM.APPLE.MAIL", "Post", SceneType::general},
        {"com.apple.mail", "Post", SceneType::email},
        {"com.tinyspeck.slackmacgap", "", SceneType::chat},
        {"md.obsidian", "", SceneType::writing},
        // The same applications on this desktop.
        {"code", "", SceneType::coding},
        {"org.gnome.Terminal", "", SceneType::coding},
        {"kitty", "", SceneType::coding},
        {"jetbrains-idea", "", SceneType::coding},
        {"firefox-esr", "", SceneType::search},
        {"org.mozilla.firefox", "", SceneType::search},
        {"thunderbird", "", SceneType::email},
        {"slack", "", SceneType::chat},
        {"org.telegram.desktop", "", SceneType::chat},
        {"telegram-desktop", "", SceneType::chat},
        {"libreoffice-writer", "", SceneType::writing},
        {"Code", "", SceneType::coding},
        {"TelegramDesktop", "", SceneType::chat},
        // Terminals by whatever name the session gives them: a desktop id, sway's app_id, or only
        // the process's name.
        {"foot", "Foot", SceneType::coding},
        {"org.codeberg.dnkl.foot", "", SceneType::coding},
        {"lxterminal", "", SceneType::coding},
        {"", "foot", SceneType::coding},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.identifier + std::string(" / ") + c.name);
        EXPECT_EQ(detect(QString::fromLatin1(c.identifier), QString::fromLatin1(c.name)), c.expected);
    }
}

TEST_F(SceneDetectorTest, ShortLinuxIdsMatchWholeIdsNotTheirOpenings)
{
    struct Case {
        const char *identifier;
        SceneType expected;
    };
    // Sharing an opening is not enough for a short id: codeblocks starts like code yet is general.
    // Listed variants such as code-insiders, and the longer com.visualstudio.code.oss, must still
    // give coding.
    const Case cases[] = {
        {"codeblocks", SceneType::general},   {"zedmonkey", SceneType::general},
        {"zoomit", SceneType::general},       {"operator", SceneType::general},
        {"hyperion", SceneType::general},     {"kittypaint", SceneType::general},
        {"code-insiders", SceneType::coding}, {"com.visualstudio.code.oss", SceneType::coding},
        {"zed", SceneType::coding},           {"zoom", SceneType::chat},
        {"opera", SceneType::search},         {"hyper", SceneType::coding},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.identifier);
        // A name no keyword matches, so only the identifier decides.
        EXPECT_EQ(detect(QString::fromLatin1(c.identifier), QStringLiteral("Xyq")), c.expected);
    }
}

TEST_F(SceneDetectorTest, UnknownProcessIsGeneralWithoutClassification)
{
    // This pid was never added, so there is no name or identifier to classify.
    EXPECT_EQ(m_detector->detectScene(99999), SceneType::general);
    EXPECT_TRUE(m_classifier.requests().isEmpty());
}

TEST_F(SceneDetectorTest, ClassifiedAnswerIsCachedAcrossRestart)
{
    // The first lookup does not wait for the classifier: it returns general and leaves a request
    // open for answer() to complete.
    EXPECT_EQ(detect(QStringLiteral("org.example.Palaver"), QStringLiteral("Palaver")), SceneType::general);
    ASSERT_EQ(m_classifier.requests(), QStringList{QStringLiteral("Palaver")});
    m_classifier.answer(SceneType::chat);

    EXPECT_EQ(m_printed, QStringList{QStringLiteral("💾 [场景缓存] 'Palaver' (org.example.Palaver) → chat")});
    // The store maps the identifier, not the name, to the scene's text.
    EXPECT_EQ(m_defaults.dictionary(kCacheKey),
              (QVariantMap{{QStringLiteral("org.example.Palaver"), QStringLiteral("chat")}}));
    EXPECT_EQ(detect(QStringLiteral("org.example.Palaver"), QStringLiteral("Palaver")), SceneType::chat);

    restart();
    EXPECT_EQ(detect(QStringLiteral("org.example.Palaver"), QStringLiteral("Palaver")), SceneType::chat);
    // Still one request after three lookups, so both chat results came from the cache, the last
    // one by way of the stored defaults.
    EXPECT_EQ(m_classifier.requests().size(), 1);
}

TEST_F(SceneDetectorTest, GeneralAnswerIsNeverCached)
{
    detect(QStringLiteral("org.example.Thing"), QStringLiteral("Thing"));
    m_classifier.answer(SceneType::general);
    EXPECT_FALSE(m_defaults.contains(kCacheKey));
    EXPECT_TRUE(m_printed.isEmpty());

    // Calls the cache directly, to show that it refuses general by itself and does not rely on the
    // detector to filter it.
    m_cache->storeScene(QStringLiteral("org.example.Thing"), SceneType::general);
    EXPECT_FALSE(m_defaults.contains(kCacheKey));

    // The next session asks again.
    EXPECT_EQ(detect(QStringLiteral("org.example.Thing"), QStringLiteral("Thing")), SceneType::general);
    // One request for each detect() call, as the first answer left no entry behind.
    EXPECT_EQ(m_classifier.requests().size(), 2);
}

TEST_F(SceneDetectorTest, NoClassificationWithoutAwarenessNameOrIdentifier)
{
    struct Case {
        const char *name;
        bool awareness;
        QString identifier;
        QString appName;
    };
    // Each row lacks exactly one of the three conditions, so a request can be traced to the
    // condition that failed to hold it back.
    const Case cases[] = {
        {"awareness off", false, QStringLiteral("org.example.A"), QStringLiteral("A")},
        {"no identifier", true, QString(), QStringLiteral("A")},
        {"no name", true, QStringLiteral("org.example.A"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_awareness = c.awareness;
        EXPECT_EQ(detect(c.identifier, c.appName), SceneType::general);
        EXPECT_TRUE(m_classifier.requests().isEmpty());
    }
}

TEST_F(SceneDetectorTest, ApplicationWithoutIdentifierNeverReadsCache)
{
    // The entry sits under the key that a missing identifier would look up, so chat here would
    // mean the cache had been read.
    m_defaults.setObject(kCacheKey, QVariantMap{{QString(), QStringLiteral("chat")}});
    restart();
    EXPECT_EQ(detect(QString(), QStringLiteral("Palaver")), SceneType::general);
}

TEST_F(SceneDetectorTest, StoredGeneralReadsAsNoEntry)
{
    // Stored text need not be an exact scene name: "Email client" reads as email, while "general"
    // counts as no entry.
    m_defaults.setObject(kCacheKey, QVariantMap{{QStringLiteral("org.example.A"), QStringLiteral("general")},
                                                {QStringLiteral("org.example.B"), QStringLiteral("Email client")}});
    // The cache from SetUp was built before these defaults were written, so a new one is made over
    // them.
    restart();
    EXPECT_EQ(m_cache->cachedScene(QStringLiteral("org.example.A")), std::nullopt);
    EXPECT_EQ(m_cache->cachedScene(QStringLiteral("org.example.B")), SceneType::email);
    EXPECT_EQ(detect(QStringLiteral("org.example.A"), QStringLiteral("Qux")), SceneType::general);
    // The stored general did not stop the detector from asking the classifier.
    EXPECT_EQ(m_classifier.requests().size(), 1);
}

TEST_F(SceneDetectorTest, StoredDictionaryWithNonTextIsReplacedWhole)
{
    m_defaults.setObject(kCacheKey, QVariantMap{{QStringLiteral("org.example.A"), QStringLiteral("chat")},
                                                {QStringLiteral("org.example.B"), qint64(3)}});
    restart();
    // A's own value is valid text, but the number under B makes the whole dictionary unusable.
    EXPECT_EQ(m_cache->cachedScene(QStringLiteral("org.example.A")), std::nullopt);
    // Storing C then writes a dictionary with C alone; nothing of the old one is merged in.
    m_cache->storeScene(QStringLiteral("org.example.C"), SceneType::coding);
    EXPECT_EQ(m_defaults.dictionary(kCacheKey),
              (QVariantMap{{QStringLiteral("org.example.C"), QStringLiteral("coding")}}));
}

TEST_F(SceneDetectorTest, AnswerAfterDetectorIsGoneIsDropped)
{
    detect(QStringLiteral("org.example.Late"), QStringLiteral("Late"));
    // The request is still open in the classifier, and the cache is still alive, so a late answer
    // could reach the store if it were not tied to the detector's lifetime.
    m_detector.reset();
    m_classifier.answer(SceneType::writing);
    EXPECT_FALSE(m_defaults.contains(kCacheKey));
}
