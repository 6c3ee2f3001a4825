#pragma once

#include "settings/interfacelanguage.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace parlendo {

// The lab's identifier of a model named `name`, unique among `taken`: the name lower-cased, split
// at every code point that is no letter, mark or digit of any script nor "-" or "_", the pieces
// joined with "-" and cut at 48 user-perceived characters, and at fewer where their UTF-8 would
// make a file name past 255 bytes; "custom" when nothing is left; then
// "-2" … "-99" on a clash, and a lower-case UUID when all of those are taken.
QString makeLabModelId(const QString &name, const QStringList &taken);

// Whether a file starts with the ggml magic (bytes 6C 6D 67 67) or with "GGUF". Read at most four
// bytes; anything unreadable or shorter answers false.
bool isGGMLModelFile(const QString &path);
bool isGGUFModelFile(const QString &path);
// Whether a folder holds an MLX model: "config.json" directly inside it.
bool isMLXModelFolder(const QString &path);

// `text` without spaces and tabs at either end; line breaks stay.
QString withoutBlanks(const QString &text);

// The address a download may start from: the typed text without spaces and tabs at either end,
// parsed strictly, with the scheme http or https (any case) and a host. None otherwise, also for a
// line break anywhere in it.
std::optional<QUrl> acceptedDownloadUrl(const QString &typed);

// What the download panel shows of W bytes written out of E expected (E < 1: unknown): the
// fraction (-1 when unknown) and "<W>" or "<W> / <E>" as file sizes.
struct LabDownloadProgress {
    double fraction = 0;
    QString text;
};
LabDownloadProgress labDownloadProgress(qint64 written, qint64 expected, AppSupportedLocale locale);

// The prompt structured output uses: the custom prompt without blanks and line breaks at either
// end when it is chosen and not empty, else the default correction prompt.
QString promptInEffect(bool useCustom, const QString &customPrompt);

// `text` with every "%@" replaced by `value`, as plain text (no further placeholders read).
QString fillPlaceholder(QString text, const QString &value);

}  // namespace parlendo
