#include "updates/selfinstall.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace parlendo::ExchangeMode {

namespace {

int exchange(const char *a, const char *b)
{
    return ::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) == 0 ? 0 : errno;
}

}  // namespace

Result<void> exchangePaths(const QString &a, const QString &b)
{
    if (const int error = exchange(a.toLocal8Bit().constData(), b.toLocal8Bit().constData()))
        return Error::make(QStringLiteral("exchange"), QString::fromLocal8Bit(std::strerror(error)));
    return {};
}

std::optional<int> run(int argc, char **argv)
{
    if (argc < 2 || std::strcmp(argv[1], kFlag) != 0)
        return std::nullopt;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s %s PATH_A PATH_B\n", argv[0], kFlag);
        return 1;
    }
    if (const int error = exchange(argv[2], argv[3])) {
        std::fprintf(stderr, "exchange of %s and %s failed: %s\n", argv[2], argv[3], std::strerror(error));
        return 1;
    }
    return 0;
}

}  // namespace parlendo::ExchangeMode
