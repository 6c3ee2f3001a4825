#pragma once

#include <bitset>
#include <chrono>
#include <deque>
#include <functional>
#include <vector>

namespace parlendo {

// The key events this process synthesised, so the system-wide key source can tell them from the
// user's. Our injector releases the modifiers the user holds (the hotkey among them) around its
// own keys and presses them again; those edges must never start or finish a session.
//
// The injector notes each event as it sends it; the key source takes a noted event back when it
// arrives from the server's synthetic-input device, and ignores it. Notes are kept only while a
// key source listens: an event sent before a source starts never reaches it, and its note would
// hide the user's next press of that key. An event not seen within kExpiry is forgotten.
//
// It also keeps two views of the keyboard: the keys our device holds (pressed by us and not yet
// released by us) and, while a key source listens, the keys the user holds (from every edge the
// source sees that is not ours, seeded with the keys held when it started). After our re-press
// the server cannot tell the user's hold from ours; these views can. GUI thread only.
class OwnKeyEvents {
public:
    static constexpr std::chrono::milliseconds kExpiry{2000};
    // Runs when the user lets go of a key our device still holds.
    using ReleaseFollower = std::function<void(unsigned keycode)>;

    // The one every injector and key source of this process share unless given another.
    static OwnKeyEvents &ofThisProcess();

    // A key source receives key events from now on, or no longer does.
    void startListening();
    void stopListening();
    bool isListening() const { return m_listeners > 0; }
    void note(unsigned keycode, bool press);
    // True, and forgotten, when an event of that key and direction is expected.
    bool takeBack(unsigned keycode, bool press);
    bool isEmpty() const { return m_expected.empty(); }

    // The key source saw the user press or release a key (an edge that was not ours).
    void userKey(unsigned keycode, bool press);
    // Whether the user holds the key, as far as a listening key source knows.
    bool userHolds(unsigned keycode) const { return keycode < kKeys && m_userHeld.test(keycode); }
    bool weHold(unsigned keycode) const { return keycode < kKeys && m_ourHeld.test(keycode); }
    // The keys our device holds and the user does not; none while no key source listens, since
    // then the user's keys are unknown.
    std::vector<unsigned> heldOnlyByUs() const;

    // One follower at a time, the latest injector's; it drops only its own.
    void setReleaseFollower(const void *owner, ReleaseFollower follower);
    void dropReleaseFollower(const void *owner);

private:
    static constexpr unsigned kKeys = 256;
    struct Expected {
        unsigned keycode;
        bool press;
        std::chrono::steady_clock::time_point sent;
    };

    std::deque<Expected> m_expected;  // in the order sent, which is the order they arrive
    int m_listeners = 0;
    std::bitset<kKeys> m_userHeld;
    std::bitset<kKeys> m_ourHeld;
    ReleaseFollower m_follower;
    const void *m_followerOwner = nullptr;
};

}  // namespace parlendo
