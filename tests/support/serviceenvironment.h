#pragma once

#include <QString>

namespace parlendo::test {

// Takes the variables a service started by tests/support/services.sh left in <dir>/<service>.env
// into this process's environment (NAME=VALUE lines; an empty value removes NAME). False when the
// file is missing: the service is not running.
bool loadServiceEnvironment(const QString &dir, const QString &service);

}  // namespace parlendo::test
