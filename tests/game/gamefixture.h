// What the game engine's tests share: a deterministic board, a game set up
// on it without the sign-in screens, and the poll counts of the routines
// that read the keyboard, so that a script can run out at an exact step.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/main.h"
#include "fakeconsole.h"
#include "frame/console.h"
#include "game/gameloop.h"
#include "game/gamestate.h"
#include "game/moves.h"
#include "testtext.h"

constexpr unsigned char TEST_CONTROL = 5;  // Ctrl-E
constexpr unsigned WALL_POINT = 0x2591;    // WALL_GLYPH on screen
constexpr unsigned PLAYER_POINT = 0x263B;  // PLAYER_GLYPH on screen

// Polls that routines make when nothing is typed.
constexpr long DRAIN_POLLS = 10;                   // drainKeys
constexpr long DRAW_GHOSTS_POLLS = 6 + 2 + 6 + 2;  // six ghosts
constexpr long START_GAME_POLLS = DRAIN_POLLS + DRAW_GHOSTS_POLLS;
constexpr long PLAN_STEP_POLLS = 6 + 2;
constexpr long BURST_POLLS = 49;

// The interior repeats 3 x 3 tiles of nine distinct letters, alternating
// between two sets, so that no 3 x 3 square holds a character twice.
inline unsigned char boardChar(int row, int col) {
    static const char LETTERS[] = "abcdefghijklmnopqr";
    int tile = ((row / 3) + (col / 3)) % 2;
    return static_cast<unsigned char>(LETTERS[tile * 9 + (row % 3) * 3 + (col % 3)]);
}

inline void buildBoard() {
    for (int row = 0; row <= BOARD_LAST_ROW; ++row) {
        for (int col = 0; col < PLAYFIELD_COLS; ++col) {
            playfield[col][row] = boardChar(row, col);
        }
    }
    setBorder();
}

// The state that sign-in and the setup prompts leave before play.
inline void prepareGame() {
    initGame();  // the status-line layout and the start cells, as at start-up
    game.controlChar = TEST_CONTROL;
    game.timerSetting = 500;
    game.pointObjective = 999999;
    game.programActive = 1;
    buildBoard();
    resetPositions();
}

// A started game with nothing typed during its start.
inline void startQuietly() {
    fakeIdle(START_GAME_POLLS);
    startGame();
}

// The console holds output back until it reads the keyboard or the clock;
// a screen check after work that did neither sends it first.
inline void flushScreen() { readClock(); }

// The key that names the player's neighbour (dr, dc).
inline std::string keyTowards(int dr, int dc) {
    return std::string(1, static_cast<char>(playfield[game.playerCol + dc][game.playerRow + dr]));
}

// The first key of the text handed to handleKey as play would.
inline void press(const std::string& key) { handleKey(static_cast<unsigned char>(key[0])); }

inline unsigned screenPoint(unsigned char ch) {
    if (ch == WALL_GLYPH) return WALL_POINT;
    if (ch == PLAYER_GLYPH) return PLAYER_POINT;
    return ch;
}

// Columns first..last of a screen row, as ASCII.
inline std::string screenSpan(int row, int first, int last) {
    std::string text;
    for (int col = first; col <= last; ++col) {
        text += static_cast<char>(screenChar(row, col));
    }
    return text;
}

// Within the rows and columns that ghost steps keep to.
inline bool withinGhostBounds(Position cell) {
    return cell.row >= 3 && cell.row <= 19 && cell.col >= 3 && cell.col <= 76;
}

inline void placeGhosts(int count, const Position* cells) {
    game.ghostCount = static_cast<int16_t>(count);
    for (int g = 0; g < count; ++g) {
        game.ghosts[g] = cells[g];
        game.ghostsNext[g] = cells[g];
    }
}
