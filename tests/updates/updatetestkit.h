#pragma once

#include "core/log.h"
#include "updates/appupdatechecker.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace parlendo::test {

// A fresh Ed25519 key pair for signing test archives.
struct TestKeys {
    QByteArray publicKey;  // 32 bytes
    QByteArray secretKey;  // 64 bytes
    static TestKeys generate();
};

// One entry of a zip written by libarchive's own zip writer.
struct ZipEntry {
    enum class Type { file, folder, link };
    QString name;
    Type type = Type::file;
    QByteArray data;  // file contents
    QString target;   // link target
    int mode = 0644;  // permission bits (setuid etc. included as given)

    static ZipEntry file(QString name, QByteArray data, int mode = 0644)
    {
        return {std::move(name), Type::file, std::move(data), {}, mode};
    }
    static ZipEntry folder(QString name) { return {std::move(name), Type::folder, {}, {}, 0755}; }
    static ZipEntry link(QString name, QString target)
    {
        return {std::move(name), Type::link, {}, std::move(target), 0777};
    }
};

bool writeZip(const QString &path, const QList<ZipEntry> &entries);

// The entries of an app tree under `root` ("" for the archive's top level): the marker naming the
// version, bin/parlendoai and a library, plus some padding so the archive passes the size floor.
QList<ZipEntry> appTreeEntries(const QString &root, const QString &version);

// Writes an installed tree with a marker listing what it writes (plus `unlisted`, written but not
// listed) and bin/parlendoai.
void writeInstalledTree(const QString &prefix, const QString &version, const QStringList &unlisted = {});

// Bytes that do not compress, the same for the same size and seed.
QByteArray noise(qsizetype size, quint32 seed = 1);

QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &data);

// Signatures of a file: the Ed25519ph form the updater checks, and the pure Ed25519 form.
QByteArray signPrehashed(const QString &path, const QByteArray &secretKey);
QByteArray signPure(const QString &path, const QByteArray &secretKey);

// A program run to its end (2 minutes at most): its exit status (-1 when it crashed or did not
// end) and everything it printed.
struct ToolRun {
    int status = -1;
    QByteArray output;
};
ToolRun runTool(const QString &program, const QStringList &arguments, const QString &workingDirectory = {});

// The entry names of a zip, in the order it holds them.
QStringList zipEntryNames(const QString &path);

// Every path under a folder, relative, sorted (links not followed).
QStringList treeListing(const QString &folder);

}  // namespace parlendo::test
