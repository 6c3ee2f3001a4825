/*
 * Keeps the state behind the main window: the selected page, the session's texts, the sheets and
 * the debug log. Session callbacks arrive at the handlers, which update a field and signal the
 * change; a final text also goes to the history and the usage count. appear(), disappear() and
 * selectItem() share m_pageShowing, which decides when a page's hooks run. Entries the history has
 * not taken yet wait in m_unsavedEntries, in order.
 */
#include "app/mainwindowmodel.h"

#include "app/dictationsession.h"
#include "app/legacyhistoryimport.h"
#include "app/neighbours.h"
#include "app/recordingstatus.h"
#include "app/sidebarmodel.h"
#include "core/graphemes.h"
#include "session/context/appnotifier.h"
#include "settings/historystore.h"
#include "settings/recordingindicators.h"

#include <QPointer>

namespace parlendo {

namespace {

void log(const QString &line) { printLine(QStringLiteral("[ParlendoAi][History] ") + line); }

}  // namespace

MainWindowModel::MainWindowModel(Services services, QObject *parent) : QObject(parent), m_services(services)
{
    connect(&m_services.updates, &UpdateChecker::isForceUpdateChanged, this, &MainWindowModel::onForceUpdateChanged);
    connect(&m_services.notifier, &AppNotifier::navigateToModelManager, this,
            [this] { selectItem(SidebarItem::models); });
}

// Signals only a real change, and after the field is set, so slots read the new value. T is
// deduced from both arguments, so the value must have the field's exact type, as in QString() for
// an empty text.
template <typename T>
void MainWindowModel::assign(T &field, const T &value, void (MainWindowModel::*changed)())
{
    if (field == value)
        return;
    field = value;
    emit(this->*changed)();
}

QString MainWindowModel::selectedItemId() const { return sidebarItemId(m_selectedItem); }

void MainWindowModel::selectItemById(const QString &id)
{
    // An unknown id leaves the selection as it is.
    if (const std::optional<SidebarItem> item = sidebarItemFromId(id))
        selectItem(*item);
}

// The old page's hook runs while it is still the selected one, then the selection changes and is
// signalled, then the new page's hook runs. While the window is hidden no hook runs here; appear()
// runs it for whichever page is selected by then.
void MainWindowModel::selectItem(SidebarItem item)
{
    if (item == m_selectedItem)
        return;
    const bool onScreen = m_pageShowing != PageShowing::hidden;
    if (onScreen)
        runHook(m_selectedItem, &PageHooks::disappeared);
    m_selectedItem = item;
    emit selectedItemChanged();
    if (onScreen) {
        m_pageShowing = PageShowing::shown;
        runHook(item, &PageHooks::appeared);
    }
    updateVoiceInputPageFlag(item);
}

void MainWindowModel::setPageHooks(SidebarItem item, PageHooks hooks) { m_pageHooks[item] = std::move(hooks); }

void MainWindowModel::runHook(SidebarItem item, std::function<void()> PageHooks::*hook)
{
    const auto found = m_pageHooks.find(item);
    if (found != m_pageHooks.end() && found->second.*hook)
        (found->second.*hook)();
}

void MainWindowModel::updateVoiceInputPageFlag(SidebarItem item)
{
    const bool onVoiceInput = item == SidebarItem::voiceInput;
    m_services.session.setSuppressScreenFloatingIndicator(onVoiceInput);
    // Suppression comes on with the page, and indicators already showing are put away too; leaving
    // the page only lifts the flag.
    if (onVoiceInput)
        m_services.indicators.hideAll();
}

void MainWindowModel::setShowWhatsNew(bool show)
{
    // However the sheet went (its button, Escape, its window closed), the user has seen it.
    if (m_showWhatsNew && !show)
        m_services.whatsNew.markShown();
    assign(m_showWhatsNew, show, &MainWindowModel::showWhatsNewChanged);
}

// Brings back the state of a fresh window. Entries still waiting to be saved are not touched, so
// they outlive the window they were dictated in.
void MainWindowModel::resetForNewWindow()
{
    // A check left from the earlier window could otherwise open the sheet after this reset;
    // appear() schedules a new one.
    if (m_launchSheetCheck) {
        m_services.scheduler.cancel(*m_launchSheetCheck);
        m_launchSheetCheck.reset();
    }
    selectItem(SidebarItem::dashboard);
    assign(m_stateText, QStringLiteral("Idle"), &MainWindowModel::stateTextChanged);
    assign(m_interimText, QString(), &MainWindowModel::interimTextChanged);
    assign(m_finalText, QString(), &MainWindowModel::finalTextChanged);
    assign(m_errorText, QString(), &MainWindowModel::errorTextChanged);
    m_debugLog.clear();
    // A new window is covered again while the update is still mandatory.
    assign(m_showForceUpdateAlert, m_services.updates.isForceUpdate(), &MainWindowModel::showForceUpdateAlertChanged);
    setShowWhatsNew(false);
}

// May be called repeatedly: the callbacks are installed again, but the page's hook runs only if
// the page was not already showing.
void MainWindowModel::appear()
{
    installSessionCallbacks();
    if (m_services.updates.isForceUpdate())
        assign(m_showForceUpdateAlert, true, &MainWindowModel::showForceUpdateAlertChanged);
    if (m_pageShowing != PageShowing::shown) {
        m_pageShowing = PageShowing::shown;
        runHook(m_selectedItem, &PageHooks::appeared);
    }
    // Another appearance starts the delay afresh, so at most one check is waiting.
    if (m_launchSheetCheck)
        m_services.scheduler.cancel(*m_launchSheetCheck);
    // The scheduled task can outlive the model; the guarded pointer turns it into a no-op then.
    QPointer<MainWindowModel> self(this);
    m_launchSheetCheck = m_services.scheduler.postAfter(kLaunchSheetDelay, [self] {
        if (self) {
            self->m_launchSheetCheck.reset();
            self->checkLaunchSheets();
        }
    });
}

void MainWindowModel::disappear()
{
    // A second call in a row finds the page hidden and runs no hook.
    if (m_pageShowing == PageShowing::shown)
        runHook(m_selectedItem, &PageHooks::disappeared);
    m_pageShowing = PageShowing::hidden;
}

void MainWindowModel::installSessionCallbacks()
{
    importLegacyHistory(m_services.defaults, m_services.history);
    // selectItem() reports the flag only when the selection changes, so the current value is
    // handed over here.
    m_services.session.setSuppressScreenFloatingIndicator(m_selectedItem == SidebarItem::voiceInput);
    QPointer<MainWindowModel> self(this);
    const auto forward = [self](void (MainWindowModel::*handler)(const QString &)) {
        return [self, handler](const QString &text) {
            if (self)
                (self->*handler)(text);
        };
    };
    // The order must be that of the Callbacks fields. All five have the same type, so two swapped
    // lines would still compile and send texts to the wrong handler.
    m_services.session.setCallbacks({
        forward(&MainWindowModel::handleStateChange),
        forward(&MainWindowModel::handleInterimText),
        forward(&MainWindowModel::handleFinalText),
        forward(&MainWindowModel::handleError),
        forward(&MainWindowModel::appendDebugLog),
    });
}

void MainWindowModel::checkLaunchSheets()
{
    if (m_services.whatsNew.hasReleaseToShow())
        setShowWhatsNew(true);
}

void MainWindowModel::onForceUpdateChanged()
{
    // Once shown, the overlay stays: nothing here takes it away again.
    if (m_services.updates.isForceUpdate())
        assign(m_showForceUpdateAlert, true, &MainWindowModel::showForceUpdateAlertChanged);
}

void MainWindowModel::handleStateChange(const QString &text)
{
    assign(m_stateText, text, &MainWindowModel::stateTextChanged);
    // The status gets each text, even one equal to the last, for which no signal is emitted here.
    m_services.status.setStateText(text);
}

void MainWindowModel::handleInterimText(const QString &text)
{
    assign(m_interimText, text, &MainWindowModel::interimTextChanged);
}

void MainWindowModel::handleError(const QString &text)
{
    assign(m_errorText, text, &MainWindowModel::errorTextChanged);
}

void MainWindowModel::appendDebugLog(const QString &line) { m_debugLog.append(line); }

// Writes the oldest entry first and stops at the first failure, keeping that entry and those
// behind it. If A failed and B is dictated later, A is tried again before B, so the order of
// dictation holds.
void MainWindowModel::writeUnsavedEntries()
{
    while (!m_unsavedEntries.isEmpty()) {
        const Result<void> written = m_services.history.insert(m_unsavedEntries.first());
        if (!written) {
            log(QStringLiteral("context save FAILED: ") + written.error().logText());
            return;
        }
        m_unsavedEntries.removeFirst();
    }
}

void MainWindowModel::handleFinalText(const QString &text)
{
    // Trimming is only for the test: the text is shown and stored with its spaces. A text of
    // spaces alone is shown but neither stored nor counted.
    const bool isEmpty = text.trimmed().isEmpty();
    log(QStringLiteral("onFinal called, text=") + graphemePrefix(text, kLogPreviewCharacters)
        + QStringLiteral("..., isEmpty=") + boolText(isEmpty));
    assign(m_finalText, text, &MainWindowModel::finalTextChanged);
    if (isEmpty) {
        log(QStringLiteral("skipped: text is empty after trim"));
        return;
    }
    // The time is taken on arrival, so an entry saved on a later try still carries the moment it
    // was dictated.
    const HistoryEntry entry = HistoryEntry::make(text, m_services.scheduler.wallNow());
    m_unsavedEntries.append(entry);
    log(QStringLiteral("inserted entry id=") + entry.id.toString(QUuid::WithoutBraces)
        + QStringLiteral(", saving context..."));
    writeUnsavedEntries();
    // An empty queue is the sign of success, since writeUnsavedEntries() returns nothing. A failed
    // count is logged as 0 and does not undo the save.
    if (m_unsavedEntries.isEmpty()) {
        const Result<int> stored = m_services.history.count();
        log(QStringLiteral("context saved OK, total items=") + QString::number(stored ? stored.value() : 0));
    }
    // Counted once for each non-empty text, even if its save failed; a later retry does not count
    // it again.
    m_services.usage.incrementToday();
}

}  // namespace parlendo
