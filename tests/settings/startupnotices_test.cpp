/*
 * Checks what the user is told after a store was found damaged. The text about the settings file
 * is compared word for word in each language. The fixture then pairs a fake defaults store with a
 * real history store on a temporary path, and both are handed to takeStartupNotices, which reports
 * settings before history and gives each notice once.
 */
#include "core/log.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "settings/historystore.h"
#include "settings/localization.h"
#include "settings/startupnotices.h"

#include <QFile>
#include <QTemporaryDir>

#include <iterator>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// Only the text of this path counts: it has to come back unchanged inside the notice.
const QString kCopy = QStringLiteral("/home/u/.config/com.dev.ParlendoAi/defaults.json.corrupt-20261217-142000-000");

TEST(StartupNotices, DamagedSettingsNameTheirCopyInEveryLanguage)
{
    struct Case {
        AppSupportedLocale locale;
        const char *expected;  // %1 stands for the copy's path
    };
    const Case cases[] = {
        {AppSupportedLocale::en, "The settings file was damaged, so ParlendoAi started with its default settings. "
                                 "The damaged file was kept as a copy: %1"},
        {AppSupportedLocale::de, "Die Einstellungsdatei war beschädigt, daher hat ParlendoAi mit den "
                                 "Standardeinstellungen begonnen. Die beschädigte Datei wurde als Kopie aufbewahrt: %1"},
        {AppSupportedLocale::es, "El archivo de ajustes estaba dañado, así que ParlendoAi empezó con los ajustes "
                                 "predeterminados. El archivo dañado se guardó como copia: %1"},
        {AppSupportedLocale::fr, "Le fichier des réglages était endommagé : ParlendoAi a démarré avec les réglages par "
                                 "défaut. Le fichier endommagé a été conservé en copie : %1"},
        {AppSupportedLocale::ja, "設定ファイルが破損していたため、ParlendoAi は既定の設定で起動しました。"
                                 "破損したファイルはコピーとして保存されています：%1"},
        {AppSupportedLocale::ko, "설정 파일이 손상되어 ParlendoAi가 기본 설정으로 시작했습니다. "
                                 "손상된 파일은 사본으로 보관했습니다: %1"},
        {AppSupportedLocale::zhHans, "设置文件已损坏，ParlendoAi 已使用默认设置启动。损坏的文件已另存为副本：%1"},
    };
    // A language added to the list without an expected text here fails at this point.
    ASSERT_EQ(std::size(cases), kAllAppSupportedLocales.size());  // every interface language
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.locale).toStdString());
        EXPECT_EQ(defaultsMovedAsideText(kCopy, c.locale), QString::fromUtf8(c.expected).arg(kCopy));
    }
}

class StartupNoticesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Drops the printed log lines. The sink is not tied to the fixture's lifetime, so TearDown
        // has to reset it for the tests that follow.
        setPrintSink([](const QString &) {});
    }
    void TearDown() override { setPrintSink(nullptr); }

    QString historyPath() const { return m_dir.filePath(QStringLiteral("history.sqlite")); }
    void damageHistory()
    {
        // Writes 9200 bytes that lack the SQLite file header. The file is closed when this object
        // goes out of scope, so the content is on disk before a store opens it.
        QFile garbage(historyPath());
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray("this is not a database ").repeated(400));
    }

    // Outlives the HistoryStore that a test creates locally, so the directory is removed only
    // after the store is gone.
    QTemporaryDir m_dir;
    FakeDefaultsStore defaults;
};

TEST_F(StartupNoticesTest, SoundStoresTellNothing)
{
    // No file exists at this path yet, and a first start must not count as damage.
    HistoryStore history(historyPath());
    EXPECT_TRUE(takeStartupNotices(defaults, history, AppSupportedLocale::en).isEmpty());
}

TEST_F(StartupNoticesTest, EachTroubleIsToldOnceSettingsFirst)
{
    // Has to come before the store is constructed on the same path.
    damageHistory();
    HistoryStore history(historyPath());
    defaults.reportMovedAside(kCopy);

    const QStringList notices = takeStartupNotices(defaults, history, AppSupportedLocale::fr);
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0], defaultsMovedAsideText(kCopy, AppSupportedLocale::fr));
    EXPECT_EQ(notices[1], localizedText(QStringLiteral("history.notice.moved_aside"), AppSupportedLocale::fr));
    // The first call used the notices up, so the same stores now have nothing to tell.
    EXPECT_TRUE(takeStartupNotices(defaults, history, AppSupportedLocale::fr).isEmpty());
}

}  // namespace
}  // namespace parlendo
