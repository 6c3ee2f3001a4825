#pragma once

#include <QString>

#include <cstdint>
#include <memory>

struct org_kde_kwin_fake_input;

namespace parlendo {

class WaylandConnection;

namespace test {

// The user's keyboard under KWin: evdev keys through a fake-input device of its own, which KWin
// merges with every other keyboard, the app's included.
class KWinUserKeyboard {
public:
    // `socket`: as WaylandConnection::open takes it; empty for the session's.
    explicit KWinUserKeyboard(const QString &socket = {});
    ~KWinUserKeyboard();

    const QString &failure() const { return m_failure; }
    bool isReady() const { return m_failure.isEmpty(); }

    // Each returns once KWin has handled the key.
    void press(std::uint32_t key) { send(key, true); }
    void release(std::uint32_t key) { send(key, false); }
    void tap(std::uint32_t key)
    {
        press(key);
        release(key);
    }
    void roundtrip();

private:
    struct FakeInputDestroy {
        void operator()(org_kde_kwin_fake_input *input) const;
    };

    void send(std::uint32_t key, bool pressed);

    std::unique_ptr<WaylandConnection> m_connection;
    std::unique_ptr<org_kde_kwin_fake_input, FakeInputDestroy> m_input;
    QString m_failure;
};

}  // namespace test
}  // namespace parlendo
