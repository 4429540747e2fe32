#pragma once

#include <cstdint>
#include <string>
#include <utility>

// The outcome of one call into an outside component: success, or the error code and
// description that a binary component reports for a failed call.
class CallResult
{
public:
    static CallResult success() { return {}; }
    static CallResult failure(std::int32_t code, std::string description)
    {
        CallResult r;
        r.m_failed = true;
        r.m_code = code;
        r.m_description = std::move(description);
        return r;
    }

    bool failed() const { return m_failed; }
    std::int32_t code() const { return m_code; }
    const std::string& description() const { return m_description; }

private:
    bool m_failed = false;
    std::int32_t m_code = 0;
    std::string m_description;
};
