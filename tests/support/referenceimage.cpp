#include "referenceimage.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>

namespace parlendo::test {

namespace {

int channelDelta(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

QRgb fadedGrey(QRgb pixel)
{
    const int grey = 160 + qGray(pixel) * 95 / 255;
    return qRgb(grey, grey, grey);
}

bool updatingReferences() { return qEnvironmentVariable("PARLENDO_UPDATE_REFERENCES") == QLatin1String("1"); }

QString describe(const ImageDifference &difference, QSize actualSize, QSize expectedSize)
{
    if (!difference.sizesMatch) {
        return QStringLiteral("size %1x%2, reference %3x%4")
            .arg(actualSize.width())
            .arg(actualSize.height())
            .arg(expectedSize.width())
            .arg(expectedSize.height());
    }
    return QStringLiteral("%1 of %2 pixels differ (largest channel step %3)")
        .arg(difference.differingPixels)
        .arg(qsizetype(actualSize.width()) * actualSize.height())
        .arg(difference.largestChannelDelta);
}

}  // namespace

ImageDifference compareImages(const QImage &actual, const QImage &expected, const ImageTolerance &tolerance)
{
    ImageDifference difference;
    if (actual.size() != expected.size()) {
        difference.sizesMatch = false;
        return difference;
    }
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    difference.diff = QImage(e.size(), QImage::Format_RGB32);
    for (int y = 0; y < e.height(); ++y) {
        const auto *actualLine = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *expectedLine = reinterpret_cast<const QRgb *>(e.constScanLine(y));
        auto *diffLine = reinterpret_cast<QRgb *>(difference.diff.scanLine(y));
        for (int x = 0; x < e.width(); ++x) {
            const int delta = channelDelta(actualLine[x], expectedLine[x]);
            difference.largestChannelDelta = std::max(difference.largestChannelDelta, delta);
            const bool differs = delta > tolerance.channelDelta;
            if (differs)
                ++difference.differingPixels;
            diffLine[x] = differs ? qRgb(255, 0, 0) : fadedGrey(expectedLine[x]);
        }
    }
    return difference;
}

bool isWithin(const ImageDifference &difference, QSize size, const ImageTolerance &tolerance)
{
    if (!difference.sizesMatch)
        return false;
    const double pixels = double(size.width()) * size.height();
    return difference.differingPixels <= tolerance.differingShare * pixels;
}

testing::AssertionResult matchesReference(const QImage &shot, const QString &name, const QString &referenceDir,
                                          const QString &outputDir, const ImageTolerance &tolerance)
{
    if (shot.isNull())
        return testing::AssertionFailure() << "screenshot '" << name.toStdString() << "' is empty";
    QDir().mkpath(QFileInfo(QDir(outputDir).filePath(name)).absolutePath());
    const QString actualPath = QDir(outputDir).filePath(name + QStringLiteral(".png"));
    if (!shot.save(actualPath))
        return testing::AssertionFailure() << "cannot write " << actualPath.toStdString();

    const QString referencePath = QDir(referenceDir).filePath(name + QStringLiteral(".png"));
    const QImage reference(referencePath);
    const ImageDifference difference =
        reference.isNull() ? ImageDifference{false, 0, 0, {}} : compareImages(shot, reference, tolerance);
    const QString diffPath = QDir(outputDir).filePath(name + QStringLiteral("-diff.png"));
    QFile::remove(diffPath);
    if (!reference.isNull() && isWithin(difference, shot.size(), tolerance))
        return testing::AssertionSuccess();

    if (updatingReferences()) {
        QDir().mkpath(QFileInfo(referencePath).absolutePath());
        if (!shot.save(referencePath))
            return testing::AssertionFailure() << "cannot write the reference " << referencePath.toStdString();
        return testing::AssertionSuccess();
    }
    if (reference.isNull()) {
        return testing::AssertionFailure()
               << "no reference image " << referencePath.toStdString() << " (the shot is " << actualPath.toStdString()
               << "; look at it, then run with PARLENDO_UPDATE_REFERENCES=1 to keep it)";
    }
    QString diffNote;
    if (!difference.diff.isNull()) {
        difference.diff.save(diffPath);
        diffNote = QStringLiteral(", differing pixels in red: ") + diffPath;
    }
    return testing::AssertionFailure() << "'" << name.toStdString() << "' differs from " << referencePath.toStdString()
                                       << ": " << describe(difference, shot.size(), reference.size()).toStdString()
                                       << "; the shot is " << actualPath.toStdString() << diffNote.toStdString();
}

}  // namespace parlendo::test
