// keyhaunt --stats over a fixture history in a fresh temporary directory:
// the whole text in each style (256 colours, 8 colours, shades in UTF-8 and
// in ASCII), names shown as glyphs, and no history or no game of the name.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "fakeconsole.h"
#include "frame/files.h"
#include "players/layouts.h"
#include "players/stats.h"
#include "records/history.h"
#include "testfiles.h"

namespace {

// Three games of Ann, one of Bob, a damaged line, and Zoë, whose name holds
// code page 437's ë. Over Ann's games: a 0.39 s, j 0.45 s, 1 s e and space
// 0.5..0.75 s, d and k 0.75..1 s, f 1.25 s, g 1.1 s found three times, and
// J ~ over 1.5 s; ; found twice and Q once are too few to time. The first
// game's line is of the first format, which counts its misses alone; the
// other two keep theirs: k 4 times, Backspace and ; twice, J and Q once.
const std::string FIXTURE =
    "keyhaunt-1\t2026-12-20T09:00:00\tAnn\tA-\t40\t0\t50\t40\t6\t60.000\t32:12:6000,97:10:4000,100:6:5100,"
    "102:4:5000,115:8:4800\n"
    "keyhaunt-1\t2026-12-20T09:05:00\tBob\tB-\t10\t0\t10\t5\t5\t10.000\t98:5:20000\n"
    "keyhaunt-1\tbroken\n"
    "keyhaunt-2\t2026-12-21T18:30:00\tAnn\tC+\t150\t6\t80\t72\t8\t90.500\t59:2:4000,74:5:10000,81:1:3000,"
    "97:20:7000,101:14:9800,106:20:9000,107:10:8000\t8:2,59:2,81:1,107:3\n"
    "keyhaunt-2\t2026-12-22T10:15:03\tAnn\tK-\t300\t12\t100\t98\t2\t80.000\t49:40:24000,97:50:20000,103:3:3300,"
    "126:5:9000\t74:1,107:1\n"
    "keyhaunt-1\t2026-12-22T11:00:00\tZo%89\tA-\t20\t0\t25\t20\t5\t30.000\t97:20:10000\n";

// The expected texts write the colours short: <256:231/53> for the
// character in colour 231 on the background 53 of 256 colours, <8:7/4> for
// white on blue of 8 colours, <u> for underline, <off> for the attributes
// off.
std::string withColours(const std::string& text) {
    // Each shorthand becomes the terminal's own sequence: <256:231/53> turns into ESC
    // [38;5;231;48;5;53m, where 38;5 picks the character's colour and 48;5 the background from the
    // 256. The expected texts therefore keep one visible character per key and can be compared by
    // eye, while the comparison itself is byte for byte.
    std::string out = std::regex_replace(text, std::regex("<256:(\\d+)/(\\d+)>"), "\x1b[38;5;$1;48;5;$2m");
    // With 8 colours the digit joins the 3 or the 4 before it, so <8:7/4> becomes ESC [37;44m. The
    // pattern takes one digit on each side, so it never matches a 256-colour shorthand, and the
    // order of these replacements does not matter.
    out = std::regex_replace(out, std::regex("<8:(\\d)/(\\d)>"), "\x1b[3$1;4$2m");
    out = std::regex_replace(out, std::regex("<u>"), "\x1b[4m");
    // ESC [0m drops every attribute at once, so one <off> ends a colour pair and an underline
    // alike.
    return std::regex_replace(out, std::regex("<off>"), "\x1b[0m");
}

// The code points of UTF-8 text.
std::u32string utf32Of(const std::string& text) {
    // Decodes so that one element is one character, which lets the callers compare columns and
    // count widths. It takes well-formed UTF-8: the continuation bytes are expected to be there
    // and are not checked.
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // The first byte tells the length of the sequence. The block character E2 96 88 starts
        // with E2, which is below F0 but not below E0, so it takes three bytes.
        int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        // The shift leaves just the payload bits of the first byte: for three bytes 0x7f >> 3 is
        // 0x0f, and E2 gives 2. For ë, C3 AB, the mask is 0x1f, C3 gives 3, and the next line
        // makes 3 << 6 | 0x2b, which is 0xEB.
        char32_t code = length == 1 ? lead : lead & (0x7f >> length);
        for (int k = 1; k < length; k++) code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        out += code;
        i += static_cast<size_t>(length);
    }
    return out;
}

// Formats the statistics and checks the outcome on the way, so a test that cares about the outcome
// alone can drop the returned text. The check is an EXPECT, so a wrong outcome is reported with
// the name and the test goes on.
std::string statsOf(const char* name, StatsStyle style, StatsOutcome expected = STATS_SHOWN) {
    // One buffer serves all the calls, so each call overwrites the text of the one before. Callers
    // are given a string of their own and can keep several texts side by side, as the test of the
    // third find does.
    static StatsText out;
    EXPECT_EQ(formatStats(name, style, out), expected) << name;
    // The text is taken by its length and not up to a NUL, so a stray NUL in the output would show
    // up in a comparison instead of cutting the text short.
    return std::string(out.text, static_cast<size_t>(out.length));
}

// The base class is constructed first, so the fixture is written once the temporary directory is
// in place. Tests with a history of their own write the same file again after constructing this.
struct StatsDir : TempDir {
    StatsDir() {
        fakeReset();
        writeFileBytes(HISTORY_FILE_NAME, FIXTURE);
    }
};

