/*
 * Opens message boxes that report back through a callback instead of blocking. Both openers take a
 * styled box from newBox(), add their texts and buttons, connect the finished signal and then open
 * the box. A box closes in one of two ways from code: rejecting it runs the callback, while
 * discarding it cuts the connections first, so the callback stays silent. The theme pointer set
 * here is shared by later boxes and is not owned.
 */
#include "ui/messageboxes.h"

#include "settings/localization.h"
#include "settings/textcontrast.h"
#include "settings/themecolors.h"

#include <QMessageBox>
#include <QPushButton>

namespace parlendo {

namespace {

const ThemeColors *g_theme = nullptr;

// Keeps the alpha, which QColor::name() would drop: opaque black becomes "rgba(0, 0, 0, 1)".
QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// The shell's window, text and control colours (its Theme), and the accent for the default button.
QString messageBoxStyle(const ThemeColors &theme)
{
    const bool dark = theme.darkAppearance();
    const QColor accent = theme.settledColor(ThemeColor::accent);
    const QColor onAccent = textColorOn({accent}, 1);
    return QStringLiteral(
               "QMessageBox { background: %1; }"
               "QMessageBox QLabel { color: %2; font-size: 13px; }"
               "QMessageBox QPushButton { background: %3; color: %2; border: 1px solid %4; border-radius: 6px;"
               " padding: 5px 16px; min-width: 72px; font-size: 13px; }"
               "QMessageBox QPushButton:default { background: %5; color: %6; border: none; font-weight: 600; }"
               "QMessageBox QPushButton:focus { border: 2px solid %7; }")
        .arg(dark ? QStringLiteral("#1e1e20") : QStringLiteral("#f5f5f7"),
             dark ? QStringLiteral("#f2f2f7") : QStringLiteral("#1c1c1e"),
             dark ? QStringLiteral("#2c2c2e") : QStringLiteral("#ffffff"),
             dark ? QStringLiteral("#48484a") : QStringLiteral("#c7c7cc"), accent.name(), rgba(onAccent),
             theme.settledColor(ThemeColor::accentLight).name());
}

QMessageBox *newBox(QMessageBox::Icon icon, const QString &text, const ThemeColors *theme)
{
    auto *box = new QMessageBox(icon, localizedText(QStringLiteral("app.name"), AppSupportedLocale::en), text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    // The caller's theme wins over the shared one; with neither, no style sheet is set. The
    // colours are copied into the sheet here, so an open box does not follow a later theme change.
    if (const ThemeColors *colors = theme ? theme : g_theme)
        box->setStyleSheet(messageBoxStyle(*colors));
    return box;
}

}  // namespace

QMessageBox *openTwoButtonWarning(const TwoButtonWarningTexts &texts, std::function<void(bool)> answered,
                                  const ThemeColors *theme)
{
    QMessageBox *box = newBox(QMessageBox::Warning, texts.title, theme);
    box->setInformativeText(texts.informativeText);
    QPushButton *accept = box->addButton(texts.accept, QMessageBox::AcceptRole);
    box->addButton(texts.reject, QMessageBox::RejectRole);
    box->setDefaultButton(accept);
    // A box closed without a button press, as by reject() from code, has a null clickedButton(),
    // which differs from accept and so counts as a rejection. The callback is called without a
    // check, so it must not be empty.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, accept, answered = std::move(answered)] { answered(box->clickedButton() == accept); });
    box->open();
    return box;
}

QMessageBox *openInformation(const InformationTexts &texts, std::function<void()> dismissed,
                             const ThemeColors *theme)
{
    QMessageBox *box = newBox(QMessageBox::Information, texts.message, theme);
    box->setInformativeText(texts.informativeText);
    box->setDefaultButton(box->addButton(texts.button, QMessageBox::AcceptRole));
    QObject::connect(box, &QMessageBox::finished, box, [dismissed = std::move(dismissed)] {
        if (dismissed)
            dismissed();
    });
    box->open();
    return box;
}

void setMessageBoxTheme(const ThemeColors *theme) { g_theme = theme; }

void dismissMessageBox(QMessageBox *box)
{
    // A box that is already closed but not yet deleted is no longer visible, so it is not answered
    // twice.
    if (box && box->isVisible())
        box->reject();
    discardMessageBox(box);
}

void discardMessageBox(QMessageBox *box)
{
    if (!box)
        return;
    // Must come before the deletion, so that nothing emitted while the box goes away can reach the
    // callback.
    box->disconnect();
    delete box;
}

}  // namespace parlendo
