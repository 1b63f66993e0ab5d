// The program as installed: `cmake --install` of this build into a scratch
// prefix, or the program that KEYHAUNT_INSTALLED_BINARY names (one unpacked
// from the Debian package, say). What the install holds, and that the
// installed program finds its manual from a directory that has none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ftw.h>
#include <cstdlib>
#include <set>
#include <string>

#include "pty.h"
#include "testfiles.h"

namespace {

constexpr int WAIT_MILLIS = 10000;
const std::string BINDIR = KEYHAUNT_INSTALL_BINDIR;
const std::string DATADIR = KEYHAUNT_INSTALL_DATADIR;
const std::string MANDIR = KEYHAUNT_INSTALL_MANDIR;
const std::string DOCDIR = KEYHAUNT_INSTALL_DOCDIR;

// Installs this build under prefix; the install's output goes to log.
bool installInto(const std::string& prefix, const std::string& log) {
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        unsetenv("DESTDIR");
        execl(KEYHAUNT_CMAKE, KEYHAUNT_CMAKE, "--install", KEYHAUNT_BUILD_DIR, "--prefix", prefix.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::set<std::string>* found = nullptr;
std::string foundRoot;

int noteFile(const char* path, const struct stat*, int kind, FTW*) {
    if (kind == FTW_F) found->insert(std::string(path).substr(foundRoot.size() + 1));
    return 0;
}

// The regular files under root, relative to it.
std::set<std::string> filesUnder(const std::string& root) {
    std::set<std::string> files;
    found = &files;
    foundRoot = root;
    nftw(root.c_str(), noteFile, 16, FTW_PHYS);
    found = nullptr;
    return files;
}

// The first line of a section of the manual that comes with the sources.
std::string firstLineOfSection1() {
    std::string manual = fileBytes(std::string(KEYHAUNT_SOURCE_DIR) + "/KEYHAUNT.MAN");
    std::string line = manual.substr(0, manual.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

TEST(Installed, TheInstallHoldsTheProgramItsManualAndItsDocuments) {
    ScratchDir prefix;
    ScratchDir logs;
    ASSERT_TRUE(installInto(prefix.path, logs.file("install.log"))) << fileBytes(logs.file("install.log"));
    std::set<std::string> expected = {
        BINDIR + "/keyhaunt",
        DATADIR + "/keyhaunt/KEYHAUNT.MAN",
        MANDIR + "/man6/keyhaunt.6.gz",
        DOCDIR + "/copyright",
        DOCDIR + "/changelog.gz",
        DATADIR + "/applications/keyhaunt.desktop",
        DATADIR + "/icons/hicolor/scalable/apps/keyhaunt.svg",
        DATADIR + "/metainfo/org.example.keyhaunt.metainfo.xml",
    };
    EXPECT_EQ(filesUnder(prefix.path), expected);

    EXPECT_EQ(access(prefix.file((BINDIR + "/keyhaunt").c_str()).c_str(), X_OK), 0);
    EXPECT_TRUE(fileBytes(prefix.file((DATADIR + "/keyhaunt/KEYHAUNT.MAN").c_str())) ==
                fileBytes(std::string(KEYHAUNT_SOURCE_DIR) + "/KEYHAUNT.MAN"))
        << "the installed manual differs from the one in the sources";
    // gzip -n: no file name and no time in the header, so that the same
    // sources give the same bytes.
    for (const std::string& name : {MANDIR + "/man6/keyhaunt.6.gz", DOCDIR + "/changelog.gz"}) {
        std::string bytes = fileBytes(prefix.file(name.c_str()));
        ASSERT_GE(bytes.size(), 10u) << name;
        EXPECT_EQ(bytes.substr(0, 3), std::string("\x1f\x8b\x08", 3)) << name;
        EXPECT_EQ(bytes[3] & 0x08, 0) << name << ": a file name in the header";
        EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << name << ": a time in the header";
    }
    // The copyright file says what LICENSE says, in Debian's form.
    std::string copyright = fileBytes(prefix.file((DOCDIR + "/copyright").c_str()));
    std::string licence = fileBytes(std::string(KEYHAUNT_SOURCE_DIR) + "/LICENSE");
    size_t holder = licence.find("Copyright (c) ");
    ASSERT_NE(holder, std::string::npos);
    holder += 14;
    std::string holderLine = "\nCopyright: " + licence.substr(holder, licence.find('\n', holder) - holder) + "\n";
    EXPECT_NE(copyright.find(holderLine + "License: Expat\n"), std::string::npos) << copyright;
    EXPECT_NE(copyright.find(" The above copyright notice and this permission notice shall be included in all\n"),
              std::string::npos)
        << copyright;
    std::string desktop = fileBytes(prefix.file((DATADIR + "/applications/keyhaunt.desktop").c_str()));
    EXPECT_EQ(desktop, fileBytes(std::string(KEYHAUNT_SOURCE_DIR) + "/data/keyhaunt.desktop"));
    // The metainfo names the entry and the newest release of the changelog.
    std::string metainfo = fileBytes(prefix.file((DATADIR + "/metainfo/org.example.keyhaunt.metainfo.xml").c_str()));
    std::string changelog = fileBytes(std::string(KEYHAUNT_SOURCE_DIR) + "/doc/changelog");
    std::string release = "<release version=\"" + changelog.substr(10, changelog.find(')') - 10) + "\"";
    for (const std::string& part : {std::string("<launchable type=\"desktop-id\">keyhaunt.desktop</launchable>"),
                                    std::string("<id>org.example.keyhaunt</id>"), release}) {
        EXPECT_NE(metainfo.find(part), std::string::npos) << part << "\n" << metainfo;
    }
}

TEST(Installed, TheProgramFindsItsManualFromAnEmptyDirectory) {
    ScratchDir prefix;
    ScratchDir play;
    const char* given = std::getenv("KEYHAUNT_INSTALLED_BINARY");
    std::string binary = given && given[0] ? given : prefix.path + "/" + BINDIR + "/keyhaunt";
    if (!given || !given[0]) {
        ASSERT_TRUE(installInto(prefix.path, prefix.file("install.log"))) << fileBytes(prefix.file("install.log"));
    }
    PtyOptions how;
    how.binary = binary;
    how.workDir = play.path;
    PtyRun* run = ptyLaunch(how);
    bool shown = ptyWaitFor(run, "Would you like instructions ?", WAIT_MILLIS);
    if (shown) {
        ptyType(run, "Y");
        shown = ptyWaitFor(run, "[ select 1 to 9   or  E  to Exit ] : ", WAIT_MILLIS);
    }
    if (shown) {
        ptyType(run, "1");
        shown = ptyWaitFor(run, "[ Space for next page. or E to Exit ]:", WAIT_MILLIS);
    }
    EXPECT_TRUE(shown) << binary << ":\n" << ptyScreen(run);
    EXPECT_TRUE(ptyTextAt(run, 0, 0, firstLineOfSection1())) << ptyScreen(run);
    EXPECT_EQ(ptyScreen(run).find("not on this disk"), std::string::npos) << ptyScreen(run);
    ptyFinish(run);
    EXPECT_EQ(access(play.file("KEYHAUNT.MAN").c_str(), F_OK), -1) << "the manual came from the install";
}
