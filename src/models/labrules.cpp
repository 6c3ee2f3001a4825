/*
 * Holds the lab's rules as free functions without state of their own: naming a model, telling file
 * formats apart, checking a typed address and preparing text for display. makeLabModelId takes its
 * base from idStem, which cleans the name and cuts it by characters and then by bytes, and only
 * afterwards tries suffixes against the taken ids. The format tests read the disk again at each
 * call, so an answer holds only for that moment.
 */
#include "models/labrules.h"

#include "core/graphemes.h"
#include "correction/correctionprompts.h"
#include "settings/labmodelentry.h"
#include "settings/localization.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace parlendo {

namespace {

constexpr qsizetype kIdLength = 48;
// The longest name made of an id, "ggml-lab-<id>.bin" while copied in as "<name>.part", with a
// "-99" suffix after a clash, must fit the file system's 255 bytes: a few letters of Hindi or Thai
// take a dozen bytes.
constexpr qsizetype kIdMaxBytes = 255 - qsizetype(sizeof("ggml-lab-.bin.part") - 1) - qsizetype(sizeof("-99") - 1);
// Two digits at most: the byte limit above, 255 - 18 - 3 = 234, leaves three bytes for the suffix,
// so a larger value here needs a longer "-99" there.
constexpr int kLastSuffix = 99;

// Takes a whole code point, as a letter outside the basic plane fills two UTF-16 units and neither
// half is a letter by itself. Marks count too; without them the vowel signs of Hindi would split
// words.
bool keepsInId(char32_t codePoint)
{
    if (codePoint == U'-' || codePoint == U'_')
        return true;
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// The longest run of whole characters from the start of `text` that fits `maxBytes` of UTF-8.
QString bytePrefix(const QString &text, qsizetype maxBytes)
{
    QString kept;
    qsizetype bytes = 0;
    for (const QString &cluster : graphemeClusters(text)) {
        // Counts before adding and stops at the first cluster that no longer fits: with 4 bytes,
        // "éaé" (2 + 1 + 2) keeps "éa".
        bytes += cluster.toUtf8().size();
        if (bytes > maxBytes)
            break;
        kept += cluster;
    }
    return kept;
}

// A run of dropped characters ends one piece, so it becomes a single "-", and none at either end:
// "My  Model (v2)" gives "my-model-v2". A typed "-" is kept as a piece's own character, so "a - b"
// gives "a---b".
QString idStem(const QString &name)
{
    QStringList pieces;
    QString piece;
    for (char32_t codePoint : name.toLower().toUcs4()) {
        if (keepsInId(codePoint)) {
            piece += QString::fromUcs4(&codePoint, 1);
        } else if (!piece.isEmpty()) {
            pieces.append(piece);
            piece.clear();
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    // Cut after joining, so the "-" between pieces count towards the 48. A suffix comes on top,
    // which makes an id of up to 51 characters.
    const QString stem = bytePrefix(graphemePrefix(pieces.join(QLatin1Char('-')), kIdLength), kIdMaxBytes);
    return stem.isEmpty() ? QStringLiteral("custom") : stem;
}

bool startsWith(const QString &path, const QByteArray &magic)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than the magic yields fewer bytes and so compares unequal.
    return file.read(magic.size()) == magic;
}

}  // namespace

QString makeLabModelId(const QString &name, const QStringList &taken)
{
    const QString stem = idStem(name);
    if (!taken.contains(stem))
        return stem;
    // With "base" and "base-2" taken, the answer is "base-3".
    for (int suffix = 2; suffix <= kLastSuffix; ++suffix) {
        const QString candidate = stem + QLatin1Char('-') + QString::number(suffix);
        if (!taken.contains(candidate))
            return candidate;
    }
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

bool isGGMLModelFile(const QString &path) { return startsWith(path, QByteArrayLiteral("\x6C\x6D\x67\x67")); }

bool isGGUFModelFile(const QString &path) { return startsWith(path, QByteArrayLiteral("GGUF")); }

bool isMLXModelFolder(const QString &path)
{
    return QFileInfo(path).isDir() && QFileInfo::exists(path + QStringLiteral("/config.json"));
}

QString withoutBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<QUrl> acceptedDownloadUrl(const QString &typed)
{
    const QString text = withoutBlanks(typed);
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The host needs its own test: "http:model.bin" parses and has an accepted scheme, but names
    // no server.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

LabDownloadProgress labDownloadProgress(qint64 written, qint64 expected, AppSupportedLocale locale)
{
    // Also keeps the division below from a zero total; 50 of 200 bytes gives 0.25.
    if (expected < 1)
        return {-1, fileSizeText(written, locale)};
    return {double(written) / double(expected),
            fileSizeText(written, locale) + QStringLiteral(" / ") + fileSizeText(expected, locale)};
}

QString promptInEffect(bool useCustom, const QString &customPrompt)
{
    const QString trimmed = customPrompt.trimmed();
    // Trimmed before the test, so a custom prompt of nothing but spaces falls back to the default.
    return useCustom && !trimmed.isEmpty() ? trimmed : defaultCorrectionPrompt();
}

QString fillPlaceholder(QString text, const QString &value) { return text.replace(QStringLiteral("%@"), value); }

}  // namespace parlendo
