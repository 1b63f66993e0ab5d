// Second users for the tests that need them: a group and users in it, made
// with useradd when the tests run as root and removed again afterwards.
// Each test names its own, so that tests running at the same moment never
// share or remove one another's.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// Runs body in a child process as the user uid in group gid (no other
// groups), and returns what it returns: "" when all went well, otherwise
// what went wrong.
inline std::string asUser(uid_t uid, gid_t gid, const std::function<std::string()>& body) {
    int ends[2];
    if (pipe(ends) != 0) return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        std::string said = setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0
                               ? body()
                               : "could not become user " + std::to_string(uid);
        size_t done = 0;
        while (done < said.size()) {
            ssize_t n = write(ends[1], said.data() + done, said.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(ends[1]);
    std::string said;
    char bytes[256];
    for (ssize_t n; (n = read(ends[0], bytes, sizeof bytes)) > 0;) said.append(bytes, static_cast<size_t>(n));
    close(ends[0]);
    int status = -1;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) said += " (the child did not end by itself)";
    return said;
}

struct TestUser {
    std::string name;
    uid_t uid = 0;
};

struct TestUsers {
    std::string group;
    gid_t gid = 0;
    std::vector<TestUser> users;
    std::string missing;  // why there are none, for GTEST_SKIP; "" when made

    // The group and one user in it for each name (user names up to 32
    // characters). Left over from a run that was killed, they are made afresh.
    TestUsers(const std::string& groupName, const std::vector<std::string>& names) : group(groupName) {
        if (geteuid() != 0) {
            missing = "needs root to make second users with useradd";
            return;
        }
        removeAll(names);
        // useradd waits for no other program's lock on /etc/passwd: it is tried again.
        if (!tryAgain("groupadd " + group)) {
            missing = "groupadd " + group + " failed";
            return;
        }
        struct group* found = getgrnam(group.c_str());
        if (found == nullptr) {
            missing = "no group " + group + " after groupadd";
            return;
        }
        gid = found->gr_gid;
        for (const std::string& name : names) {
            if (!tryAgain("useradd -M -N -g " + group + " -s /bin/false " + name)) {
                missing = "useradd " + name + " failed";
                return;
            }
            struct passwd* user = getpwnam(name.c_str());
            if (user == nullptr) {
                missing = "no user " + name + " after useradd";
                return;
            }
            users.push_back({name, user->pw_uid});
        }
    }
    ~TestUsers() {
        if (geteuid() != 0) return;
        std::vector<std::string> names;
        for (const TestUser& user : users) names.push_back(user.name);
        removeAll(names);
    }
    TestUsers(const TestUsers&) = delete;
    TestUsers& operator=(const TestUsers&) = delete;

    uid_t uid(size_t index) const { return users.at(index).uid; }

private:
    static bool tryAgain(const std::string& command) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (std::system((command + " >/dev/null 2>&1").c_str()) == 0) return true;
            usleep(250000);
        }
        return false;
    }
    void removeAll(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            if (getpwnam(name.c_str()) != nullptr) tryAgain("userdel " + name);
        }
        if (getgrnam(group.c_str()) != nullptr) tryAgain("groupdel " + group);
    }
};