// The sums behind the text: 50 + 80 + 100 keys are 230, and 60 + 90.5 + 80 seconds are 230.5,
// shown rounded as 3 min 51 s. The second game's 72 hits in 90.5 s make 47.7 a minute, and 72 of
// 80 keys make 90 %. Space took 6000 ms over 12 finds, exactly 0.5 s, and so belongs to the step
// that starts there. The semicolon's mean of 2 s would be among the slowest, but two finds are too
// few.
const std::string SHADES_UTF8 = R"(Typing progress of Ann: 3 games, 230 keys, 3 min 51 s of play.

  Date              Board  Points  Ghosts  Hits/min  Right
  2026-12-20 09:00  A          40       0      40.0    80%
  2026-12-21 18:30  C+        150       6      47.7    90%
  2026-12-22 10:15  K         300      12      73.5    98%

  Hits a minute on each board, the last 20 games of each, oldest first:
  █                     board A: first 40.0, last 40.0, best 40.0
  █                     board C+: first 47.7, last 47.7, best 47.7
  █                     board K: first 73.5, last 73.5, best 73.5

  Each board's last 20 games: median and best hits a minute, share right:
  Board  Games  Median    Best  Right  Next
  A          1    40.0    40.0    80%  4 more games to judge
  C+         1    47.7    47.7    90%  4 more games to judge
  K          1    73.5    73.5    98%  4 more games to judge

  Ready for the next board: the last 5 games on a board at 95 % right or better
  and at its hits a minute or more: A, B 40; C, D 35; E, F 30; G, H, I, J, K
  25. A board with + goes by its letter's figures, and then that board comes
  next.

  Mean time to find each key over all games, on the US QWERTY layout
  (upper row with Shift; under each key its mark, none if never found):

   ~   !   @   #   $   %   ^   &   *   (   )   _   +
   █
   `   1   2   3   4   5   6   7   8   9   0   -   =
       ░
         Q   W   E   R   T   Y   U   I   O   P   {   }   |
         ○
         q   w   e   r   t   y   u   i   o   p   [   ]   \
                 ░
          A   S   D   F   G   H   J   K   L   :   "
                                  █
          a   s   d   f   g   h   j   k   l   ;   '
          ·   ░   ▒   ▓   ▓       ·   ▒       ○
            Z   X   C   V   B   N   M   <   >   ?

            z   x   c   v   b   n   m   ,   .   /

                          space
                            ░

  · under 0.5 s  ░ 0.5-0.75 s  ▒ 0.75-1 s  ▓ 1-1.5 s  █ 1.5 s and more
  ○ too few finds (once or twice)

  The slowest keys, by mean time to find:
  [J] 2.00 s  [~] 1.80 s  [f] 1.25 s  [g] 1.10 s  [d] 0.85 s

  Keys typed in vain over 2 of the 3 games, on the US QWERTY layout
  (upper row with Shift; under each key its mark, none if never typed in vain):

  ~ ! @ # $ % ^ & * ( ) _ +

  ` 1 2 3 4 5 6 7 8 9 0 - =

     Q W E R T Y U I O P { } |
     ▂
     q w e r t y u i o p [ ] \

      A S D F G H J K L : "
                  ▂
      a s d f g h j k l ; '
                    █   ▅
       Z X C V B N M < > ?

       z x c v b n m , . /

             space


  ▂ 1 time  ▅ 2 times  █ 3-4 times
  The other game kept only the count of its misses.
  Keys not on the map: [Backspace] 2 times.

  The keys most often typed in vain:
  [k] 4 times  [Backspace] 2 times  [;] 2 times  [J] 1 time  [Q] 1 time
)";

// The same text with the marks exchanged, line for line and column for column. The top step
// differs between the parts: a full trend bar is @, while the slowest step of the map of times and
// the highest count of the other map are #. Several of these marks are also characters of keys, so
// a mark is told from a key by the line it stands on.
const std::string SHADES_ASCII = R"(Typing progress of Ann: 3 games, 230 keys, 3 min 51 s of play.

  Date              Board  Points  Ghosts  Hits/min  Right
  2026-12-20 09:00  A          40       0      40.0    80%
  2026-12-21 18:30  C+        150       6      47.7    90%
  2026-12-22 10:15  K         300      12      73.5    98%

  Hits a minute on each board, the last 20 games of each, oldest first:
  @                     board A: first 40.0, last 40.0, best 40.0
  @                     board C+: first 47.7, last 47.7, best 47.7
  @                     board K: first 73.5, last 73.5, best 73.5

  Each board's last 20 games: median and best hits a minute, share right:
  Board  Games  Median    Best  Right  Next
  A          1    40.0    40.0    80%  4 more games to judge
  C+         1    47.7    47.7    90%  4 more games to judge
  K          1    73.5    73.5    98%  4 more games to judge

  Ready for the next board: the last 5 games on a board at 95 % right or better
  and at its hits a minute or more: A, B 40; C, D 35; E, F 30; G, H, I, J, K
  25. A board with + goes by its letter's figures, and then that board comes
  next.

  Mean time to find each key over all games, on the US QWERTY layout
  (upper row with Shift; under each key its mark, none if never found):

   ~   !   @   #   $   %   ^   &   *   (   )   _   +
   #
   `   1   2   3   4   5   6   7   8   9   0   -   =
       :
         Q   W   E   R   T   Y   U   I   O   P   {   }   |
         ?
         q   w   e   r   t   y   u   i   o   p   [   ]   \
                 :
          A   S   D   F   G   H   J   K   L   :   "
                                  #
          a   s   d   f   g   h   j   k   l   ;   '
          .   :   +   *   *       .   +       ?
            Z   X   C   V   B   N   M   <   >   ?

            z   x   c   v   b   n   m   ,   .   /

                          space
                            :

  . under 0.5 s  : 0.5-0.75 s  + 0.75-1 s  * 1-1.5 s  # 1.5 s and more
  ? too few finds (once or twice)

  The slowest keys, by mean time to find:
  [J] 2.00 s  [~] 1.80 s  [f] 1.25 s  [g] 1.10 s  [d] 0.85 s

  Keys typed in vain over 2 of the 3 games, on the US QWERTY layout
  (upper row with Shift; under each key its mark, none if never typed in vain):

  ~ ! @ # $ % ^ & * ( ) _ +

  ` 1 2 3 4 5 6 7 8 9 0 - =

     Q W E R T Y U I O P { } |
     -
     q w e r t y u i o p [ ] \

      A S D F G H J K L : "
                  -
      a s d f g h j k l ; '
                    #   =
       Z X C V B N M < > ?

       z x c v b n m , . /

             space


  - 1 time  = 2 times  # 3-4 times
  The other game kept only the count of its misses.
  Keys not on the map: [Backspace] 2 times.

  The keys most often typed in vain:
  [k] 4 times  [Backspace] 2 times  [;] 2 times  [J] 1 time  [Q] 1 time
)";

