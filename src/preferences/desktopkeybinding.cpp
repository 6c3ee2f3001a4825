/*
 * Keeps the key source's last binding state for pages made later, and decides whether a desktop's
 * trigger name means a given hotkey. Matching reduces the name to lowercase letters and digits and
 * compares the whole of it with the known spellings of the modifier, with or without a side.
 */
#include "preferences/desktopkeybinding.h"

#include <QRegularExpression>

namespace parlendo {

DesktopKeyBinding::DesktopKeyBinding(ModifierKeySource &keys, QObject *parent) : QObject(parent)
{
    connect(&keys, &ModifierKeySource::bindingChanged, this, [this](const KeyBindingState &state) {
        // A repeated report of the same state is dropped, so changed() means a real difference.
        if (state == m_state)
            return;
        m_state = state;
        emit changed();
    });
}

namespace {

enum class Side { none, left, right };

struct KeyName {
    QStringList bases;
    Side side;
};

KeyName keyName(HotkeyType key)
{
    const QStringList control{QStringLiteral("control"), QStringLiteral("ctrl")};
    const QStringList alt{QStringLiteral("alt"), QStringLiteral("option"), QStringLiteral("opt")};
    const QStringList super{QStringLiteral("super"), QStringLiteral("meta"), QStringLiteral("command"),
                            QStringLiteral("cmd"),   QStringLiteral("logo"), QStringLiteral("win")};
    switch (key) {
    case HotkeyType::fn:
        return {{QStringLiteral("fn"), QStringLiteral("xf86fn")}, Side::none};
    case HotkeyType::rightCommand:
        return {super, Side::right};
    case HotkeyType::leftControl:
        return {control, Side::left};
    case HotkeyType::rightControl:
        return {control, Side::right};
    case HotkeyType::rightOption:
        return {alt, Side::right};
    case HotkeyType::leftOption:
        // Leaves the switch for the return below it, which also gives the function a value on
        // every path.
        break;
    }
    return {alt, Side::left};
}

// The forms a side takes in key names: "Control_R", "RCtrl", "Right Ctrl", "Ctrl Right".
bool namesSide(const QString &name, const QString &base, Side side)
{
    const QString letter = side == Side::left ? QStringLiteral("l") : QStringLiteral("r");
    const QString word = side == Side::left ? QStringLiteral("left") : QStringLiteral("right");
    // The name arrives without separators: "Control_R" as "controlr", "RCtrl" as "rctrl", "Right
    // Ctrl" as "rightctrl".
    return name == base + letter || name == letter + base || name == word + base || name == base + word;
}

}  // namespace

bool triggerNamesKey(const QString &trigger, HotkeyType key)
{
    static const QRegularExpression notAlphanumeric(QStringLiteral("[^a-z0-9]"));
    // Lowercasing must come first, since the pattern would strip capitals. "<Super_R>" becomes
    // "superr", while a chord such as "Ctrl+Alt" becomes "ctrlalt" and equals no single key's
    // name.
    const QString name = trigger.toLower().remove(notAlphanumeric);
    const KeyName wanted = keyName(key);
    for (const QString &base : wanted.bases) {
        if (name == base || (wanted.side != Side::none && namesSide(name, base, wanted.side)))
            return true;
    }
    return false;
}

}  // namespace parlendo
