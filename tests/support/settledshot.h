#pragma once

// A window's picture once it has come to rest: grabbed again and again until two grabs in a row
// are the same, so that fades, springs and layouts that settle over a few frames are over.
#include <QDeadlineTimer>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace parlendo::test {

// Paints the areas over that may move without end (a live level meter), in both grabs compared.
inline QImage withMasks(QImage image, const QList<QRect> &masks)
{
    if (masks.isEmpty())
        return image;
    QPainter painter(&image);
    for (const QRect &mask : masks)
        painter.fillRect(mask, Qt::magenta);
    return image;
}

// The item's area in its window, grown by `margin` on each side (for what it draws past its bounds).
inline QRect windowArea(const QQuickItem &item, int margin = 0)
{
    return item.mapRectToScene(QRectF(0, 0, item.width(), item.height()))
        .toAlignedRect()
        .adjusted(-margin, -margin, margin, margin);
}

// Where two pictures of one size differ.
inline QRect changedArea(const QImage &a, const QImage &b)
{
    QRect area;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// The settled picture `grab` gives, or an empty image (and a failure naming what moves) when it
// still changes at the deadline.
inline QImage settledImage(const std::function<QImage()> &grab, const QList<QRect> &masks = {}, int timeoutMs = 10000)
{
    constexpr int kGrabIntervalMs = 150;
    const QDeadlineTimer deadline(timeoutMs);
    QImage previous = withMasks(grab(), masks);
    QImage current;
    while (!deadline.hasExpired()) {
        QTest::qWait(kGrabIntervalMs);
        current = withMasks(grab(), masks);
        if (current == previous)
            return current;
        std::swap(previous, current);
    }
    const QRect moving = current.size() == previous.size() ? changedArea(current, previous) : QRect();
    ADD_FAILURE() << "the picture still changes after " << timeoutMs << " ms, within (" << moving.x() << ", "
                  << moving.y() << ") " << moving.width() << "x" << moving.height();
    return {};
}

// The window's settled picture.
inline QImage settledShot(QQuickWindow &window, const QList<QRect> &masks = {}, int timeoutMs = 10000)
{
    return settledImage([&window] { return window.grabWindow(); }, masks, timeoutMs);
}

}  // namespace parlendo::test