// With colour the lines of marks go away, because the key itself carries its step. On the map of
// times a painted key fills three columns, its character and a blank on either side, while a key
// with too few finds has just its character underlined. On the map of keys typed in vain the paint
// covers the character alone. The trend bars stay uncoloured blocks.
const std::string COLOURS_256 = R"(Typing progress of Ann: 3 games, 230 keys, 3 min 51 s of play.

  Date              Board  Points  Ghosts  Hits/min  Right
  2026-12-20 09:00  A          40       0      40.0    80%
  2026-12-21 18:30  C+        150       6      47.7    90%
  2026-12-22 10:15  K         300      12      73.5    98%

  Hits a minute on each board, the last 20 games of each, oldest first:
  █                     board A: first 40.0, last 40.0, best 40.0
  █                     board C+: first 47.7, last 47.7, best 47.7
  █                     board K: first 73.5, last 73.5, best 73.5

  Each board's last 20 games: median and best hits a minute, share right:
  Board  Games  Median    Best  Right  Next
  A          1    40.0    40.0    80%  4 more games to judge
  C+         1    47.7    47.7    90%  4 more games to judge
  K          1    73.5    73.5    98%  4 more games to judge

  Ready for the next board: the last 5 games on a board at 95 % right or better
  and at its hits a minute or more: A, B 40; C, D 35; E, F 30; G, H, I, J, K
  25. A board with + goes by its letter's figures, and then that board comes
  next.

  Mean time to find each key over all games, on the US QWERTY layout
  (upper row with Shift; a key never found is left plain):

  <256:231/53> ~ <off>  !   @   #   $   %   ^   &   *   (   )   _   +
   `  <256:16/150> 1 <off>  2   3   4   5   6   7   8   9   0   -   =
         <u>Q<off>   W   E   R   T   Y   U   I   O   P   {   }   |
         q   w  <256:16/150> e <off>  r   t   y   u   i   o   p   [   ]   \
          A   S   D   F   G   H  <256:231/53> J <off>  K   L   :   "
         <256:16/226> a <off> <256:16/150> s <off> <256:16/36> d <off> <256:231/26> f <off> <256:231/26> g <off>  h  <256:16/226> j <off> <256:16/36> k <off>  l   <u>;<off>   '
            Z   X   C   V   B   N   M   <   >   ?
            z   x   c   v   b   n   m   ,   .   /
                   <256:16/150>       space       <off>

  <256:16/226>  <off> under 0.5 s  <256:16/150>  <off> 0.5-0.75 s  <256:16/36>  <off> 0.75-1 s  <256:231/26>  <off> 1-1.5 s  <256:231/53>  <off> 1.5 s and more
  <u>  <off> too few finds (once or twice)

  The slowest keys, by mean time to find:
  [J] 2.00 s  [~] 1.80 s  [f] 1.25 s  [g] 1.10 s  [d] 0.85 s

  Keys typed in vain over 2 of the 3 games, on the US QWERTY layout
  (upper row with Shift; a key never typed in vain is left plain):

  ~ ! @ # $ % ^ & * ( ) _ +
  ` 1 2 3 4 5 6 7 8 9 0 - =
     <256:16/224>Q<off> W E R T Y U I O P { } |
     q w e r t y u i o p [ ] \
      A S D F G H <256:16/224>J<off> K L : "
      a s d f g h j <256:231/88>k<off> l <256:16/209>;<off> '
       Z X C V B N M < > ?
       z x c v b n m , . /
             space

  <256:16/224>  <off> 1 time  <256:16/209>  <off> 2 times  <256:231/88>  <off> 3-4 times
  The other game kept only the count of its misses.
  Keys not on the map: [Backspace] 2 times.

  The keys most often typed in vain:
  [k] 4 times  [Backspace] 2 times  [;] 2 times  [J] 1 time  [Q] 1 time
)";

const std::string COLOURS_8 = R"(Typing progress of Ann: 3 games, 230 keys, 3 min 51 s of play.

  Date              Board  Points  Ghosts  Hits/min  Right
  2026-12-20 09:00  A          40       0      40.0    80%
  2026-12-21 18:30  C+        150       6      47.7    90%
  2026-12-22 10:15  K         300      12      73.5    98%

  Hits a minute on each board, the last 20 games of each, oldest first:
  █                     board A: first 40.0, last 40.0, best 40.0
  █                     board C+: first 47.7, last 47.7, best 47.7
  █                     board K: first 73.5, last 73.5, best 73.5

  Each board's last 20 games: median and best hits a minute, share right:
  Board  Games  Median    Best  Right  Next
  A          1    40.0    40.0    80%  4 more games to judge
  C+         1    47.7    47.7    90%  4 more games to judge
  K          1    73.5    73.5    98%  4 more games to judge

  Ready for the next board: the last 5 games on a board at 95 % right or better
  and at its hits a minute or more: A, B 40; C, D 35; E, F 30; G, H, I, J, K
  25. A board with + goes by its letter's figures, and then that board comes
  next.

  Mean time to find each key over all games, on the US QWERTY layout
  (upper row with Shift; a key never found is left plain):

  <8:7/4> ~ <off>  !   @   #   $   %   ^   &   *   (   )   _   +
   `  <8:0/7> 1 <off>  2   3   4   5   6   7   8   9   0   -   =
         <u>Q<off>   W   E   R   T   Y   U   I   O   P   {   }   |
         q   w  <8:0/7> e <off>  r   t   y   u   i   o   p   [   ]   \
          A   S   D   F   G   H  <8:7/4> J <off>  K   L   :   "
         <8:0/7> a <off> <8:0/7> s <off> <8:0/3> d <off> <8:0/3> f <off> <8:0/3> g <off>  h  <8:0/7> j <off> <8:0/3> k <off>  l   <u>;<off>   '
            Z   X   C   V   B   N   M   <   >   ?
            z   x   c   v   b   n   m   ,   .   /
                   <8:0/7>       space       <off>

  <8:0/7>  <off> under 0.75 s  <8:0/3>  <off> 0.75-1.5 s  <8:7/4>  <off> 1.5 s and more
  <u>  <off> too few finds (once or twice)

  The slowest keys, by mean time to find:
  [J] 2.00 s  [~] 1.80 s  [f] 1.25 s  [g] 1.10 s  [d] 0.85 s

  Keys typed in vain over 2 of the 3 games, on the US QWERTY layout
  (upper row with Shift; a key never typed in vain is left plain):

  ~ ! @ # $ % ^ & * ( ) _ +
  ` 1 2 3 4 5 6 7 8 9 0 - =
     <8:0/7>Q<off> W E R T Y U I O P { } |
     q w e r t y u i o p [ ] \
      A S D F G H <8:0/7>J<off> K L : "
      a s d f g h j <8:7/4>k<off> l <8:0/3>;<off> '
       Z X C V B N M < > ?
       z x c v b n m , . /
             space

  <8:0/7>  <off> 1 time  <8:0/3>  <off> 2 times  <8:7/4>  <off> 3-4 times
  The other game kept only the count of its misses.
  Keys not on the map: [Backspace] 2 times.

  The keys most often typed in vain:
  [k] 4 times  [Backspace] 2 times  [;] 2 times  [J] 1 time  [Q] 1 time
)";

}  // namespace

