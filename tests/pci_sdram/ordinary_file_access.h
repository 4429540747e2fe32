#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// While it lives, this thread's file access is checked as an ordinary user's is, root's
// included: the capabilities that override file permissions leave the effective set (they
// stay permitted, and come back at the end). For a user without them it changes nothing.
class OrdinaryFileAccess
{
public:
    OrdinaryFileAccess()
    {
        m_ok = syscall(SYS_capget, &m_header, m_saved) == 0;
        if (!m_ok)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_ok = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~OrdinaryFileAccess()
    {
        if (m_ok)
            syscall(SYS_capset, &m_header, m_saved);
    }
    OrdinaryFileAccess(const OrdinaryFileAccess&) = delete;
    OrdinaryFileAccess& operator=(const OrdinaryFileAccess&) = delete;

    bool ok() const { return m_ok; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_ok = false;
};
