// Another instance of the app's sway hotkey road, for a test to kill outright: binds the key code
// given (its arguments: sway's socket, the record folder, the code), says "bound", then says
// "pressed" when the key goes down, and runs until it is killed.
#include "platform/keys/sway/swaybindingkeysource.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4)
        return 2;
    parlendo::SwayBindingKeySource source(arguments.at(1), arguments.at(2));
    source.watchKeys({quint16(arguments.at(3).toUInt())});
    QObject::connect(&source, &parlendo::ModifierKeySource::modifiersChanged, &source, [](quint16, quint64 flags) {
        if (flags != 0) {
            std::puts("pressed");
            std::fflush(stdout);
        }
    });
    if (!source.start().ok() || !source.bindingState().isBound())
        return 1;
    std::puts("bound");
    std::fflush(stdout);
    return app.exec();
}