// Compares the complete output, so a change to any heading, column, legend or blank line shows
// here and has to be made in all four expected texts. The styles leave the layout out, and the
// texts expect US QWERTY for that.
TEST(Stats, TheWholeTextInEachStyle) {
    StatsDir dir;
    struct {
        const char* name;
        StatsStyle style;
        std::string expected;
    } const cases[] = {
        {"no colour, UTF-8: shades", {true, 0}, SHADES_UTF8},
        {"no colour, ASCII: shades of ASCII", {false, 0}, SHADES_ASCII},
        {"256 colours", {true, 256}, withColours(COLOURS_256)},
        {"8 colours: three steps", {true, 8}, withColours(COLOURS_8)},
    };
    // The rows run on after a mismatch, so one run shows which of the styles a change has touched.
    for (const auto& row : cases) {
        EXPECT_EQ(statsOf("Ann", row.style), row.expected) << row.name;
    }
}

// The history writes the name as Zo%89, and the caller asks for it with the raw byte 0x89. The
// heading must show that byte as ë in UTF-8, C3 AB, and as a plain e in ASCII, where no byte above
// 126 would do.
TEST(Stats, NamesAreShownAsGlyphs) {
    StatsDir dir;
    // rfind with position 0 can match at the very start alone, so this asks whether the text
    // begins with the heading. The heading also covers the singular, "1 game".
    EXPECT_EQ(statsOf("Zo\x89", {true, 0}).rfind("Typing progress of Zo\xc3\xab: 1 game, 25 keys", 0), 0u);
    EXPECT_EQ(statsOf("Zo\x89", {false, 0}).rfind("Typing progress of Zoe: 1 game, 25 keys", 0), 0u);
}

// Each name here is close to something in the file without being a player of it: another case, a
// beginning of Ann, and the word on the damaged line, which must not pass for a game.
TEST(Stats, NoGameOfTheNameAndNoHistoryAreToldApart) {
    StatsDir dir;
    statsOf("Carol", {true, 0}, STATS_NO_GAMES);
    statsOf("ann", {true, 0}, STATS_NO_GAMES);  // names are told apart by case, as in "Names"
    statsOf("An", {true, 0}, STATS_NO_GAMES);
    statsOf("broken", {true, 0}, STATS_NO_GAMES);
    // The file goes last, since the checks above need a history that is there but has no game of
    // the name. From here on even Ann, who had three games, must give the other outcome.
    unlink(HISTORY_FILE_NAME);
    statsOf("Ann", {true, 0}, STATS_NO_HISTORY);
}

// A read that fails, before any game or after some, is told as a history
// that cannot be read, with its reason, never as no game or as all of them.
TEST(Stats, AFailedReadOfTheHistoryIsToldNotTakenForItsEnd) {
    // Other players' games after Ann's make the file span many reads.
    std::string others;
    // Each of these lines is 64 bytes long, so the loop adds 8192 of them to reach 512 KiB. They
    // are Bob's, so they lengthen the reading without changing what is known of Ann.
    while (others.size() < 512 * 1024) {
        others += "keyhaunt-1\t2026-12-20T09:00:00\tBob\tA-\t10\t0\t1\t1\t0\t1.000\t97:1:500\n";
    }
    // Failing the first read leaves nothing to show. Failing the second is the harder case: Ann's
    // games stand at the front of the file and have been met by then, and showing them would pass
    // a part off as the whole.
    for (int nth : {1, 2}) {
        SCOPED_TRACE(nth);
        // A new directory for each round keeps the second from depending on what the first left
        // behind.
        StatsDir dir;
        writeFileBytes(HISTORY_FILE_NAME, FIXTURE + others);
        injectFileFault(FILE_READ, nth);
        statsOf("Ann", {true, 0}, STATS_NO_HISTORY);
        // The reason is read right after the failed call, before another file operation can
        // replace it. The wording is the system's own for an I/O error.
        EXPECT_STREQ(fileFailure(), "Input/output error");
        // With the fault taken back the same file must show normally. That proves the outcome
        // above came from the failed read and not from the size or the contents of the file.
        injectFileFault(FILE_READ, 0);
        statsOf("Ann", {true, 0}, STATS_SHOWN);
    }
}

// Past twenty games of a board its trend shows the last twenty and the
// table the last ten; the sums are over all.
TEST(Stats, ManyGamesShowTheLastOnes) {
    // Game n has n keys, all of them hits, in 60 s, and scores n points. Its rate, its points and
    // its place in the file are thus the same number, which makes it easy to see which games each
    // part of the text has taken.
    StatsDir dir;
    std::string history;
    for (int n = 1; n <= 70; n++) {
        char line[256];
        // The day runs from 1 to 28 and starts over, so game 28 is dated before game 27. The games
        // expected as the last ones are the last in the file, not those with the latest dates.
        // Each find of a takes 500 ms, which keeps its mean at 0.50 s through all the games.
        std::snprintf(line, sizeof line,
                      "keyhaunt-1\t2026-12-%02dT10:00:00\tEve\tA-\t%d\t0\t%d\t%d\t0\t60.000\t97:%d:%d\n", n % 28 + 1, n,
                      n, n, n, n * 500);
        history += line;
    }
    writeFileBytes(HISTORY_FILE_NAME, history);
    std::string text = statsOf("Eve", {false, 0});
    // The keys are 1 + 2 + ... + 70 = 2485 and the time is 70 times 60 s, so the heading counts
    // the games that the trend and the table leave out.
    EXPECT_NE(text.find("Typing progress of Eve: 70 games, 2485 keys, 70 min 0 s of play."), std::string::npos);
    // The trend covers games 51 to 70. The marks are steps of a seventh of the best rate, 70: 51
    // to 59 reach the fifth step, *, 60 to 69 the sixth, #, and 70 itself the top, @. That gives
    // nine, ten and one of them.
    EXPECT_NE(text.find("  Hits a minute on each board, the last 20 games of each, oldest first:\n"
                        "  *********##########@  board A: first 51.0, last 70.0, best 70.0\n\n"),
              std::string::npos)
        << text;
    // The points equal the game's number, so this finds the row of game 61, and the next check
    // makes sure that the row before it is gone. Together with game 70 they pin down both ends of
    // the table.
    EXPECT_NE(text.find("   61       0"), std::string::npos) << "the table starts at game 61";
    EXPECT_EQ(text.find("   60       0"), std::string::npos);
    EXPECT_NE(text.find("   70       0"), std::string::npos);
    // The blank-free end of the line matters: a is the one key ever found, and the list must stop
    // after it instead of filling up to five.
    EXPECT_NE(text.find("  The slowest keys, by mean time to find:\n  [a] 0.50 s\n"), std::string::npos)
        << "one character only";
}

