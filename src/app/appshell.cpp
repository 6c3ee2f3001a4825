/*
 * Puts the window, the menu and the tray around the services and decides when each start-up step
 * runs. start() builds the models in order of need, later ones taking references to earlier ones,
 * then loads the window and shows it. From then on the window's visibility drives the flow: a show
 * or the completed onboarding leads to mainViewAppeared(), a hide to the model's disappear(). The
 * launch steps are held back for the first drawn frame, with a timer as the second way in. The
 * services are borrowed and have to outlive the shell, whose destructor still calls the scheduler.
 */
#include "app/appshell.h"

#include "app/appmenu.h"
#include "app/appservices.h"
#include "app/keyboarduse.h"
#include "app/dictationsession.h"
#include "app/mainwindowmodel.h"
#include "app/neighbours.h"
#include "app/pagecatalog.h"
#include "app/qmlservices.h"
#include "app/recordingstatus.h"
#include "app/scenegraphchoice.h"
#include "app/sidebarmodel.h"
#include "app/traymenu.h"
#include "app/x11activation.h"
#include "core/log.h"
#include "dashboard/dashboardpage.h"
#include "onboarding/onboardingmodel.h"
#include "onboarding/onboardingqml.h"
#include "settings/asrsettings.h"
#include "settings/historystore.h"
#include "settings/localizer.h"
#include "settings/startupnotices.h"
#include "ui/messageboxes.h"
#include "voiceinput/pageservices.h"

#include <QApplication>
#include <QFontInfo>
#include <QMessageBox>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSystemTrayIcon>

#include <utility>

