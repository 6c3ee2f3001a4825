/*
 * Reads the machine field of uname, decoded in the local 8-bit encoding, or an empty string if
 * uname fails.
 */
#include "correction/machineinfo.h"

#include <sys/utsname.h>

namespace parlendo {

QString UnameMachineInfo::hardwareName() const
{
    utsname name{};
    if (uname(&name) != 0)
        return {};
    return QString::fromLocal8Bit(name.machine);
}

}  // namespace parlendo
