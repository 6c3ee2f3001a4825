/*
 * Guides the user through switching on accessibility, first with an alert and then with a panel
 * whose button makes the request. Texts and colours are settled when a window opens, so the locale
 * and theme have to be set before that. Both windows delete themselves on closing, which is why
 * they are held through guarded pointers that turn null. Closing the panel hands activation back
 * to the window that was active when it opened.
 */
#include "ui/qtaccessibilityguide.h"

#include "platform/accessibility/accessibility.h"
#include "settings/localization.h"
#include "settings/themecolors.h"
#include "ui/messageboxes.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace parlendo {

QtAccessibilityGuide::QtAccessibilityGuide(Accessibility &accessibility) : m_accessibility(accessibility) {}

// The panel's button handler uses this object, so the panel must not outlive it. An open alert
// goes unanswered.
QtAccessibilityGuide::~QtAccessibilityGuide()
{
    discardMessageBox(m_alert);
    delete m_panel;
}

void QtAccessibilityGuide::openAlert(const AccessibilityGuideTexts &texts, std::function<void(bool)> answered)
{
    m_texts = texts;
    // A second alert replaces one still open; its caller hears "later" first, so nothing waits on it.
    dismissMessageBox(m_alert);
    m_alert = openTwoButtonWarning({texts.title, texts.message, texts.openSettings, texts.later}, std::move(answered),
                                   m_colors);
}

namespace {

// The shell's window background and text colours (its Theme), and the panel's look drawn with them.
QString panelStyle(const ThemeColors *colors)
{
    // Without a theme the panel is light, whereas the alert given a null theme falls back to the
    // shared message box theme.
    const bool dark = colors && colors->darkAppearance();
    const QColor accent =
        colors ? colors->settledColor(ThemeColor::accent) : QColor(QStringLiteral("#5b8def"));
    return QStringLiteral(
               "QWidget#accessibilityGuidePanel { background: %1; }"
               "QLabel { color: %2; font-size: 13px; }"
               "QLabel#title { font-size: 15px; font-weight: 600; }"
               "QLabel#status { color: %3; font-size: 12px; }"
               "QPushButton { background: %4; color: white; border: none; border-radius: 15px;"
               " padding: 7px 18px; font-size: 13px; font-weight: 600; }"
               "QPushButton:pressed { background: %5; }"
               "QPushButton:disabled { background: %6; }")
        .arg(dark ? QStringLiteral("#1e1e20") : QStringLiteral("#f5f5f7"),
             dark ? QStringLiteral("#f2f2f7") : QStringLiteral("#1c1c1e"),
             dark ? QStringLiteral("rgba(235, 235, 245, 0.6)") : QStringLiteral("rgba(60, 60, 67, 0.6)"),
             accent.name(), accent.darker(115).name(),
             QStringLiteral("rgba(%1, %2, %3, 0.45)").arg(accent.red()).arg(accent.green()).arg(accent.blue()));
}

}  // namespace

void QtAccessibilityGuide::showPanel(const QRect &launch)
{
    closePanel();
    // Null when no window of this application is active; closePanel() then activates nothing.
    m_previousWindow = QApplication::activeWindow();
    // An identifier that names no supported locale falls back to English.
    const AppSupportedLocale locale =
        appSupportedLocaleFromRawValue(m_localeIdentifier).value_or(AppSupportedLocale::en);
    const auto text = [locale](const char *key) { return localizedText(QString::fromLatin1(key), locale); };
    auto *panel = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    panel->setObjectName(QStringLiteral("accessibilityGuidePanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(panelStyle(m_colors));
    panel->setWindowTitle(text("accessibility_guide.title"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(22, 20, 22, 20);
    layout->setSpacing(12);
    auto *title = new QLabel(text("accessibility_guide.title"), panel);
    title->setObjectName(QStringLiteral("title"));
    auto *message = new QLabel(text("accessibility_guide.panel_message"), panel);
    message->setWordWrap(true);
    auto *status = new QLabel(panel);
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);
    // Hidden until the first press, so it takes no room in the height worked out below.
    status->hide();
    auto *enable = new QPushButton(text("accessibility_guide.turn_on"), panel);
    enable->setCursor(Qt::PointingHandCursor);
    // The panel is the connection's context, so the handler ends with it and the captured button
    // and label, its children, are still alive whenever it runs.
    QObject::connect(enable, &QPushButton::clicked, panel, [this, enable, status, turnedOn = text("accessibility_guide.turned_on")] {
        // Applications started before the switch may need a restart to expose their fields.
        const Result<void> switched = m_accessibility.requestEnable();
        // Success shows the confirmation and disables the button; a failure shows its error
        // message and leaves the button enabled for another try.
        status->setText(switched ? turnedOn : switched.error().message);
        status->show();
        enable->setEnabled(!switched);
    });
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addWidget(enable, 0, Qt::AlignRight);
    layout->addWidget(status);
    // The wrapped message makes the height depend on the width. heightForWidth() gives -1 when a
    // layout has no such dependence, and the size hint serves then.
    panel->resize(400, panel->heightForWidth(400) > 0 ? panel->heightForWidth(400) : panel->sizeHint().height());
    // Centres the panel across the launch rectangle, with its top edge at the rectangle's middle.
    // For a 100 by 40 rectangle at (500, 300) the centre is (549, 319), so a panel 400 wide lands
    // at (349, 319). The resize has to come first because the width is read here.
    panel->move(launch.center() - QPoint(panel->width() / 2, 0));
    panel->show();
    m_panel = panel;
}

void QtAccessibilityGuide::closePanel()
{
    if (m_panel)
        m_panel->close();
    // Null if that window has been destroyed in the meantime.
    if (m_previousWindow)
        m_previousWindow->activateWindow();
}

QPoint QtAccessibilityGuide::cursorPosition() const { return QCursor::pos(); }

}  // namespace parlendo