namespace parlendo {

namespace {

// The latest the launch steps wait for a first frame that does not come.
constexpr std::chrono::milliseconds kLaunchStepsFallback{1000};

// Without a desktop that names a font, the default family is Qt's "Sans Serif", which no installed
// font carries: every text of a new size or weight first gets an empty engine and then goes through
// fontconfig's fallbacks, on the GUI thread and again on the render thread. The family those
// fallbacks arrive at draws the same glyphs when named directly.
void useResolvedDefaultFamily()
{
    QFont font = QGuiApplication::font();
    const QString resolved = QFontInfo(font).family();
    if (resolved.isEmpty() || resolved == font.family())
        return;
    font.setFamily(resolved);
    QGuiApplication::setFont(font);
}

}  // namespace

AppShell::AppShell(AppServices &services, QObject *parent) : QObject(parent), m_services(services) {}

AppShell::~AppShell()
{
    // The id is set only while the delayed task is pending, so a task that has run or been
    // cancelled isn't cancelled again.
    if (m_launchStepsFallback)
        m_services.scheduler().cancel(*m_launchStepsFallback);
    // The window's bindings reach the models: it goes first.
    m_engine.reset();
    setMessageBoxTheme(nullptr);
}

bool AppShell::start()
{
    // Qt fixes the scene graph's backend with the first QQuickWindow, so this comes before
    // anything that could make one.
    if (useSceneGraphForThisDisplay() == SceneGraph::software)
        printLine(QStringLiteral("[ParlendoAi] no direct rendering on this display: windows draw with the software renderer"));
    // The history store is for use only after this step, so history() is called below it.
    m_services.start();
    setMessageBoxTheme(&m_services.themeColors());
    ASRSettings &settings = m_services.settings();
    HistoryStore &history = m_services.history();
    m_status = std::make_unique<RecordingStatus>();
    m_mainModel = std::make_unique<MainWindowModel>(MainWindowModel::Services{
        m_services.session(), history, m_services.defaults(), m_services.indicators(), m_services.usageCounter(),
        m_services.updateChecker(), m_services.whatsNew(), m_services.notifier(), m_services.scheduler(), *m_status});
    connectDashboard();
    m_sidebar = std::make_unique<SidebarModel>(settings, m_services.localizer(), m_services.themeColors());
    m_sidebar->follow(*m_status);
    m_pageServices = std::make_unique<PageServices>(PageServices::Services{
        m_services.voiceInputSession(), m_services.clipboard(), m_services.scheduler(), settings,
        m_services.localizer(), m_services.themeColors(),
        [this](const QString &modelId) { return m_services.isWhisperModelDownloaded(modelId); }});
    m_mainModel->setPageHooks(SidebarItem::voiceInput, {[this] { m_pageServices->voiceInputPageAppeared(); },
                                                        [this] { m_pageServices->voiceInputPageDisappeared(); }});
    m_menu = std::make_unique<AppMenu>(settings, *m_status, m_services.translator(),
                                       AppMenu::Actions{[this] { openMainWindow(); }, [this] { quit(); }});
    m_tray = std::make_unique<TrayMenu>(*m_menu);
    m_tray->showIcon();
    refreshTrayAvailable();
    // QML reads the catalogue through a CONSTANT property and isn't told of a later change of the
    // pointer, so it has to exist before createWindow() loads the window.
    m_pages = std::make_unique<PageCatalog>();
    m_services.addPages(*m_pages, ShellHooks{[this] { openMainWindow(); }});
    if (!createWindow())
        return false;

    // The session gets its own QPointer copy, which turns null when the window is destroyed; the
    // query then answers false.
    m_services.session().setMainWindowKeyQuery([window = m_window] { return window && window->isActive(); });
    // Connected before openMainWindow(), so the first frame can't be missed.
    runLaunchStepsAfterFirstFrame();
    openMainWindow();
    showStartupNotices();
    return true;
}

// Two ways lead to runLaunchSteps(): the first swapped frame and the delayed task. The frame
// signal may come from the render thread, so it is queued to the GUI thread, and it disconnects
// itself after one delivery.
void AppShell::runLaunchStepsAfterFirstFrame()
{
    // Nothing the first frame shows depends on them, and their bus and X round trips would hold
    // it up. A window that is never drawn (mapped on a hidden desktop) gets them a moment later.
    connect(m_window, &QQuickWindow::frameSwapped, this, &AppShell::runLaunchSteps,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    // The scheduler belongs to the services and can outlive the shell, so the task holds a guarded
    // pointer and not a plain this. It clears its own id first, which keeps runLaunchSteps() from
    // cancelling the task that is running.
    QPointer<AppShell> self(this);
    m_launchStepsFallback = m_services.scheduler().postAfter(kLaunchStepsFallback, [self] {
        if (self) {
            self->m_launchStepsFallback.reset();
            self->runLaunchSteps();
        }
    });
}

void AppShell::runLaunchSteps()
{
    // exchange() returns the old value: the first caller gets false and goes on, a later one gets
    // true and leaves.
    if (std::exchange(m_launchStepsRun, true))
        return;
    if (m_launchStepsFallback)
        m_services.scheduler().cancel(*std::exchange(m_launchStepsFallback, std::nullopt));
    DictationSession &session = m_services.session();
    session.requestPermissions();
    session.registerSystemObservers();
    m_services.translator().install();
}

bool AppShell::createWindow()
{
    useResolvedDefaultFamily();
    m_keyboard = std::make_unique<KeyboardUse>();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    provideToQml(*m_engine, {&m_services.settings(), &m_services.localizer(), &m_services.themeColors()});
    providePagesToQml(*m_engine, *m_pageServices);
    m_services.prepareMainEngine(*m_engine);
    // Initial properties reach only root objects loaded afterwards. The dashboard and update
    // entries may hold null pointers, which the window has to accept.
    m_engine->setInitialProperties({
        {QStringLiteral("shell"), QVariant::fromValue<QObject *>(this)},
        {QStringLiteral("mainModel"), QVariant::fromValue<QObject *>(m_mainModel.get())},
        {QStringLiteral("sidebarModel"), QVariant::fromValue<QObject *>(m_sidebar.get())},
        {QStringLiteral("onboardingModel"), QVariant::fromValue<QObject *>(&m_services.onboarding())},
        {QStringLiteral("onboardingView"), onboardingQml(QStringLiteral("OnboardingView.qml"))},
        {QStringLiteral("dashboardPage"), QVariant::fromValue<QObject *>(m_services.dashboardPage())},
        {QStringLiteral("updateViews"), QVariant::fromValue<QObject *>(m_services.updateViews())},
    });
    m_engine->load(QUrl(QStringLiteral("qrc:/ParlendoAi/App/MainWindow.qml")));
    if (m_engine->rootObjects().isEmpty()) {
        printLine(QStringLiteral("[ParlendoAi] the main window could not be loaded"));
        return false;
    }
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    if (!m_window)
        return false;
    connect(m_window, &QWindow::visibleChanged, this, &AppShell::onWindowVisibleChanged);
    connect(&m_services.settings(), &ASRSettings::onboardingCompletedChanged, this,
            &AppShell::onOnboardingCompletedChanged);
    return true;
}

void AppShell::openMainWindow(const QByteArray &startupId)
{
    if (!m_window)
        return;
    if (m_window->visibility() == QWindow::Minimized)
        m_window->showNormal();
    else
        m_window->show();
    m_window->raise();
    m_window->requestActivate();
    if (const std::optional<quint32> time = startupIdTime(startupId))
        requestX11Activation(*m_window, *time);
}

void AppShell::quit()
{
    m_services.flushDefaults();
    if (m_tray)
        m_tray->hideIcon();
    QCoreApplication::quit();
}

void AppShell::connectDashboard()
{
    DashboardPage *page = m_services.dashboardPage();
    if (!page)
        return;
    m_mainModel->setPageHooks(SidebarItem::dashboard, {[page] { page->appear(); }, [page] { page->disappear(); }});
    MainWindowModel *model = m_mainModel.get();
    // The page is the context object, so the connection ends with either side and the captured
    // pointers aren't used after that.
    connect(model, &MainWindowModel::stateTextChanged, page, [page, model] { page->setStateText(model->stateText()); });
    connect(model, &MainWindowModel::errorTextChanged, page, [page, model] { page->setErrorText(model->errorText()); });
}

// Show, hide, show: the first show finds m_shownBefore false and keeps the state just built, the
// second finds it true and resets both models. The reset comes before mainViewAppeared(), so the
// appearance steps work on the fresh state.
void AppShell::onWindowVisibleChanged(bool visible)
{
    if (!visible) {
        m_mainModel->disappear();
        return;
    }
    const bool newWindow = m_shownBefore;
    m_shownBefore = true;
    if (newWindow) {
        m_mainModel->resetForNewWindow();
        m_sidebar->reset();
    }
    refreshTrayAvailable();
    if (m_services.settings().onboardingCompleted())
        mainViewAppeared();
}

// If onboarding completes while the window is hidden, nothing happens here; the next show finds
// the setting true and runs the steps.
void AppShell::onOnboardingCompletedChanged()
{
    if (m_services.settings().onboardingCompleted() && m_window && m_window->isVisible())
        mainViewAppeared();
}

void AppShell::mainViewAppeared()
{
    m_sidebar->shown();
    m_services.warmupAll();
    m_mainModel->appear();
}

bool AppShell::closeRequested()
{
    // A tray host can come or go while the app runs, so it is asked for again at the moment of
    // closing.
    refreshTrayAvailable();
    if (m_trayAvailable)
        return true;
    // Nothing else could bring the window back or quit the app: keep it, minimised.
    m_window->showMinimized();
    return false;
}

void AppShell::openMenu(qreal globalX, qreal globalY) { m_tray->popup(QPoint(qRound(globalX), qRound(globalY))); }

void AppShell::refreshTrayAvailable()
{
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available == m_trayAvailable)
        return;
    m_trayAvailable = available;
    emit trayAvailableChanged();
}

void AppShell::showStartupNotices()
{
    const QStringList notices =
        takeStartupNotices(m_services.defaults(), m_services.history(), m_services.localizer().supportedLocale());
    if (notices.isEmpty())
        return;
    // One box carries all the notices, with a blank line between them. It has no parent and
    // deletes itself when closed; open() returns at once, so start() isn't held up.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("ParlendoAi"), notices.join(QStringLiteral("\n\n")),
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Over the main window, which is where the user meets what the trouble changed (onboarding
    // again, an empty history).
    box->winId();
    // windowHandle() is null until winId() has made the native window.
    box->windowHandle()->setTransientParent(m_window);
    box->open();
}

}  // namespace parlendo
