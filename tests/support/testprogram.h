// The whole program on the scripted terminal, its reads answered by a hook.
#pragma once

#include <gtest/gtest.h>

#include "app/main.h"
#include "fakeconsole.h"

// Runs runProgram with hook as fakeReadHook. True when it returned (E at
// the end-of-game menu), false when the script ran out; an end by
// platformExit is a failure of the test.
inline bool runScripted(void (*hook)(int needsInput)) {
    fakeReadHook = hook;
    bool returned = false;
    try {
        runProgram();
        returned = true;
    } catch (const ScriptEnded&) {
    } catch (const ProgramExited& exited) {
        ADD_FAILURE() << "the program ended with status " << exited.status << "\n" << screenText();
    }
    fakeReadHook = nullptr;
    return returned;
}
