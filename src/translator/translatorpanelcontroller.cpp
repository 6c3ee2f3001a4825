/*
 * Owns the floating translator panel and decides when it shows, hides, moves and resizes. A double
 * tap reported by the monitor toggles it; the first showing builds the QML engine, the view model
 * and the window, which are then kept and reused. Content changes lead through scheduleRefit to
 * refitToContent, which asks PanelFitting for a size, while reported resizes go back to
 * PanelFitting so that a manual size is respected. The embedded page gets its own model with fewer
 * hooks.
 */
#include "translator/translatorpanelcontroller.h"

#include "core/log.h"
#include "platform/keys/modifierkeysource.h"
#include "settings/asrsettings.h"
#include "translator/translatorpanelwindow.h"
#include "translator/translatorqml.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>

namespace parlendo {

TranslatorPanelController::TranslatorPanelController(Services services, Hooks hooks, QObject *parent)
    : QObject(parent),
      m_services(services),
      m_hooks(std::move(hooks)),
      m_monitor(services.keys, services.scheduler, services.settings, services.accessibility)
{}

TranslatorPanelController::~TranslatorPanelController()
{
    // The window's content binds to the model: the window goes first.
    m_panel.reset();
}

// Until this runs no double tap is heard, since the monitor connects to the key source only in
// start.
void TranslatorPanelController::install()
{
    QPointer self(this);
    m_monitor.onTrigger = [self] {
        if (self)
            self->toggle();
    };
    m_monitor.onLog = [self](const QString &line) {
        if (self && self->m_hooks.forwardLog)
            self->m_hooks.forwardLog(line);
    };
    m_monitor.start();
}

void TranslatorPanelController::toggle()
{
    if (m_panel && m_panel->isVisible())
        hidePanel();
    else
        show();
}

// Positions the panel at its present size first, then lets the queued refit centre it again once
// the fitted size is known. With the translator disabled nothing is built or shown, though toggle
// can still hide a visible panel.
void TranslatorPanelController::show()
{
    if (!m_services.settings.translatorEnabled())
        return;
    if (!m_panel)
        makePanel();
    positionOnMouseScreen();
    // Set before the refit is queued. If one is already waiting, scheduleRefit adds no other and
    // the waiting one does the centring.
    m_pendingCenter = true;
    // Keys typed as soon as the panel takes the keyboard land in the field, not only after the delay.
    emit m_panelModel->focusRequested();
    m_panel->showPanel(m_services.settings.translatorPanelPinned(), m_services.keys.lastEventTime());
    m_services.scheduler.postAfter(kFocusDelay, [self = QPointer(this)] {
        if (self && self->m_panelModel)
            emit self->m_panelModel->focusRequested();
    });
    scheduleRefit();
}

void TranslatorPanelController::hidePanel()
{
    if (m_panel)
        m_panel->hide();
    // Forgets a size the user dragged, so the next showing fits the content again.
    m_fitting.reset();
}

void TranslatorPanelController::updateHotkey() { m_monitor.setHotkey(m_services.settings.translatorHotkey()); }

// Both kinds of model can reveal the main window, change the hotkey and pin the panel. Only the
// floating one gets close and contentChanged, so edits on the embedded page do not refit the
// panel.
TranslatorViewModel::Hooks TranslatorPanelController::viewHooks(bool floating)
{
    QPointer self(this);
    TranslatorViewModel::Hooks hooks;
    hooks.revealMainWindow = [self] {
        if (!self)
            return;
        if (self->m_hooks.openMainWindow)
            self->m_hooks.openMainWindow();
        self->hidePanel();
    };
    hooks.hotkeyChanged = [self] {
        if (self)
            self->updateHotkey();
    };
    hooks.pinChanged = [self] {
        if (self && self->m_panel)
            self->m_panel->applyPinned(self->m_services.settings.translatorPanelPinned());
    };
    if (floating) {
        hooks.close = [self] {
            if (self)
                self->hidePanel();
        };
        hooks.contentChanged = [self] {
            if (self)
                self->scheduleRefit();
        };
    }
    return hooks;
}

// The caller's parent owns the model; the controller keeps no pointer to it.
TranslatorViewModel *TranslatorPanelController::createPageModel(QObject *parent)
{
    return new TranslatorViewModel(
        TranslatorViewModel::Style::embedded,
        {m_services.settings, m_services.translator, m_services.clipboard, m_services.scheduler, m_services.notifier},
        viewHooks(false), parent);
}

void TranslatorPanelController::makePanel()
{
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    // Has to run before setContent loads the QML, so that whatever the hook sets up on the engine
    // is there for it.
    if (m_hooks.prepareEngine)
        m_hooks.prepareEngine(*m_engine);
    m_panelModel = std::make_unique<TranslatorViewModel>(
        TranslatorViewModel::Style::floating,
        TranslatorViewModel::Services{m_services.settings, m_services.translator, m_services.clipboard,
                                      m_services.scheduler, m_services.notifier},
        viewHooks(true));
    m_panel = std::make_unique<TranslatorPanelWindow>(*m_engine);
    m_panel->setTitle(m_panelModel->texts().value(QStringLiteral("title")).toString());
    m_panel->setContent(translatorQml(QStringLiteral("TranslatorPanelView.qml")),
                        {{QStringLiteral("model"), QVariant::fromValue(m_panelModel.get())}});
    // Content may be null; refitToContent then returns early too, and the panel keeps its size.
    if (QQuickItem *content = m_panel->content())
        connect(content, &QQuickItem::implicitHeightChanged, this, &TranslatorPanelController::scheduleRefit);
    connect(m_panel.get(), &TranslatorPanelWindow::resized, this, &TranslatorPanelController::onResize);
    connect(m_panel.get(), &TranslatorPanelWindow::deactivated, this, &TranslatorPanelController::onDeactivated);
    if (QScreen *primary = QGuiApplication::primaryScreen()) {
        // Taken once from the primary screen when the panel is built; showing it later on another
        // screen does not recompute it.
        m_maximumSize = PanelFitting::maximumSize(primary->availableGeometry().size());
        m_panel->setMaximumSize(m_maximumSize.toSize());
    }
}

void TranslatorPanelController::positionOnMouseScreen()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    // The pointer can lie on no screen, for example in a gap between monitors of different sizes.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen || !m_panel)
        return;
    m_panel->setPosition(PanelFitting::centredOrigin(screen->availableGeometry(), m_panel->size()).toPoint());
}

