#pragma once
// Runs a scope as the unprivileged user "nobody", since root passes every permission check. Only
// the effective ids change (the real and saved ids stay), so the scope's end gives root back.
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace testsupport {

struct NobodyIds {
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
    bool known = false;
};

inline NobodyIds nobodyIds()
{
    NobodyIds ids;
    if (const passwd *pw = ::getpwnam("nobody")) {
        ids.uid = pw->pw_uid;
        ids.gid = pw->pw_gid;
        if (const group *gr = ::getgrnam("nogroup"))
            ids.gid = gr->gr_gid;
        ids.known = true;
    }
    return ids;
}

// Whether this process can take nobody's ids for a while (it runs as root and the user exists).
inline bool canActAsNobody() { return ::geteuid() == 0 && nobodyIds().known; }

class AsNobody {
public:
    AsNobody()
    {
        const NobodyIds ids = nobodyIds();
        if (::geteuid() != 0 || !ids.known)
            return;
        m_groups = ::getgroups(int(sizeof m_saved / sizeof m_saved[0]), m_saved);
        m_ok = m_groups >= 0 && ::setgroups(0, nullptr) == 0 && ::setegid(ids.gid) == 0 && ::seteuid(ids.uid) == 0;
    }
    ~AsNobody()
    {
        if (m_groups < 0 || ::seteuid(0) != 0)
            return;
        (void)::setegid(0);
        (void)::setgroups(size_t(m_groups), m_saved);
    }
    AsNobody(const AsNobody &) = delete;
    AsNobody &operator=(const AsNobody &) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
    int m_groups = -1;
    gid_t m_saved[64] = {};
};

} // namespace testsupport
