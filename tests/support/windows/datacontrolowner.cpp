// Another application owning the Wayland clipboard with plain text, HTML and a PNG image (the
// content of clipboard_owner), through the data-control protocol of KWin and wlroots compositors:
// no window and no keyboard focus needed. Prints "owned" once the compositor has taken its
// selection, "lost" when another client takes the clipboard over. Needs WAYLAND_DISPLAY.
//   data_control_owner

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <wayland-client.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include <unistd.h>

namespace {

// Passed as the user data of the listeners: onGlobal fills in the proxies, onSend reads the
// formats. It lives in main(), which outlasts the dispatching.
struct Owner {
    std::map<std::string, QByteArray> formats;
    wl_seat *seat = nullptr;
    zwlr_data_control_manager_v1 *manager = nullptr;
};

void say(const char *line)
{
    std::printf("%s\n", line);
    // Standard output is block-buffered on a pipe, so without the flush a waiting test would not
    // see the line.
    std::fflush(stdout);
}

// Maps each offered MIME type to its bytes. The text is listed under two names, since a reader
// asks for a type by its exact name.
std::map<std::string, QByteArray> content()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {{"text/plain", "old"},
            {"text/plain;charset=utf-8", "old"},
            {"text/html", "<b>old</b>"},
            {"image/png", png}};
}

// Blocks while the pipe is full, and no Wayland events are dispatched meanwhile.
void writeAll(int fd, const QByteArray &data)
{
    for (qsizetype written = 0; written < data.size();) {
        const ssize_t count = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (count <= 0)
            return;  // the reader left early
        // A pipe may take only part of the data: if 2 of the 3 bytes of "old" go through, the next
        // round writes the last one.
        written += count;
    }
}

void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *owner = static_cast<Owner *>(data);
    // A compositor may announce several seats; the first one is kept.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !owner->seat)
        owner->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        owner->manager = static_cast<zwlr_data_control_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
}

void onGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

// Runs for each paste, possibly several times for one selection, so the formats stay untouched.
void onSend(void *data, zwlr_data_control_source_v1 *, const char *type, int32_t fd)
{
    const auto &formats = static_cast<Owner *>(data)->formats;
    // A type that was not offered gets no bytes; closing the descriptor still gives its reader an
    // end of file instead of an endless wait.
    if (const auto format = formats.find(type); format != formats.end())
        writeAll(fd, format->second);
    ::close(fd);
}

// A cancelled source is of no further use, so it is destroyed here. The process keeps dispatching
// afterwards and does not take the clipboard back.
void onCancelled(void *, zwlr_data_control_source_v1 *source)
{
    zwlr_data_control_source_v1_destroy(source);
    say("lost");
}

const zwlr_data_control_source_v1_listener sourceListener{onSend, onCancelled};

// Offers of the clipboard, ours or another client's: nothing here reads them.
void onDataOffer(void *, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *) {}
// A null offer means an empty clipboard. Otherwise the offer is a new proxy that is ours to
// destroy, or they would pile up with each change.
void onSelection(void *, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer)
{
    if (offer)
        zwlr_data_control_offer_v1_destroy(offer);
}
void onFinished(void *, zwlr_data_control_device_v1 *) { std::_Exit(1); }

// The last entry is for the primary selection, an event that came with version 2; the manager is
// bound at version 1, so the null is not called.
const zwlr_data_control_device_v1_listener deviceListener{onDataOffer, onSelection, onFinished, nullptr};

}  // namespace

int main()
{
    std::signal(SIGPIPE, SIG_IGN);  // a reader that closes its end early must not end the owner
    Owner owner;
    owner.formats = content();
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "data_control_owner: no Wayland compositor at WAYLAND_DISPLAY\n");
        return 1;
    }
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &owner);
    // The globals are announced during this roundtrip; before it, seat and manager are both null.
    wl_display_roundtrip(display);
    if (!owner.seat || !owner.manager) {
        std::fprintf(stderr, "data_control_owner: the compositor offers no seat or no data-control manager\n");
        return 1;
    }
    zwlr_data_control_device_v1 *device = zwlr_data_control_manager_v1_get_data_device(owner.manager, owner.seat);
    zwlr_data_control_device_v1_add_listener(device, &deviceListener, &owner);
    zwlr_data_control_source_v1 *source = zwlr_data_control_manager_v1_create_data_source(owner.manager);
    zwlr_data_control_source_v1_add_listener(source, &sourceListener, &owner);
    // Types must be offered before set_selection; the protocol treats a later offer as an error.
    for (const auto &[type, bytes] : owner.formats)
        zwlr_data_control_source_v1_offer(source, type.c_str());
    zwlr_data_control_device_v1_set_selection(device, source);
    // A refused request closes the connection and makes the roundtrip negative, so "owned" is
    // printed only after the compositor has processed the selection.
    if (wl_display_roundtrip(display) < 0)
        return 1;
    say("owned");
    // Serves pastes from within the dispatch and leaves the loop only when the connection fails,
    // which is why the end of main() reports an error.
    while (wl_display_dispatch(display) >= 0) {
    }
    std::fprintf(stderr, "data_control_owner: the compositor closed the connection\n");
    return 1;
}