// Several changes in one turn of the event loop lead to a single refit, which runs after they have
// all been made.
void TranslatorPanelController::scheduleRefit()
{
    if (m_refitScheduled)
        return;
    m_refitScheduled = true;
    m_services.scheduler.post([self = QPointer(this)] {
        if (!self)
            return;
        // Cleared before refitting, so a height change caused by the resize itself can queue
        // another refit.
        self->m_refitScheduled = false;
        self->refitToContent();
    });
}

void TranslatorPanelController::refitToContent()
{
    if (!m_panel || !m_panel->content())
        return;
    // Taken and cleared together, so only the first refit after a showing centres the panel; later
    // ones leave its top edge in place.
    const bool centre = std::exchange(m_pendingCenter, false);
    // The user's size stays, but a showing still has to place the panel on the pointer's screen.
    if (m_fitting.userOverrode()) {
        if (centre)
            positionOnMouseScreen();
        return;
    }
    const std::optional<QSizeF> size =
        PanelFitting::fittedSize(m_panel->size(), m_panel->contentHeight(), PanelFitting::kMinimumSize, m_maximumSize);
    if (!size) {
        if (centre)
            positionOnMouseScreen();
        return;
    }
    // Recorded before resizing, because the resize is reported to onResize: growing from 270 to
    // 400 high would otherwise count as the user's doing. Rounding in toSize shifts a side by at
    // most half a point, within noteResize's tolerance of 2.
    m_fitting.recordFit(*size);
    // Qt's y grows downwards: keeping the top edge means keeping y.
    m_panel->resize(size->toSize());
    // The origin depends on the size, so centring comes after the resize.
    if (centre)
        positionOnMouseScreen();
}

void TranslatorPanelController::onResize(const QSize &size) { m_fitting.noteResize(size); }

// A pinned panel stays open when it loses the keyboard. The setting is read at that moment, so a
// change of pin applies at once.
void TranslatorPanelController::onDeactivated()
{
    if (m_services.settings.translatorPanelPinned())
        return;
    printLine(QStringLiteral("[ParlendoAi][Translator] the panel lost the keyboard: hidden"));
    hidePanel();
}

}  // namespace parlendo
