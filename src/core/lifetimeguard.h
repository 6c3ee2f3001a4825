#pragma once

#include <memory>
#include <utility>

namespace parlendo {

// Lets callbacks outlive the object that handed them out: delayed work on the scheduler, answers
// of services that may come after the object is gone. The object keeps one guard, declared as its
// last member so that it goes first, and wraps its callbacks with guarded(), or carries a watch()
// where a callback must still do something once the object is gone. Tells only whether the owner
// lives; the callback must run on the thread that destroys the owner.
class LifetimeGuard {
public:
    class Watch {
    public:
        bool expired() const { return m_token.expired(); }

    private:
        friend class LifetimeGuard;
        explicit Watch(std::weak_ptr<const bool> token) : m_token(std::move(token)) {}
        std::weak_ptr<const bool> m_token;
    };

    LifetimeGuard() = default;
    LifetimeGuard(const LifetimeGuard &) = delete;
    LifetimeGuard &operator=(const LifetimeGuard &) = delete;

    Watch watch() const { return Watch(m_token); }

    // `work`, run with whatever arguments it is called with, but only while the owner lives.
    template <typename Work>
    auto guarded(Work work) const
    {
        return [alive = watch(), work = std::move(work)](auto &&...args) mutable {
            if (!alive.expired())
                work(std::forward<decltype(args)>(args)...);
        };
    }

private:
    std::shared_ptr<const bool> m_token = std::make_shared<const bool>(true);
};

}  // namespace parlendo
