// Downloads from a loopback hub: the lab finishes them against its one list, whatever happens to
// the pages meanwhile, and a replaced download never reaches its successor.
#include "labtestenv.h"
#include "loopbackhttpserver.h"
#include "settings/localization.h"

#include <chrono>

namespace parlendo::test {
namespace {

using namespace std::chrono_literals;

// Puts a loopback server next to the lab fixture. As a member of the derived class it is destroyed
// before the members of the base, so the server goes down first when a test ends early.
class LabDownloadTest : public LabTest {
protected:
    QString text(const char *key) const { return localizedText(QString::fromLatin1(key), AppSupportedLocale::en); }
    // Files left in the download folder.
    QStringList leftovers() const
    {
        // An absent folder also gives an empty list, so the check holds for a download that never
        // got as far as creating it.
        return QDir(path(QStringLiteral("cache/com.dev.ParlendoAi/lab-downloads"))).entryList(QDir::Files);
    }
    // Runs the event loop until done() holds. The condition is tested before the first wait, so
    // work that has already ended does not cost a timeout, and again after each busyChanged, since
    // one signal need not mean that the condition holds. The ten seconds apply to each wait for a
    // signal and not to the whole call.
    static bool waitFor(Laboratory &lab, const std::function<bool()> &done)
    {
        QSignalSpy busy(&lab, &Laboratory::busyChanged);
        while (!done()) {
            if (!busy.wait(10000))
                return false;
        }
        return true;
    }