// A key's time is known from its third find on: before it the key is only
// marked, in the map and the slowest keys alike. Each case is one game of Cy
// in which a, s and d are found 1, 2 and 3 times, each in a mean of 2 s.
TEST(Stats, AKeyIsPaintedFromItsThirdFind) {
    // The means are equal on purpose: 2000 ms over 1 find, 4000 over 2 and 6000 over 3 are 2 s
    // each. The difference in how the keys show can therefore come from the number of finds alone.
    StatsDir dir;
    writeFileBytes(HISTORY_FILE_NAME,
                   "keyhaunt-1\t2026-12-20T09:00:00\tCy\tA-\t10\t0\t6\t6\t0\t12.000\t97:1:2000,100:3:6000,115:2:4000\n"
                   "keyhaunt-1\t2026-12-20T09:10:00\tDi\tA-\t10\t0\t2\t2\t0\t4.000\t97:2:4000\n");
    // Kept in a string of its own, because it is still searched after further calls have reused
    // the buffer in statsOf.
    std::string colour = statsOf("Cy", {true, 256});
    struct {
        const char* key;
        std::string cell;  // how the key shows in 256 colours
    } const cases[] = {
        {"a, found once", withColours(" <u>a<off>  ")},
        {"s, found twice", withColours(" <u>s<off>  ")},
        {"d, found three times", withColours(" <256:231/53> d <off> ")},
    };
    // The searched pieces take in the blanks around the key, so they tell an underline on the
    // character alone from a painted cell three columns wide. At 2 s, d must have the colour of
    // the slowest step.
    for (const auto& row : cases) EXPECT_NE(colour.find(row.cell), std::string::npos) << row.key << "\n" << colour;
    EXPECT_NE(colour.find(withColours("\n  <u>  <off> too few finds (once or twice)\n")), std::string::npos);
    // Without colour, the marks under the home keys.
    const std::string homeKeys = "\n          a   s   d   f   g   h   j   k   l   ;   '\n";
    // The marks are in the columns of a, s and d: two circles for too few finds, then the full
    // block for d. With the break after the block, a mark under any later home key would fail the
    // check.
    EXPECT_NE(statsOf("Cy", {true, 0}).find(homeKeys + "          \u25cb   \u25cb   \u2588\n"), std::string::npos);
    EXPECT_NE(statsOf("Cy", {false, 0}).find(homeKeys + "          ?   ?   #\n"), std::string::npos);
    // The line must end after d, although a and s have the same mean.
    EXPECT_NE(colour.find("  The slowest keys, by mean time to find:\n  [d] 2.00 s\n"), std::string::npos) << colour;
    // Di's one key was found twice, so there is nothing to rank and a sentence takes the place of
    // the list. This is the step just below the third find.
    EXPECT_NE(statsOf("Di", {true, 256})
                  .find("  No key has been found three times yet: the slowest show after more games.\n"),
              std::string::npos);
}

// Each layout's map of Ann's games in ASCII without colour, from its heading
// to the legend: the keys where the layout has them, blank where it has a
// character the game never asks for, and the characters it has on no key
// listed below it.
TEST(Stats, EachLayoutsMap) {
    // The marks follow the characters, not the places on the keyboard. The dot of j, at 0.45 s, is
    // on the home row for US QWERTY, on the lower row for Dvorak and on the upper row for Colemak.
    // On AZERTY and QWERTZ no key has ~, so its # appears under the list of characters below the
    // map.
    StatsDir dir;
    struct {
        const char* name;
        const char* map;
    } const cases[] = {
        {"us", R"(  Mean time to find each key over all games, on the US QWERTY layout
  (upper row with Shift; under each key its mark, none if never found):

   ~   !   @   #   $   %   ^   &   *   (   )   _   +
   #
   `   1   2   3   4   5   6   7   8   9   0   -   =
       :
         Q   W   E   R   T   Y   U   I   O   P   {   }   |
         ?
         q   w   e   r   t   y   u   i   o   p   [   ]   \
                 :
          A   S   D   F   G   H   J   K   L   :   "
                                  #
          a   s   d   f   g   h   j   k   l   ;   '
          .   :   +   *   *       .   +       ?
            Z   X   C   V   B   N   M   <   >   ?

            z   x   c   v   b   n   m   ,   .   /

                          space
                            :

)"},
        {"dvorak", R"(  Mean time to find each key over all games, on the Dvorak layout
  (upper row with Shift; under each key its mark, none if never found):

   ~   !   @   #   $   %   ^   &   *   (   )   {   }
   #
   `   1   2   3   4   5   6   7   8   9   0   [   ]
       :
         "   <   >   P   Y   F   G   C   R   L   ?   +   |

         '   ,   .   p   y   f   g   c   r   l   /   =   \
                             *   *
          A   O   E   U   I   D   H   T   N   S   _

          a   o   e   u   i   d   h   t   n   s   -
          .       :           +               :
            :   Q   J   K   X   B   M   W   V   Z
                ?   #
            ;   q   j   k   x   b   m   w   v   z
            ?       .   +
                          space
                            :

)"},
        {"colemak", R"(  Mean time to find each key over all games, on the Colemak layout
  (upper row with Shift; under each key its mark, none if never found):

   ~   !   @   #   $   %   ^   &   *   (   )   _   +
   #
   `   1   2   3   4   5   6   7   8   9   0   -   =
       :
         Q   W   F   P   G   J   L   U   Y   :   {   }   |
         ?                   #
         q   w   f   p   g   j   l   u   y   ;   [   ]   \
                 *       *   .               ?
          A   R   S   T   D   H   N   E   I   O   "

          a   r   s   t   d   h   n   e   i   o   '
          .       :       +           :
            Z   X   C   V   B   K   M   <   >   ?

            z   x   c   v   b   k   m   ,   .   /
                                +
                          space
                            :

)"},
        {"colemak-dh", R"(  Mean time to find each key over all games, on the Colemak-DH layout
  (upper row with Shift; under each key its mark, none if never found):

   ~   !   @   #   $   %   ^   &   *   (   )   _   +
   #
   `   1   2   3   4   5   6   7   8   9   0   -   =
       :
         Q   W   F   P   B   J   L   U   Y   :   {   }   |
         ?                   #
         q   w   f   p   b   j   l   u   y   ;   [   ]   \
                 *           .               ?
          A   R   S   T   G   M   N   E   I   O   "

          a   r   s   t   g   m   n   e   i   o   '
          .       :       *           :
            X   C   D   V   Z   K   H   <   >   ?

            x   c   d   v   z   k   h   ,   .   /
                    +           +
                          space
                            :

)"},
        {"workman", R"(  Mean time to find each key over all games, on the Workman layout
  (upper row with Shift; under each key its mark, none if never found):

   ~   !   @   #   $   %   ^   &   *   (   )   _   +
   #
   `   1   2   3   4   5   6   7   8   9   0   -   =
       :
         Q   D   R   W   B   J   F   U   P   :   {   }   |
         ?                   #
         q   d   r   w   b   j   f   u   p   ;   [   ]   \
             +               .   *           ?
          A   S   H   T   G   Y   N   E   O   I   "

          a   s   h   t   g   y   n   e   o   i   '
          .   :           *           :
            Z   X   M   C   V   K   L   <   >   ?

            z   x   m   c   v   k   l   ,   .   /
                                +
                          space
                            :

)"},
        {"azerty", R"(  Mean time to find each key over all games, on the AZERTY (French) layout
  (upper row with Shift; under each key its mark, none if never found):

       1   2   3   4   5   6   7   8   9   0       +
       :
       &       "   '   (   -       _           )   =

         A   Z   E   R   T   Y   U   I   O   P

         a   z   e   r   t   y   u   i   o   p   ^   $
         .       :
          Q   S   D   F   G   H   J   K   L   M   %
          ?                       #
          q   s   d   f   g   h   j   k   l   m       *
              :   +   *   *       .   +
        >   W   X   C   V   B   N   ?   .   /

        <   w   x   c   v   b   n   ,   ;   :   !
                                        ?
                          space
                            :

  Not on a key of this layout (typed with AltGr, if at all):
   #   @   [   \   ]   `   {   |   }   ~
                                       #

)"},
        {"qwertz", R"(  Mean time to find each key over all games, on the QWERTZ (German) layout
  (upper row with Shift; under each key its mark, none if never found):

       !   "       $   %   &   /   (   )   =   ?   `

   ^   1   2   3   4   5   6   7   8   9   0
       :
         Q   W   E   R   T   Z   U   I   O   P       *
         ?
         q   w   e   r   t   z   u   i   o   p       +
                 :
          A   S   D   F   G   H   J   K   L           '
                                  #
          a   s   d   f   g   h   j   k   l           #
          .   :   +   *   *       .   +
        >   Y   X   C   V   B   N   M   ;   :   _
                                        ?
        <   y   x   c   v   b   n   m   ,   .   -

                          space
                            :

  Not on a key of this layout (typed with AltGr, if at all):
   @   [   \   ]   {   |   }   ~
                               #

)"},
    };
    for (const auto& row : cases) {
        std::string text = statsOf("Ann", {false, 0, layoutNamed(row.name)});
        // The cut runs from the heading up to the legend, whose first entry marks the end. A list
        // of characters on no key lies between the two and is compared along with the map.
        size_t start = text.find("  Mean time"), end = text.find("  . under 0.5 s");
        // Stops here with the whole text when the legend is not found, since the length of the cut
        // below is reckoned from its position.
        ASSERT_NE(end, std::string::npos) << text;
        EXPECT_EQ(text.substr(start, end - start), row.map) << row.name;
    }
}

