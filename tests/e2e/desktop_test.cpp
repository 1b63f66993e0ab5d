// The desktop entry's command line, taken from data/keyhaunt.desktop as a
// launcher reads it and run from a shell in a pseudo-terminal, as the
// terminal a menu opens runs it: the game starts in the player's data
// directory, made when missing, and leaves the home and the directory it
// was started from alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pty.h"
#include "testfiles.h"

namespace {

constexpr int WAIT_MILLIS = 10000;

// The value of key in the [Desktop Entry] group, with the escapes of a
// desktop entry's strings (\s \n \t \r \\) undone; "" when it has none.
std::string desktopValue(const std::string& entry, const std::string& key) {
    size_t group = entry.find("[Desktop Entry]\n");
    if (group == std::string::npos) return "";
    size_t end = entry.find("\n[", group + 1);
    std::string lines = entry.substr(group, end == std::string::npos ? std::string::npos : end - group);
    size_t at = lines.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    std::string raw = lines.substr(at, lines.find('\n', at) - at);
    std::string value;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            value += raw[i];
            continue;
        }
        char next = raw[++i];
        value += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return value;
}

std::string commandLine;  // for the child: what the shell runs

void runFromAShell() {
    execl("/bin/sh", "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

TEST(DesktopEntry, TheCommandLineNeedsNoFieldCodesAndChecksForTheProgram) {
    std::string entry = fileBytes(std::string(KEYHAUNT_SOURCE_DIR) + "/data/keyhaunt.desktop");
    std::string exec = desktopValue(entry, "Exec");
    ASSERT_FALSE(exec.empty()) << entry;
    EXPECT_EQ(exec.find('%'), std::string::npos) << "a field code the launcher would fill: " << exec;
    EXPECT_EQ(desktopValue(entry, "TryExec"), "keyhaunt") << "the menu hides the entry when the program is gone";
    EXPECT_EQ(desktopValue(entry, "Terminal"), "true");
}

// Each way the data directory can be given: the game runs there, in a
// folder made for it, and a player signed in is kept there.
TEST(DesktopEntry, TheGameStartsInTheDataDirectoryMadeIfMissing) {
    std::string entry = fileBytes(std::string(KEYHAUNT_SOURCE_DIR) + "/data/keyhaunt.desktop");
    commandLine = desktopValue(entry, "Exec");
    ASSERT_FALSE(commandLine.empty()) << entry;
    struct Case {
        const char* what;
        const char* dataHome;  // XDG_DATA_HOME under the scratch directory; nullptr: unset
        const char* expected;  // the game's directory under the scratch directory
    } cases[] = {
        {"XDG_DATA_HOME unset", nullptr, "home/.local/share/keyhaunt"},
        {"XDG_DATA_HOME empty", "", "home/.local/share/keyhaunt"},
        {"XDG_DATA_HOME set", "data", "data/keyhaunt"},
        {"XDG_DATA_HOME with a space and a quote", "my \"games\" data", "my \"games\" data/keyhaunt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir top;
        ASSERT_EQ(mkdir(top.file("home").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(top.file("started").c_str(), 0755), 0);
        PtyOptions how;
        how.body = runFromAShell;
        how.workDir = top.file("started");
        how.env = {"PATH=" + folderOf(KEYHAUNT_BINARY) + ":/usr/bin:/bin", "HOME=" + top.file("home"),
                   c.dataHome == nullptr ? std::string("XDG_DATA_HOME")
                   : c.dataHome[0] == 0  ? std::string("XDG_DATA_HOME=")
                                         : "XDG_DATA_HOME=" + top.file(c.dataHome)};
        PtyRun* run = ptyLaunch(how);
        ASSERT_EQ(ptyDialogue(run,
                              {
                                  {"", "Would you like instructions ?"},
                                  {"n", "What is your name ?"},
                                  {"Menu\r", "Is that correct ?  [ Y or N ] :"},
                                  {"y", "BOARD CHOICES"},
                              },
                              WAIT_MILLIS),
                  "");
        EXPECT_TRUE(exists(top.file(c.expected) + "/Names")) << "the player is kept in the data directory";
        for (const char* elsewhere : {"started/Names", "home/Names", "home/Keyhaunt.log"}) {
            EXPECT_FALSE(exists(top.file(elsewhere))) << elsewhere;
        }
        ptyFinish(run);
    }
}