    LoopbackHttpServer hub;
};

TEST_F(LabDownloadTest, ADownloadOfKnownSizeEndsAsAnEntryWithTheTypedName)
{
    hub.serveBytes(QStringLiteral("/m/ggml-model.bin"), kGgmlBytes);
    auto page = openPage();
    QSignalSpy progress(&lab.whisperDownload(), &LabDownload::progressChanged);
    page->setProperty("showWhisperPanel", true);
    // White space round both fields is trimmed: the padded address still reaches the hub, and
    // "\tMy model " is stored as "My model".
    page->setProperty("whisperUrl", QStringLiteral("  ") + hub.url(QStringLiteral("/m/ggml-model.bin")).toString());
    page->setProperty("whisperName", QStringLiteral("\tMy model "));

    page->startWhisperDownload();
    // The start returns before the event loop has run, so the download is still at its first
    // status here, and only the card of its own model type is busy.
    EXPECT_TRUE(lab.whisperDownload().isActive());
    EXPECT_EQ(lab.whisperDownload().statusLabel(), QStringLiteral("Connecting..."));
    EXPECT_TRUE(lab.isBusy(LabModelType::whisper));
    EXPECT_FALSE(lab.isBusy(LabModelType::correction));
    ASSERT_TRUE(waitFor(lab, [&] { return !lab.isBusy(LabModelType::whisper); }));

    const QList<LabModelEntry> stored = loadLabWhisperModels(defaults);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.at(0).name, QStringLiteral("My model"));
    EXPECT_EQ(stored.at(0).id, QStringLiteral("ggml-model"));  // after the file the address asks for
    EXPECT_EQ(read(*stored.at(0).whisperFilePath()), kGgmlBytes);
    EXPECT_TRUE(isReadyToSwitchOn(lab.whisperModels(), 0));
    // One arg() call replaces both %1 marks, so the expected label shows the same size twice: at
    // the end the received and the total size are equal.
    EXPECT_EQ(lab.whisperDownload().statusLabel(),
              QStringLiteral("%1 / %1").arg(fileSizeText(kGgmlBytes.size(), AppSupportedLocale::en)));
    EXPECT_DOUBLE_EQ(lab.whisperDownload().progress(), 1.0);
    EXPECT_EQ(page->alertTitle(), text("lab.import_success"));
    EXPECT_TRUE(page->alertMessage().contains(QStringLiteral("My model"))) << page->alertMessage().toStdString();
    // A success closes the panel and empties both fields, while a failed download leaves them as
    // they were.
    EXPECT_FALSE(page->property("showWhisperPanel").toBool());
    EXPECT_EQ(page->property("whisperUrl").toString(), QString());
    EXPECT_EQ(page->property("whisperName").toString(), QString());
    EXPECT_TRUE(leftovers().isEmpty());
}

// Without a typed name the model takes the name of the file the address asks for, never the name
// it was downloaded under.
TEST_F(LabDownloadTest, WithoutATypedNameTheModelIsNamedAfterTheRequestedFile)
{
    hub.serveBytes(QStringLiteral("/org/repo/resolve/main/Qwen2.5-1.5B-Q4_K_M.gguf"), kGgufBytes);
    auto page = openPage();
    // The query after the question mark must not end up in the name: it comes from the last part
    // of the path, without the .gguf ending.
    page->setProperty(
        "correctionUrl",
        hub.url(QStringLiteral("/org/repo/resolve/main/Qwen2.5-1.5B-Q4_K_M.gguf?download=true")).toString());
    page->startCorrectionDownload();
    ASSERT_TRUE(waitFor(lab, [&] { return !lab.isBusy(LabModelType::correction); }));

    const QList<LabModelEntry> stored = loadLabCorrectionModels(defaults);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.at(0).name, QStringLiteral("Qwen2.5-1.5B-Q4_K_M"));
    // The id is the name in lower case with dots turned into dashes and underscores kept:
    // Qwen2.5-1.5B becomes qwen2-5-1-5b.
    EXPECT_EQ(stored.at(0).id, QStringLiteral("qwen2-5-1-5b-q4_k_m"));
    EXPECT_EQ(read(dataPath(QStringLiteral("correction-models/lab-qwen2-5-1-5b-q4_k_m.gguf"))), kGgufBytes);
    EXPECT_TRUE(isReadyToSwitchOn(lab.correctionModels(), 0));
    EXPECT_TRUE(page->alertMessage().contains(QStringLiteral("Qwen2.5-1.5B-Q4_K_M")))
        << page->alertMessage().toStdString();
    // lab_dl_ begins the temporary names in the download folder.
    EXPECT_FALSE(page->alertMessage().contains(QStringLiteral("lab_dl_")));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(LabDownloadTest, A404AlertsKeepsThePanelAndLeavesNoFile)
{
    // Nothing is served under this path, so the hub answers 404. The failure is known only once
    // the reply is in, hence the wait for the alert below.
    const QString url = hub.url(QStringLiteral("/missing/model.gguf")).toString();
    auto page = openPage();
    page->setProperty("showCorrectionPanel", true);
    page->setProperty("correctionUrl", url);
    page->setProperty("correctionName", QStringLiteral("Mine"));

    QSignalSpy alert(page.get(), &LabPageModel::alertChanged);
    page->startCorrectionDownload();
    ASSERT_TRUE(alert.wait(10000));

    EXPECT_EQ(page->alertTitle(), text("lab.download_failed"));
    EXPECT_TRUE(page->alertMessage().contains(QStringLiteral("404"))) << page->alertMessage().toStdString();
    EXPECT_FALSE(lab.correctionDownload().isActive());
    EXPECT_TRUE(page->property("showCorrectionPanel").toBool());
    EXPECT_EQ(page->property("correctionUrl").toString(), url);
    EXPECT_EQ(page->property("correctionName").toString(), QStringLiteral("Mine"));
    EXPECT_TRUE(lab.correctionModels().entries().isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(LabDownloadTest, AnInvalidAddressAlertsAndStartsNothing)
{
    auto page = openPage();
    // The address parses, but its scheme is neither http nor https. The refusal comes inside the
    // start call, so the alert can be read without a wait.
    page->setProperty("whisperUrl", QStringLiteral("httpx://example.com/ggml-model.bin"));
    page->startWhisperDownload();
    EXPECT_EQ(page->alertTitle(), text("lab.url_invalid"));
    EXPECT_EQ(page->alertMessage(), text("lab.url_invalid_msg"));
    EXPECT_FALSE(lab.whisperDownload().isActive());
    EXPECT_EQ(page->property("whisperUrl").toString(), QStringLiteral("httpx://example.com/ggml-model.bin"));
    EXPECT_TRUE(hub.requests().isEmpty());
}

TEST_F(LabDownloadTest, ACancelledDownloadDoesNotReachTheOneStartedAfterIt)
{
    // Both addresses end in the same file name, so the typed names Old and New are what tells the
    // two downloads apart in the list.
    hub.serveSlowBody(QStringLiteral("/slow/ggml-model.bin"), kGgmlBytes + QByteArray(4000, 'x'), 100, 20ms);
    hub.serveBytes(QStringLiteral("/fast/ggml-model.bin"), kGgmlBytes);
    auto page = openPage();
    QStringList titles;
    // Records a title only while an alert is showing, so a change that leaves none does not count.
    QObject::connect(page.get(), &LabPageModel::alertChanged, [&] {
        if (page->showAlert())
            titles.append(page->alertTitle());
    });

    page->setProperty("whisperUrl", hub.url(QStringLiteral("/slow/ggml-model.bin")).toString());
    page->setProperty("whisperName", QStringLiteral("Old"));
    page->startWhisperDownload();
    // The cancel takes effect at once: the download is inactive with an empty status before the
    // event loop runs again, and the next start is accepted straight away.
    lab.whisperDownload().cancel();
    EXPECT_FALSE(lab.whisperDownload().isActive());
    EXPECT_EQ(lab.whisperDownload().statusLabel(), QString());
    page->setProperty("whisperUrl", hub.url(QStringLiteral("/fast/ggml-model.bin")).toString());
    page->setProperty("whisperName", QStringLiteral("New"));
    page->startWhisperDownload();
    EXPECT_TRUE(lab.whisperDownload().isActive());

    ASSERT_TRUE(waitFor(lab, [&] { return !lab.isBusy(LabModelType::whisper); }));
    // The cancel raises the failure alert and the second download the success. A late ending of
    // the first would add a further title or store "Old".
    EXPECT_EQ(titles, (QStringList{text("lab.download_failed"), text("lab.import_success")}));
    EXPECT_EQ(names(lab.whisperModels()), QStringList{QStringLiteral("New")});
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(LabDownloadTest, TheDownloadOutlivesThePageItsListDoesNot)
{
    // This entry gets the id "old" from its file name and is removed while the download runs.
    write(path(QStringLiteral("in/old.bin")), kGgmlBytes);
    ASSERT_TRUE(import(Laboratory::ImportKind::whisper, path(QStringLiteral("in/old.bin"))));
    hub.serveSlowBody(QStringLiteral("/slow/ggml-model.bin"), kGgmlBytes + QByteArray(4000, 'x'), 100, 20ms);
    const QString url = hub.url(QStringLiteral("/slow/ggml-model.bin")).toString();

    auto first = openPage();
    first->setProperty("showWhisperPanel", true);
    first->setProperty("whisperUrl", url);
    first->setProperty("whisperName", QStringLiteral("Fresh"));
    first->startWhisperDownload();
    // The page goes while the transfer is still running; the lab owns the download, so it carries
    // on.
    first.reset();

    auto second = openPage();
    EXPECT_TRUE(second->property("showWhisperPanel").toBool());
    EXPECT_EQ(second->property("whisperUrl").toString(), url);
    EXPECT_EQ(second->property("whisperName").toString(), QStringLiteral("Fresh"));
    EXPECT_TRUE(second->whisperBusy());
    EXPECT_TRUE(lab.whisperDownload().isActive());
    // The list changes under the running download. Its ending has to add to the list as it is
    // then: a copy taken at the start would bring "old" back.
    second->remove(QStringLiteral("whisper"), QStringLiteral("old"));

    ASSERT_TRUE(waitFor(lab, [&] { return !lab.isBusy(LabModelType::whisper); }));
    const QList<LabModelEntry> stored = loadLabWhisperModels(defaults);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.at(0).name, QStringLiteral("Fresh"));
    EXPECT_EQ(names(lab.whisperModels()), QStringList{QStringLiteral("Fresh")});
    EXPECT_FALSE(QFile::exists(dataPath(QStringLiteral("models/ggml-lab-old.bin"))));
    // The outcome reaches the page that is open at the end, although another one started the
    // download.
    EXPECT_FALSE(second->property("showWhisperPanel").toBool());
    EXPECT_EQ(second->alertTitle(), text("lab.import_success"));
}

TEST_F(LabDownloadTest, WithNoPageTheOutcomeGoesToTheLog)
{
    hub.serveBytes(QStringLiteral("/m/ggml-model.bin"), kGgmlBytes);
    lab.startDownload(LabModelType::whisper, hub.url(QStringLiteral("/m/ggml-model.bin")), QStringLiteral("Quiet"));
    ASSERT_TRUE(waitFor(lab, [&] { return !lab.isBusy(LabModelType::whisper); }));
    EXPECT_EQ(names(lab.whisperModels()), QStringList{QStringLiteral("Quiet")});
    // Exactly one log line holds the success title, so the outcome is neither lost nor reported
    // twice.
    EXPECT_TRUE(lines.filter(text("lab.import_success")).size() == 1) << lines.join('\n').toStdString();
}

}  // namespace
}  // namespace parlendo::test