namespace {

// The lines of a map from its heading's end to the blank line before its
// legend, in pairs of keys and marks: every mark under a key of the line
// above and one of the legend's, and in UTF-8 no mark a key's character nor
// a key a mark. The count of marks.
int marksUnderKeys(const std::string& text, size_t at, size_t end, bool utf8, const std::u32string& legendMarks) {
    // The lines are gathered first, because what matters is their pairing: even places must hold
    // keys and odd ones marks. One line too many would shift all the pairs after it.
    std::vector<std::u32string> lines;
    // The end is the position of the last marks line's own line break. When that line is empty, as
    // under the space bar on the map of keys typed in vain, it starts exactly at the end, so the
    // comparison has to include it or the last pair would lose its second line.
    for (size_t next; at <= end; at = next + 1) {
        next = text.find('\n', at);
        std::u32string line = utf32Of(text.substr(at, next - at));
        // The heading of the characters on no key and the blank line above it belong to no pair.
        // The blank line has already been stored when the heading is met, so it is taken out
        // again, and the heading itself is not stored.
        if (line.rfind(U"  Not on a key", 0) == 0) lines.pop_back();  // its blank line before
        if (line.rfind(U"  Not on a key", 0) != 0) lines.push_back(line);
    }
    EXPECT_EQ(lines.size() % 2, 0u) << "a line of marks under each line of keys";
    int marks = 0;
    // Asking for pair + 1 keeps the access to the second line in range even when the count above
    // turned out odd and was only reported.
    for (size_t pair = 0; pair + 1 < lines.size(); pair += 2) {
        const std::u32string &keys = lines[pair], &marksLine = lines[pair + 1];
        for (size_t col = 0; col < marksLine.size(); col++) {
            char32_t mark = marksLine[col];
            if (mark == U' ') continue;
            marks++;
            EXPECT_NE(legendMarks.find(mark), std::u32string::npos) << "line " << pair + 1 << ", column " << col;
            // The length is tested first, because a marks line may run past the end of its line of
            // keys. A mark there would have nothing above it and must fail, not read beyond the
            // string.
            EXPECT_TRUE(col < keys.size() && keys[col] != U' ') << "line " << pair + 1 << ", column " << col;
            // In ASCII this cannot be asked, since marks such as . : and + are also characters of
            // keys, and there the position alone tells them apart. In UTF-8 the marks lie outside
            // ASCII, so both directions are checked: no mark looks like a key, and no key line
            // holds a mark.
            if (utf8) {
                EXPECT_GE(mark, 0x80u) << "a mark that is a key's character";
            }
        }
        for (char32_t key : keys) {
            if (utf8) {
                EXPECT_EQ(legendMarks.find(key), std::u32string::npos) << "a mark among the keys";
            }
        }
    }
    return marks;
}

}  // namespace

