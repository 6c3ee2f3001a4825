#pragma once

#include "translator/panelfitting.h"
#include "translator/translatorhotkeymonitor.h"
#include "translator/translatorviewmodel.h"

#include <QObject>

#include <functional>
#include <memory>

class QQmlEngine;

namespace parlendo {

class ModifierKeySource;
class TranslatorPanelWindow;

// Owns the floating translator: wires the double-tap monitor to the panel at start-up, shows the
// panel near the middle of the screen under the pointer, fits it to its content at 16:9 until the
// user resizes it by hand, and hides it when it loses the keyboard unless it is pinned. The panel
// and its view model are built on the first show and kept for the life of the process, so typed
// text, languages and result survive hiding.
//
// This is the translator the application shell drives: install() once when launching has
// finished, show() from the tray's translator row, updateHotkey() after the settings page picks
// another key. It also makes the view models of the main window's translator page.
// GUI thread only; the references must outlive it.
class TranslatorPanelController final : public QObject {
    Q_OBJECT
public:
    struct Services {
        ASRSettings &settings;
        Scheduler &scheduler;
        ModifierKeySource &keys;
        TranslatorService &translator;
        Clipboard &clipboard;
        AppNotifier &notifier;
        const Accessibility &accessibility;
    };
    struct Hooks {
        std::function<void()> openMainWindow;                 // show, raise and activate the main window
        std::function<void(const QString &line)> forwardLog;  // the session's log callback, looked up per line
        // Readies the panel's own QML engine before the panel loads (the app's theme and services).
        std::function<void(QQmlEngine &engine)> prepareEngine;
    };

    static constexpr std::chrono::milliseconds kFocusDelay{80};

    TranslatorPanelController(Services services, Hooks hooks, QObject *parent = nullptr);
    ~TranslatorPanelController() override;

    // Once, at launch: wires and starts the double-tap monitor. The panel is not built here.
    void install();
    // Shows the panel (re-positions and re-fronts it when shown). Nothing while the translator is
    // disabled in the settings.
    void show();
    void toggle();
    void hidePanel();
    // The monitor listens for the translator key now in the settings.
    void updateHotkey();

    // A new view model for the main window's translator page; its owner deletes it with the page.
    TranslatorViewModel *createPageModel(QObject *parent);

    TranslatorHotkeyMonitor &monitor() { return m_monitor; }
    // Nothing before the first show.
    TranslatorPanelWindow *panel() const { return m_panel.get(); }
    TranslatorViewModel *panelModel() const { return m_panelModel.get(); }
    const PanelFitting &fitting() const { return m_fitting; }

private:
    void makePanel();
    void positionOnMouseScreen();
    void scheduleRefit();
    void refitToContent();
    void onResize(const QSize &size);
    void onDeactivated();
    TranslatorViewModel::Hooks viewHooks(bool floating);

    Services m_services;
    Hooks m_hooks;
    TranslatorHotkeyMonitor m_monitor;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<TranslatorViewModel> m_panelModel;
    std::unique_ptr<TranslatorPanelWindow> m_panel;
    PanelFitting m_fitting;
    QSizeF m_maximumSize;
    bool m_refitScheduled = false;
    bool m_pendingCenter = false;
};

}  // namespace parlendo
