// The colour scales of the keyboard maps of --stats, in 256 and in 8
// colours: the times to find a key from quick to slow, and the keys typed in
// vain from a few times to the most; each table with what was measured of it.
#pragma once

#include <cstdint>

constexpr int SCALE_BANDS_MAX = 5;
constexpr int64_t SLOWEST_BOUND = INT64_MAX;

// One step of the scale: the mean times below its bound (in milliseconds),
// the colour of the key's cell and that of its character, as xterm colour
// numbers (0..7 the basic colours, 16..231 the 6 x 6 x 6 cube).
struct ColourBand {
    int64_t belowMillis;
    int background;
    int text;
    const char* label;
};

struct ColourScale {
    int colours;  // the colours a terminal needs for it: 256 or 8
    int count;
    ColourBand bands[SCALE_BANDS_MAX];
};

// A sequential scale in the manner of viridis, light and quick to dark and
// slow, that colour-blind players read as well as others. Measured with
// xterm's colours (sRGB, D65), the Machado-Oliveira-Fernandes simulations of
// full protanopia, deuteranopia and tritanopia applied in linear RGB, CIELAB
// and CIEDE2000; contrast as WCAG 2 computes it. L* of each band, then
// the difference of each band from the next:
//
//   256 colours       L*: quick ... slow             dE2000 to the next band
//     normal      97.1  81.5  63.7  42.9  21.1       21.0  21.3  47.7  31.7
//     protanopia  94.2  82.2  66.6  47.5  18.4       15.6  15.5  45.6  25.1
//     deuteranop. 95.8  81.1  61.6  42.1  23.0       17.7  20.6  40.3  18.8
//     tritanopia  94.8  81.1  64.8  48.1  21.7       20.8  18.6  20.9  55.3
//     text contrast 19.6 12.9 7.5 (black) 5.8 12.7 (white)
//
//   8 colours (xterm's own: white 229, yellow 205,205,0, blue 0,0,238)
//     normal      90.9  80.0  29.8                   29.7  96.8
//     protanopia  90.9  79.0  42.1                   29.7  79.6
//     deuteranop. 90.9  80.6  35.7                   28.9  85.1
//     tritanopia  90.9  79.4  39.4                   14.5  47.1
//     text contrast 16.7 12.3 (black) 7.5 (white)
//
// So neighbouring bands stay at least 10 apart and L* falls at every step
// under each of them, and a key's character keeps 4.5:1 on its band on any
// theme, its colour being set with the band's. With 8 colours the order and
// the differences (30 and more) also hold for the VGA colours of the Linux
// console (grey, brown, blue), though black on its brown is only 4.0:1.
constexpr ColourScale COLOUR_SCALES[] = {
    {256,
     5,
     {
         {500, 226, 16, "under 0.5 s"},
         {750, 150, 16, "0.5-0.75 s"},
         {1000, 36, 16, "0.75-1 s"},
         {1500, 26, 231, "1-1.5 s"},
         {SLOWEST_BOUND, 53, 231, "1.5 s and more"},
     }},
    {8,
     3,
     {
         {750, 7, 0, "under 0.75 s"},
         {1500, 3, 0, "0.75-1.5 s"},
         {SLOWEST_BOUND, 4, 7, "1.5 s and more"},
     }},
};
constexpr int COLOUR_SCALE_COUNT = sizeof COLOUR_SCALES / sizeof COLOUR_SCALES[0];

// One step of the scale of the keys typed in vain: the colour of the key's
// cell and that of its character. The steps share out the count of the key
// typed in vain most often equally, the fewest first.
constexpr int SHARE_BANDS_MAX = 3;
struct ShareBand {
    int background;
    int text;
};
struct ShareScale {
    int colours;  // 256 or 8
    int count;
    ShareBand bands[SHARE_BANDS_MAX];
};

// Keys typed in vain from pale rose to dark red with 256 colours, a hue of
// its own so that this map is not taken for the one of times. With 8
// colours the map of times' three serve here too, under a legend of their
// own. Grey, yellow and red merge to 8.4 under deuteranopia on the Linux
// console's colours; the only other basic colours' triples that keep their
// order, their steps and a contrast of 4.5 on xterm's colours, and their
// order and steps on the console's, are grey, green and red, which reads
// as the green-to-red scale the map of times gave up, and grey, green and
// blue, which differs from that map's in its middle step alone. Measured
// as above:
//
//   256 colours       L*: fewest ... most            dE2000 to the next band
//     normal      89.3  69.1  27.2                   23.5  41.6
//     protanopia  87.8  63.0  19.1                   24.9  39.3
//     deuteranop. 90.3  72.6  31.2                   21.6  41.0
//     tritanopia  88.4  65.3  30.6                   23.0  36.3
//     text contrast 16.0 8.9 (black) 10.3 (white)
constexpr ShareScale VAIN_SCALES[] = {
    {256, 3, {{224, 16}, {209, 16}, {88, 231}}},
    {8, 3, {{7, 0}, {3, 0}, {4, 7}}},
};