// Without colour every mark stands on a line of its own, under a key of the
// line above it, and is one of the legend's marks; in UTF-8 no mark is a
// character that any key has. In every layout and in both character sets,
// on the map of times and on the one of keys typed in vain.
TEST(Stats, WithoutColourNoMarkCanBeReadAsAKey) {
    StatsDir dir;
    // The index is the bool utf8: the ASCII marks come first, at false, and the UTF-8 ones at
    // true. The map of times has five steps and the sign for too few finds, and the other map has
    // three steps.
    const std::u32string MARKS[2] = {U".:+*#?", U"\u00b7\u2591\u2592\u2593\u2588\u25cb"};
    const std::u32string VAIN_MARKS[2] = {U"-=#", U"\u2582\u2585\u2588"};
    // Runs over the table of layouts itself, so a layout added there is checked here without a
    // change to this test.
    for (int i = 0; i < LAYOUT_COUNT; i++) {
        for (bool utf8 : {false, true}) {
            SCOPED_TRACE(std::string(LAYOUTS[i].name) + (utf8 ? ", UTF-8" : ", ASCII"));
            std::string text = statsOf("Ann", {utf8, 0, &LAYOUTS[i]});
            // Skips the four characters that end the heading, the bracket, the colon and two line
            // breaks, to start at the map's first line of keys.
            size_t at = text.find("):\n\n") + 4;
            // The match begins at the line break that closes the last line of marks, which is the
            // end that marksUnderKeys expects. Searching for the blank line together with the
            // first legend entry keeps blank lines within the map from matching.
            size_t end = text.find(utf8 ? "\n\n  \u00b7 under 0.5 s" : "\n\n  . under 0.5 s");
            ASSERT_NE(end, std::string::npos);
            // The fixture has Ann find fourteen different characters: space, 1, a, d, e, f, g, j,
            // k, s, ;, J, Q and ~. A layout may move a key or list it below the map, but it must
            // not lose or double one.
            EXPECT_EQ(marksUnderKeys(text, at, end, utf8, MARKS[utf8]), 14)
                << "the keys found in Ann's games, each marked once";
            // Both maps' headings end alike, so the search for the ending starts from this map's
            // own heading. From the start of the text it would find the map of times again.
            at = text.find("):\n\n", text.find("  Keys typed in vain")) + 4;
            end = text.find(utf8 ? "\n\n  \u2582 1 time" : "\n\n  - 1 time");
            ASSERT_NE(end, std::string::npos) << text;
            // Backspace was typed in vain too, but it has no place on the map and gets its own
            // line below it, so it does not count here.
            EXPECT_EQ(marksUnderKeys(text, at, end, utf8, VAIN_MARKS[utf8]), 4)
                << "Q, J, k and ; of Ann's keys typed in vain, each marked once";
        }
    }
}

// The trend board by board, each of its own last twenty games: a slowdown
// reads as one (first 30, last 10), boards in the order of their letters
// whatever the order played, and a board of no hits at all.
TEST(Stats, ATrendForEachBoard) {
    StatsDir dir;
    std::string history;
    int day = 0;
    // Each game is dated a minute after the one before it, with the counter split into a day and a
    // minute so that the dates stay valid past sixty games. With no hits the list of keys is "-".
    // The string made for the other case lives until snprintf returns, so its c_str() may be
    // passed on directly.
    auto addGame = [&](const char* boards, int hits, int seconds) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "keyhaunt-1\t2026-11-%02dT10:%02d:00\tFred\t%s\t10\t0\t%d\t%d\t0\t%d.000\t%s\n", day / 60 + 1,
                      day % 60, boards, hits, hits, seconds,
                      hits > 0 ? ("97:" + std::to_string(hits) + ":1000").c_str() : "-");
        history += line;
        day++;
    };
    addGame("A-", 30, 60);
    addGame("C-", 48, 60);
    addGame("A-", 20, 60);
    // Twenty-five games, five more than a trend holds, so board B must begin at the rate of 6. The
    // other boards' games played before and after these must not use up any of B's twenty.
    for (int rate = 1; rate <= 25; rate++) addGame("B-", rate, 60);
    // 613 hits in 600 s are 61.3 a minute, and the later 552 are 55.2. The long games give rates
    // with a decimal and put the best of board C in the middle, neither first nor last.
    addGame("C-", 613, 600);
    addGame("C+", 12, 60);
    addGame("A-", 10, 60);
    // A best rate of 0 leaves nothing to scale by, and the board must still get its line, with the
    // lowest mark and three zeros.
    addGame("+C", 0, 60);
    addGame("C-", 552, 600);
    writeFileBytes(HISTORY_FILE_NAME, history);
    std::string text = statsOf("Fred", {false, 0});
    // Each board is scaled by its own best, in whole sevenths rounded down. On A, 30 is the top,
    // 20 x 7 / 30 gives 4 and shows as +, and 10 x 7 / 30 gives 2 and shows as -. On C, 48 against
    // 61.3 gives 5, a *, and 55.2 gives 6, a #. The texts after the bars start in one column,
    // however many games a board has.
    EXPECT_NE(text.find("\n\n  Hits a minute on each board, the last 20 games of each, oldest first:\n"
                        "  @+-                   board A: first 30.0, last 10.0, best 30.0\n"
                        "  ::---====+++****###@  board B: first 6.0, last 25.0, best 25.0\n"
                        "  *@#                   board C: first 48.0, last 55.2, best 61.3\n"
                        "  @                     board C+: first 12.0, last 12.0, best 12.0\n"
                        "  .                     board +C: first 0.0, last 0.0, best 0.0\n\n"),
              std::string::npos)
        << text;
    // The same steps 7, 4 and 2 as block characters, where the height of the block shows the drop.
    EXPECT_NE(statsOf("Fred", {true, 0}).find("\n  \u2588\u2585\u2583                   board A: first 30.0,"),
              std::string::npos);
}

// The table's columns stay apart at the numbers' limits: the most points
// and ghosts a history holds, ten million hits in a thousandth of a second.
TEST(Stats, TheTableColumnsStayApartAtTheLimits) {
    StatsDir dir;
    // 2147483647 is the largest 32-bit signed number. Ten million hits in 0.001 s are 10000000 x
    // 60 / 0.001 = 600000000000 a minute. The second game has no keys and no time, so its rate and
    // its share must come out as 0 and not as a division by zero.
    writeFileBytes(HISTORY_FILE_NAME,
                   "keyhaunt-1\t2026-12-20T09:00:00\tMax\tK-\t2147483647\t2147483647\t10000000\t10000000\t0\t0.001\t"
                   "97:10000000:1\n"
                   "keyhaunt-1\t2026-12-20T09:05:00\tMax\t+-\t0\t0\t0\t0\t0\t0.000\t-\n");
    std::string text = statsOf("Max", {false, 0});
    // The columns widen to the longest number and the headings move with them, so the small row
    // stays aligned under the large one. In the fixture's table the same columns are narrower.
    EXPECT_NE(text.find("\n\n"
                        "  Date              Board      Points      Ghosts        Hits/min  Right\n"
                        "  2026-12-20 09:00  K      2147483647  2147483647  600000000000.0   100%\n"
                        "  2026-12-20 09:05  +               0           0             0.0     0%\n\n"),
              std::string::npos)
        << text;
}

