/*
 * Keeps the open-source notices as constant data and serves them as a flat, read-only list model.
 * A single table ties each component to a licence kind, and the badge and notice text are looked
 * up from that kind when a role is read, so rows of one kind share the same wording. The model
 * holds no rows of its own: rowCount(), data() and openLink() all go to the same table, so a row
 * number means the same component in each. Since the table doesn't change after it is built, no
 * change signals are emitted.
 */
#include "onboarding/opensourcenotices.h"

#include <QDesktopServices>
#include <QUrl>

namespace parlendo {

namespace {

// Scheme, host and closing slash are all part of the prefix, so what is left after removing it
// starts directly with the owner's name.
const QString kCodeHostPrefix = QStringLiteral("https://github.com/");

const QString kMitNotice = QStringLiteral(
    "Permission is hereby granted, free of charge, to any person obtaining a copy of this software and associated "
    "documentation files (the \"Software\"), to deal in the Software without restriction, including without "
    "limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, and/or sell copies of the "
    "Software, and to permit persons to whom the Software is furnished to do so, subject to the following "
    "conditions:\n\n"
    "The above copyright notice and this permission notice shall be included in all copies or substantial portions "
    "of the Software.\n\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED "
    "TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT.");

// A short notice that points to the licence by address, not the terms themselves.
const QString kApacheNotice = QStringLiteral(
    "Licensed under the Apache License, Version 2.0 (the \"License\"); you may not use this file except in "
    "compliance with the License. You may obtain a copy of the License at\n\n"
    "http://www.apache.org/licenses/LICENSE-2.0\n\n"
    "Unless required by applicable law or agreed to in writing, software distributed under the License is "
    "distributed on an \"AS IS\" BASIS, WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.");

// Names version 3 alone, whereas the 2.1 notice also allows any later version, so the two LGPL
// kinds can't share one text.
const QString kLgpl3Notice = QStringLiteral(
    "This library is free software: you can redistribute it and/or modify it under the terms of the GNU Lesser "
    "General Public License version 3 as published by the Free Software Foundation.\n\n"
    "This library is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; without even the "
    "implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. See the GNU Lesser General Public "
    "License for more details.\n\n"
    "https://www.gnu.org/licenses/lgpl-3.0.html");

const QString kLgpl21Notice = QStringLiteral(
    "This library is free software; you can redistribute it and/or modify it under the terms of the GNU Lesser "
    "General Public License as published by the Free Software Foundation; either version 2.1 of the License, or (at "
    "your option) any later version.\n\n"
    "This library is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; without even the "
    "implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. See the GNU Lesser General Public "
    "License for more details.\n\n"
    "https://www.gnu.org/licenses/old-licenses/lgpl-2.1.html");

const QString kBsd2Notice = QStringLiteral(
    "Redistribution and use in source and binary forms, with or without modification, are permitted provided that "
    "the following conditions are met:\n\n"
    "1. Redistributions of source code must retain the above copyright notice, this list of conditions and the "
    "following disclaimer.\n\n"
    "2. Redistributions in binary form must reproduce the above copyright notice, this list of conditions and the "
    "following disclaimer in the documentation and/or other materials provided with the distribution.\n\n"
    "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS \"AS IS\" AND ANY EXPRESS OR IMPLIED "
    "WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A "
    "PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR CONTRIBUTORS BE LIABLE FOR ANY "
    "DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT LIMITED TO, "
    "PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER "
    "CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR "
    "OTHERWISE) ARISING IN ANY WAY OUT OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH "
    "DAMAGE.");

const QString kIscNotice = QStringLiteral(
    "Permission to use, copy, modify, and/or distribute this software for any purpose with or without fee is hereby "
    "granted, provided that the above copyright notice and this permission notice appear in all copies.\n\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\" AND THE AUTHOR DISCLAIMS ALL WARRANTIES WITH REGARD TO THIS SOFTWARE "
    "INCLUDING ALL IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS. IN NO EVENT SHALL THE AUTHOR BE LIABLE FOR ANY "
    "SPECIAL, DIRECT, INDIRECT, OR CONSEQUENTIAL DAMAGES OR ANY DAMAGES WHATSOEVER RESULTING FROM LOSS OF USE, DATA "
    "OR PROFITS, WHETHER IN AN ACTION OF CONTRACT, NEGLIGENCE OR OTHER TORTIOUS ACTION, ARISING OUT OF OR IN "
    "CONNECTION WITH THE USE OR PERFORMANCE OF THIS SOFTWARE.");

const QString kPublicDomainNotice = QStringLiteral(
    "The author disclaims copyright to this source code. In place of a legal notice, here is a blessing:\n\n"
    "May you do good and not evil.\n"
    "May you find forgiveness for yourself and forgive others.\n"
    "May you share freely, never taking more than you give.");

}  // namespace

QString badgeText(LicenseType license)
{
    // There is no default case, which lets compilers that check switches over enums warn when a
    // new LicenseType is not handled here.
    switch (license) {
    case LicenseType::mit:
        return QStringLiteral("MIT");
    case LicenseType::apache2:
        return QStringLiteral("Apache 2.0");
    case LicenseType::lgpl3:
        return QStringLiteral("LGPL 3.0");
    case LicenseType::lgpl21:
        return QStringLiteral("LGPL 2.1");
    case LicenseType::bsd2:
        return QStringLiteral("BSD 2-Clause");
    case LicenseType::isc:
        return QStringLiteral("ISC");
    case LicenseType::publicDomain:
        return QStringLiteral("Public Domain");
    }
    // Reached only by a value outside the listed cases; the badge is then a null string.
    return {};
}

// Must cover the same kinds as badgeText(), or a row would show a badge with an empty notice.
// Returning a constant is cheap, as QString shares its data instead of copying the characters.
QString licenseText(LicenseType license)
{
    switch (license) {
    case LicenseType::mit:
        return kMitNotice;
    case LicenseType::apache2:
        return kApacheNotice;
    case LicenseType::lgpl3:
        return kLgpl3Notice;
    case LicenseType::lgpl21:
        return kLgpl21Notice;
    case LicenseType::bsd2:
        return kBsd2Notice;
    case LicenseType::isc:
        return kIscNotice;
    case LicenseType::publicDomain:
        return kPublicDomainNotice;
    }
    return {};
}

const QList<OpenSourceComponent> &openSourceComponents()
{
    using L = LicenseType;
    static const QList<OpenSourceComponent> components{
        {QStringLiteral("whisper.cpp"), QStringLiteral("https://github.com/ggml-org/whisper.cpp"),
         QStringLiteral("Copyright (c) 2023-2024 The ggml authors"), L::mit},
        {QStringLiteral("sherpa-onnx"), QStringLiteral("https://github.com/k2-fsa/sherpa-onnx"),
         QStringLiteral("Copyright (c) 2022-2024 Xiaomi Corporation"), L::apache2},
        {QStringLiteral("ONNX Runtime"), QStringLiteral("https://github.com/microsoft/onnxruntime"),
         QStringLiteral("Copyright (c) Microsoft Corporation"), L::mit},
        {QStringLiteral("llama.cpp"), QStringLiteral("https://github.com/ggml-org/llama.cpp"),
         QStringLiteral("Copyright (c) 2023-2024 The ggml authors"), L::mit},
        {QStringLiteral("ggml"), QStringLiteral("https://github.com/ggml-org/ggml"),
         QStringLiteral("Copyright (c) 2023-2024 The ggml authors"), L::mit},
        {QStringLiteral("Qt 6"), QStringLiteral("https://code.qt.io/cgit/qt/qtbase.git"),
         QStringLiteral("Copyright (C) The Qt Company Ltd. and other contributors"), L::lgpl3},
        {QStringLiteral("libsoxr"), QStringLiteral("https://sourceforge.net/p/soxr/code"),
         QStringLiteral("Copyright (c) 2007-2018 robs@users.sourceforge.net"), L::lgpl21},
        {QStringLiteral("PulseAudio client library"),
         QStringLiteral("https://gitlab.freedesktop.org/pulseaudio/pulseaudio"),
         QStringLiteral("Copyright 2004-2006 Lennart Poettering, Copyright 2006 Pierre Ossman"), L::lgpl21},
        {QStringLiteral("AT-SPI (libatspi)"), QStringLiteral("https://gitlab.gnome.org/GNOME/at-spi2-core"),
         QStringLiteral("Copyright 2001, 2002 Sun Microsystems Inc., Copyright 2001, 2002 Ximian, Inc."), L::lgpl21},
        {QStringLiteral("Xlib (libX11)"), QStringLiteral("https://gitlab.freedesktop.org/xorg/lib/libx11"),
         QStringLiteral("Copyright 1985-1998 The Open Group"), L::mit},
        {QStringLiteral("XInput (libXi)"), QStringLiteral("https://gitlab.freedesktop.org/xorg/lib/libxi"),
         QStringLiteral("Copyright 1989, 1998 The Open Group"), L::mit},
        {QStringLiteral("XTest (libXtst)"), QStringLiteral("https://gitlab.freedesktop.org/xorg/lib/libxtst"),
         QStringLiteral("Copyright 1992, 1998 The Open Group"), L::mit},
        {QStringLiteral("SQLite"), QStringLiteral("https://sqlite.org/src"),
         QStringLiteral("The author disclaims copyright to this source code."), L::publicDomain},
        {QStringLiteral("CLD2"), QStringLiteral("https://github.com/CLD2Owners/cld2"),
         QStringLiteral("Copyright 2013 Google Inc. All Rights Reserved."), L::apache2},
        {QStringLiteral("libarchive"), QStringLiteral("https://github.com/libarchive/libarchive"),
         QStringLiteral("Copyright (c) 2003-2018 Tim Kientzle"), L::bsd2},
        {QStringLiteral("libsodium"), QStringLiteral("https://github.com/jedisct1/libsodium"),
         QStringLiteral("Copyright (c) 2013-2024 Frank Denis <j at pureftpd dot org>"), L::isc},
        {QStringLiteral("Phosphor Icons"), QStringLiteral("https://github.com/phosphor-icons/core"),
         QStringLiteral("Copyright (c) 2023 Phosphor Icons"), L::mit},
    };
    return components;
}

QString repositoryLinkLabel(const QString &url)
{
    // Works on a copy because remove() edits in place. It deletes every occurrence,
    // case-sensitively, but the table's addresses contain the prefix at most once, at the start.
    QString label = url;
    return label.remove(kCodeHostPrefix);
}

OpenSourceNoticesModel::OpenSourceNoticesModel(QObject *parent) : QAbstractListModel(parent) {}

int OpenSourceNoticesModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent asks for the children of a row, and a flat list has none.
    return parent.isValid() ? 0 : static_cast<int>(openSourceComponents().size());
}

