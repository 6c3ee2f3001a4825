#pragma once

// The voice-input and debug-log pages over the real session controller (its ports doubled, on a
// virtual clock), the real main-window model and page host, a fake clipboard and a real history
// file. The pages' QML is loaded into a window of its own (offscreen or under Xvfb).
#include "app/fake/appdoubles.h"
#include "app/mainwindowmodel.h"
#include "app/qmlservices.h"
#include "app/recordingstatus.h"
#include "platform/clipboard/fake/fakeclipboard.h"
#include "platform/defaults/fake/fakedefaultsstore.h"
#include "platform/loginitem/fake/fakeloginitem.h"
#include "session/context/appnotifier.h"
#include "sessiondoubles.h"
#include "settings/asrsettings.h"
#include "settings/historystore.h"
#include "settings/localizer.h"
#include "settings/recordingindicators.h"
#include "settings/themecolors.h"
#include "settings/usagecountssync.h"
#include "voiceinput/pageservices.h"
#include "voiceinput/voiceinputpagemodel.h"
#include "voiceinput/voiceinputsession.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>

namespace parlendo::test {

class PageHarness : protected SessionDoubles {
public:
    explicit PageHarness(QSize size = {900, 860})
    {
        controller.onLog = [this](const QString &line) {
            sessionLog << line;
            mainModel.appendDebugLog(line);
        };
        provideToQml(engine, {&appSettings, &localizer, &colors});
        providePagesToQml(engine, pages);
        // As the app shell wires them.
        mainModel.setPageHooks(SidebarItem::voiceInput, {[this] { pages.voiceInputPageAppeared(); },
                                                         [this] { pages.voiceInputPageDisappeared(); }});
        window.resize(size);
        window.setColor(Qt::white);
    }
    ~PageHarness() { delete host; }

    // Loads the page host into the window; an empty text when it loaded, else the errors.
    QString load()
    {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/ParlendoAi/App/PageHost.qml")));
        if (!component.isReady())  // Qt 6.4 crashes creating from a component in error
            return component.errorString();
        QObject *object = component.createWithInitialProperties(
            {{QStringLiteral("mainModel"), QVariant::fromValue<QObject *>(&mainModel)}});
        host = qobject_cast<QQuickItem *>(object);
        if (!host)
            return component.errorString();
        host->setParentItem(window.contentItem());
        host->setSize(window.size());
        return {};
    }

    // The page on show.
    QQuickItem *page() const { return host->property("page").value<QQuickItem *>(); }
    VoiceInputPageModel *voiceModel() const { return page()->findChild<VoiceInputPageModel *>(); }
    template <typename T = QQuickItem>
    T *item(const char *objectName) const
    {
        return page()->findChild<T *>(QString::fromLatin1(objectName));
    }

    // Drives the real controller into Finalizing, as a page-started session whose key went up.
    void driveControllerToFinalizing()
    {
        controller.manualStart();
        audio.deliverLevel(0.1f);
        controller.manualStop();
    }

    using SessionDoubles::audio;
    using SessionDoubles::scheduler;

    QTemporaryDir dir;
    HistoryStore history{dir.filePath(QStringLiteral("history.sqlite"))};
    FakeDefaultsStore defaultsForSettings;
    FakeLoginItem loginItem;
    NoRecordingIndicators noIndicators;
    NoUsageCountsSync sync;
    ASRSettings appSettings{defaultsForSettings, loginItem, noIndicators, sync};
    Localizer localizer{AppSupportedLocale::en};
    ThemeColors colors{appSettings};
    FakeClipboard clipboard;

    VoiceInputSessionController controller{services()};
    ControllerVoiceInputSession voiceSession{controller};
    QStringList sessionLog;
    bool whisperModelPresent = false;
    PageServices pages{PageServices::Services{voiceSession, clipboard, scheduler, appSettings, localizer, colors,
                                              [this](const QString &) { return whisperModelPresent; }}};

    RecordingDictationSession shellSession;
    FakeDefaultsStore defaults;
    RecordingIndicatorsHide indicatorsHide;
    RecordingUsageCounter usage;
    FakeUpdateChecker updates;
    FakeWhatsNewReleases whatsNew;
    AppNotifier shellNotifier;
    RecordingStatus status;
    MainWindowModel mainModel{MainWindowModel::Services{shellSession, history, defaults, indicatorsHide, usage, updates,
                                                        whatsNew, shellNotifier, scheduler, status}};

    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem *host = nullptr;
};

}  // namespace parlendo::test
