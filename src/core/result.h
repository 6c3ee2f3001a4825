#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace parlendo {

// What went wrong: a stable code for logic and logs, a technical detail for logs, and the text a
// user may be shown. Log code and detail; show message.
struct Error {
    QString code;
    QString detail;
    QString message;

    static Error make(QString code, QString detail = {}, QString message = {})
    {
        return Error{std::move(code), std::move(detail), std::move(message)};
    }
    QString logText() const { return detail.isEmpty() ? code : code + QStringLiteral(": ") + detail; }
};

// A value or an Error (C++20 has no std::expected).
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::move(value)) {}
    Result(Error error) : m_state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return std::get<T>(m_state); }
    T &value() & { return std::get<T>(m_state); }
    T &&value() && { return std::get<T>(std::move(m_state)); }
    const T &operator*() const & { return value(); }
    const T *operator->() const { return &value(); }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }

    const Error &error() const { return std::get<Error>(m_state); }

private:
    std::variant<T, Error> m_state;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error &error() const { return *m_error; }

private:
    std::optional<Error> m_error;
};

}  // namespace parlendo