QVariant OpenSourceNoticesModel::data(const QModelIndex &index, int role) const
{
    // Rejects an index that is invalid, out of range, from another model or below a parent, so
    // at() stays within the table.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const OpenSourceComponent &component = openSourceComponents().at(index.row());
    switch (role) {
    // Lets code that asks for the standard display text get the name too.
    case Qt::DisplayRole:
    case NameRole:
        return component.name;
    case UrlRole:
        return component.url;
    case LinkLabelRole:
        return repositoryLinkLabel(component.url);
    case CopyrightRole:
        return component.copyright;
    case BadgeRole:
        return badgeText(component.license);
    case LicenseTextRole:
        return licenseText(component.license);
    // Views may ask for other standard roles, such as fonts or icons; an invalid QVariant means
    // there is no value.
    default:
        return {};
    }
}

QHash<int, QByteArray> OpenSourceNoticesModel::roleNames() const
{
    // Replaces the base class's names, so QML delegates see just these six. They bind by these
    // strings, and a renamed one fails at run time, not at build time.
    return {{NameRole, "name"},           {UrlRole, "url"},     {LinkLabelRole, "linkLabel"},
            {CopyrightRole, "copyright"}, {BadgeRole, "badge"}, {LicenseTextRole, "licenseText"}};
}

bool OpenSourceNoticesModel::openLink(int row) const
{
    // The row comes from QML and can be -1 when nothing is selected; at() needs it checked first.
    if (row < 0 || row >= rowCount())
        return false;
    // Strict parsing leaves a malformed address invalid instead of trying to repair it.
    const QUrl url(openSourceComponents().at(row).url, QUrl::StrictMode);
    // An invalid address never reaches the desktop. True means that the request to open was
    // accepted, not that the page loaded.
    return url.isValid() && QDesktopServices::openUrl(url);
}

}  // namespace parlendo