namespace {

// A game of Vi in the second format: one hit of a, then the keys typed in
// vain, "code:count,..." or "-", adding up to misses.
std::string vainGame(int day, const char* vain, int misses) {
    // The keys typed are the one hit plus the misses, so the caller has to pass a count that
    // matches the list: "97:3,113:5" goes with 8, and the line then says 9 keys, 1 hit and 8
    // misses.
    char line[512];
    std::snprintf(line, sizeof line,
                  "keyhaunt-2\t2026-12-%02dT10:00:00\tVi\tA-\t1\t0\t%d\t1\t%d\t5.000\t97:1:500\t%s\n", day, 1 + misses,
                  misses, vain);
    return line;
}

// Three misses, but no list of which keys they were. It is dated the first of the month, so it
// comes before the games of vainGame, which the cases below place from the second on.
const std::string VI_FIRST_FORMAT = "keyhaunt-1\t2026-12-01T09:00:00\tVi\tA-\t1\t0\t4\t1\t3\t5.000\t97:1:500\n";

}  // namespace

// The map of keys typed in vain and its lines on small histories of Vi: the
// games that kept them or not, the legend's shares of the most, the keys no
// key of the map shows, and the five most often, ties going to the later
// game, then to the lower code, in a line of at most 79 columns.
TEST(Stats, TheKeysTypedInVain) {
    // The legend splits the highest count into thirds. With 7 as the most the steps are 1-2, 3-4
    // and 5-7; with 2 the first third holds no whole number and is left out; with 1 just the last
    // remains, so a single miss shows as #. In the case of ties, j is from the latest game, then
    // s, and a comes before d because 97 is below 100. In the last case five keys are ranked and
    // three fit, hence "and 2 more"; the sixth, a, is not counted.
    struct {
        const char* what;
        std::string history;
        std::vector<std::string> expected;  // lines of the text, each whole
    } const cases[] = {
        {"only games of the first format",
         VI_FIRST_FORMAT,
         {"  No game has kept its keys typed in vain yet: they show after the next game."}},
        {"games that kept them, and no miss",
         vainGame(2, "-", 0) + vainGame(3, "-", 0),
         {"  No key has been typed in vain yet."}},
        {"no miss in the one game that kept them",
         VI_FIRST_FORMAT + vainGame(2, "-", 0),
         {"  No key has been typed in vain in the 1 game that kept them."}},
        {"once each: all in the last share",
         vainGame(2, "113:1", 1),
         {"  Keys typed in vain over all games, on the US QWERTY layout", "     q w e r t y u i o p [ ] \\", "     #",
          "  # 1 time", "  The keys most often typed in vain:", "  [q] 1 time"}},
        {"the most twice: the first share holds none",
         vainGame(2, "113:2,119:1", 3),
         {"     # =", "  = 1 time  # 2 times", "  [q] 2 times  [w] 1 time"}},
        {"the most seven times, over two games, one of the first format",
         VI_FIRST_FORMAT + vainGame(2, "97:3,113:5", 8) + vainGame(3, "113:2,115:1", 3),
         {"  Keys typed in vain over 2 of the 3 games, on the US QWERTY layout", "     #", "      = -",
          "  - 1-2 times  = 3-4 times  # 5-7 times", "  The other game kept only the count of its misses.",
          "  [q] 7 times  [a] 3 times  [s] 1 time"}},
        {"equal counts: the later game first, then the lower code",
         vainGame(2, "97:2,100:2", 4) + vainGame(3, "115:2", 2) + vainGame(4, "106:2", 2),
         {"  [j] 2 times  [s] 2 times  [a] 2 times  [d] 2 times"}},
        {"five of many, the names fitted to the row",
         vainGame(2, "8:12,13:9,22:10,23:11,27:8,97:7", 57),
         {"  Keys not on the map: [Backspace] 12 times, [Ctrl-W] 11 times, and 3 more.",
          "  The keys most often typed in vain:",
          "  [Backspace] 12 times  [Ctrl-W] 11 times  [Ctrl-V] 10 times  and 2 more"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        StatsDir dir;
        writeFileBytes(HISTORY_FILE_NAME, row.history);
        std::string text = statsOf("Vi", {false, 0});
        for (const std::string& line : row.expected) {
            // The breaks on both sides make the match a whole line, so "  # 1 time" cannot be
            // satisfied by a legend with further steps before or after it.
            EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line << "\nin\n" << text;
        }
        // Every line of the text is measured, not just the expected ones, so a long list of key
        // names cannot push any row beyond the width. The width is counted in characters and not
        // in bytes.
        for (size_t at = 0, next; at < text.size(); at = next + 1) {
            next = text.find('\n', at);
            EXPECT_LE(utf32Of(text.substr(at, next - at)).size(), 79u) << text.substr(at, next - at);
        }
    }
}

// Games on damaged stored boards, whose letters may be any byte: the table
// shows such a letter as "?", so that none reaches the terminal raw and no
// column moves.
TEST(Stats, ABoardLetterOfADamagedRecordShowsAsAQuestionMark) {
    // The first game's letters are the bytes 1B and 0A, an escape and a line break, and the
    // second's first letter is a NUL, which would cut a C string short. The third game is an
    // ordinary one, whose row shows where the columns belong.
    StatsDir dir;
    writeFileBytes(HISTORY_FILE_NAME,
                   "keyhaunt-1\t2026-12-20T09:00:00\tEve\t%1B%0A\t40\t0\t50\t40\t6\t60.000\t97:40:4000\n"
                   "keyhaunt-1\t2026-12-20T09:05:00\tEve\t%00+\t40\t0\t50\t40\t6\t60.000\t97:40:4000\n"
                   "keyhaunt-1\t2026-12-20T09:10:00\tEve\tA-\t40\t0\t50\t40\t6\t60.000\t97:40:4000\n");
    std::string text = statsOf("Eve", {false, 0});
    // The points must stand in the same column in all three rows, so a replaced letter takes
    // exactly one column, just like a real one.
    EXPECT_NE(text.find("  2026-12-20 09:00  ??         40       0"), std::string::npos) << text;
    EXPECT_NE(text.find("  2026-12-20 09:05  ?+         40       0"), std::string::npos) << text;
    EXPECT_NE(text.find("  2026-12-20 09:10  A          40       0"), std::string::npos) << text;
    // This can be asked because the style has no colours: with them the text would hold escapes of
    // its own.
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
}
