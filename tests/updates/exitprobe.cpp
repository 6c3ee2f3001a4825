// Changes a setting and leaves through the updater's exit: the change must be on disk although the
// store's coalesced write never got its turn.
#include "platform/defaults/linux/jsonfiledefaultsstore.h"
#include "updates/appupdatechecker.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    parlendo::JsonFileDefaultsStore store(QString::fromLocal8Bit(argv[1]));
    store.setString(QStringLiteral("probe"), QStringLiteral("written before the exit"));
    parlendo::makeUpdateExit([&store] { store.flush(); })();
    return 3;  // never reached
}
