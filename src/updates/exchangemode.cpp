/*
 * Swaps two paths in one atomic step through Linux's renameat2, so neither name is missing at any
 * moment. One wrapper serves both the in-process call and a command-line mode, while a separate
 * trial runs a given exchange on two scratch folders to learn whether it works in a certain place.
 */
#include "updates/selfinstall.h"

#include <QDir>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace parlendo::ExchangeMode {

namespace {

// Gives 0 or the errno value. RENAME_EXCHANGE needs both paths to exist and to lie on the same
// file system.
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

Result<void> probe(const QString &folder, const Exchange &exchange)
{
    // mkdtemp replaces the six X in place, so the buffer must be writable and holds the real name
    // afterwards.
    QByteArray scratch = QDir(folder).filePath(QStringLiteral(".parlendoai-update-probe-")).toLocal8Bit() + "XXXXXX";
    if (!::mkdtemp(scratch.data()))
        return Error::make(QStringLiteral("exchange"), QStringLiteral("cannot create a folder in %1: %2")
                                                           .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    const QString a = QString::fromLocal8Bit(scratch) + QStringLiteral("/a");
    const QString b = QString::fromLocal8Bit(scratch) + QStringLiteral("/b");
    Result<void> swapped = QDir().mkdir(a) && QDir().mkdir(b)
                               ? exchange(a, b)
                               : Error::make(QStringLiteral("exchange"), QStringLiteral("cannot create folders in ")
                                                                             + QString::fromLocal8Bit(scratch));
    // Cleaning up follows success and failure alike, and its own error does not change the result.
    std::error_code ignored;
    std::filesystem::remove_all(scratch.constData(), ignored);
    return swapped;
}

std::optional<int> run(int argc, char **argv)
{
    // An empty result means the arguments are not for this mode; a number is the exit status.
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
