#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace formkit {

// What a check found wrong, in words for the person who gave the input; or nothing, when all
// is well. Inside a component the answer is a CallResult; this is the answer of a check
// everywhere else (a command line, a fault named on it).
class [[nodiscard]] Problem
{
public:
    // Nothing is wrong.
    Problem() = default;
    static Problem none() { return {}; }
    // An empty text would say nothing is wrong: give what is.
    explicit Problem(QString text) : m_text(std::move(text)) {}

    bool found() const { return !m_text.isEmpty(); }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// What a parser read: the value, or what is wrong with the text it was given.
template <class T> class [[nodiscard]] Parsed
{
public:
    Parsed(T value) : m_answer(std::move(value)) {}
    Parsed(Problem problem) : m_answer(std::move(problem)) {}

    bool ok() const { return std::holds_alternative<T>(m_answer); }
    // Only when ok().
    const T& value() const { return std::get<T>(m_answer); }
    T& value() { return std::get<T>(m_answer); }
    // Nothing when ok().
    Problem problem() const { return ok() ? Problem() : std::get<Problem>(m_answer); }

private:
    std::variant<T, Problem> m_answer;
};

} // namespace formkit
