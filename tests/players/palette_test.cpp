// The colour scales of --stats measured from their tables: each band's colour
// as xterm shows it, seen with normal vision and through the simulations of
// protanopia, deuteranopia and tritanopia, in CIELAB; neighbouring bands far
// enough apart by CIEDE2000, lightness falling at every step, and the key's
// character readable on its band by WCAG's contrast ratio. The figures the
// table's comment quotes are checked against what is computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "players/palette.h"

namespace {

// Each palette number takes one path: colourOf gives sRGB, linearOf removes the gamma, simulated
// applies a kind of vision, labOf gives CIELAB, and deltaE2000 measures how far apart two results
// are. The order matters, because the matrices, the luminance and the CIELAB conversion work on
// linear values. faultsOf takes a whole scale along this path and returns its faults as text, so a
// test can demand an empty list or look for one expected fault. The first test checks the measure
// itself, on which the others rest.
struct Rgb {
    double r, g, b;  // 0..1, linear or not as the name says
};
struct Lab {
    double l, a, b;
};

// xterm's colours: its own eight basic ones, the 6 x 6 x 6 cube, the greys.
Rgb xtermColour(int number) {
    // These two tables and the formula for the greys cover 0 to 7 and 16 to 255, so a scale's
    // bands must take their colours from those ranges.
    static const int BASIC[8][3] = {{0, 0, 0},   {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                                    {0, 0, 238}, {205, 0, 205}, {0, 205, 205}, {229, 229, 229}};
    static const int LEVELS[6] = {0, 95, 135, 175, 215, 255};
    int r, g, b;
    if (number < 8) {
        r = BASIC[number][0], g = BASIC[number][1], b = BASIC[number][2];
    } else if (number >= 16 && number < 232) {
        // The cube counts blue fastest and red slowest. For 208 the offset is 192: 192 / 36 = 5,
        // 192 / 6 % 6 = 2 and 192 % 6 = 0, which gives (255, 135, 0).
        int cube = number - 16;
        r = LEVELS[cube / 36], g = LEVELS[cube / 6 % 6], b = LEVELS[cube % 6];
    } else {
        // The greys start at 232 with 8 and rise by 10, up to 238 at 255.
        r = g = b = 8 + 10 * (number - 232);
    }
    return {r / 255.0, g / 255.0, b / 255.0};
}

// The Linux console's colours, those of the VGA, for the eight basic ones.
Rgb vgaColour(int number) {
    static const int VGA[8][3] = {{0, 0, 0},   {170, 0, 0},   {0, 170, 0},   {170, 85, 0},
                                  {0, 0, 170}, {170, 0, 170}, {0, 170, 170}, {170, 170, 170}};
    // The mask keeps the index inside the table for larger numbers, but the colour means something
    // only for a scale of 8 colours.
    return {VGA[number & 7][0] / 255.0, VGA[number & 7][1] / 255.0, VGA[number & 7][2] / 255.0};
}

// The sRGB curve is a straight line near black and a power above it. The level 95 is 0.373 of full
// and comes out as about 0.114 of the light, so averages or matrices on the unconverted values
// would be far off.
double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

Rgb linearOf(Rgb srgb) { return {toLinear(srgb.r), toLinear(srgb.g), toLinear(srgb.b)}; }

// Machado, Oliveira and Fernandes (2009), severity 1, on linear RGB.
enum Vision { NORMAL, PROTANOPIA, DEUTERANOPIA, TRITANOPIA };
// Indexed by Vision, as SIMULATIONS is: a kind of vision added or moved in the enum needs the same
// change in both arrays.
const char* const VISION_NAMES[] = {"normal", "protanopia", "deuteranopia", "tritanopia"};
// Each row adds up to 1 within rounding, so greys, black and white pass through every simulation
// unchanged and only hues shift.
const double SIMULATIONS[4][3][3] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}},
    {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}},
    {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}},
};

double clamp01(double x) { return x < 0 ? 0 : x > 1 ? 1 : x; }

Rgb simulated(Rgb linear, Vision vision) {
    const double(&m)[3][3] = SIMULATIONS[vision];
    // The matrices have negative entries and some above 1, so a strong colour can land outside
    // what a screen shows. Full green under protanopia gives a red of 1.052583, cut to 1, and full
    // blue gives -0.204868, cut to 0.
    return {clamp01(m[0][0] * linear.r + m[0][1] * linear.g + m[0][2] * linear.b),
            clamp01(m[1][0] * linear.r + m[1][1] * linear.g + m[1][2] * linear.b),
            clamp01(m[2][0] * linear.r + m[2][1] * linear.g + m[2][2] * linear.b)};
}

// The weights add up to 1, so white has luminance 1 and black 0, the ends contrastRatio counts on.
double luminance(Rgb linear) { return 0.2126 * linear.r + 0.7152 * linear.g + 0.0722 * linear.b; }

// Linear sRGB to CIELAB with the D65 white.
Lab labOf(Rgb linear) {
    double x = 0.4124564 * linear.r + 0.3575761 * linear.g + 0.1804375 * linear.b;
    double y = 0.2126729 * linear.r + 0.7151522 * linear.g + 0.0721750 * linear.b;
    double z = 0.0193339 * linear.r + 0.1191920 * linear.g + 0.9503041 * linear.b;
    // The cube root is too steep near zero, so a line replaces it there. Both pieces give 24 /
    // 116, about 0.207, at 216 / 24389, so lightness has no jump where they meet.
    auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    double fx = f(x / 0.95047), fy = f(y / 1.0), fz = f(z / 1.08883);
    // For white all three terms are 1, which gives lightness 100 and no colour in a or b.
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double degrees(double radians) { return radians * 180 / std::numbers::pi; }
double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// CIEDE2000, as Sharma, Wu and Dalal (2005) set it out.
double deltaE2000(Lab one, Lab two) {
    double c1 = std::hypot(one.a, one.b), c2 = std::hypot(two.a, two.b);
    double cMean7 = std::pow((c1 + c2) / 2, 7);
    // Stretches the a axis for dull colours: with almost no chroma g is near 0.5 and a grows by
    // half, while with strong chroma g goes to 0 and a stays as it is.
    double g = 0.5 * (1 - std::sqrt(cMean7 / (cMean7 + std::pow(25.0, 7))));
    double a1 = (1 + g) * one.a, a2 = (1 + g) * two.a;
    double c1p = std::hypot(a1, one.b), c2p = std::hypot(a2, two.b);
    // Gives the angle in 0..360, where atan2 alone gives -180..180. A pure grey has no hue and
    // gets 0, which the mean hue below relies on.
    auto hue = [](double b, double a) {
        if (a == 0 && b == 0) return 0.0;
        double h = degrees(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    double h1 = hue(one.b, a1), h2 = hue(two.b, a2);
    double dL = two.l - one.l, dC = c2p - c1p, dh = 0;
    // When either colour is grey there is no hue to compare, and dh stays 0.
    if (c1p * c2p != 0) {
        dh = h2 - h1;
        // Takes the short way round the circle: from 350 to 10 the plain difference is -340, which
        // becomes 20.
        if (dh > 180) dh -= 360;
        if (dh < -180) dh += 360;
    }
    // Turns the angle between the hues into a distance that grows with chroma, so the same angle
    // counts for less between dull colours.
    double dH = 2 * std::sqrt(c1p * c2p) * std::sin(radians(dh / 2));
    // The sum of the hues is the right mean when one colour is grey, since its hue is 0. For the
    // pair (50, 0, 0) and (50, -1, 2) it is the second colour's hue, about 127.
    double lMean = (one.l + two.l) / 2, cMeanP = (c1p + c2p) / 2, hMean = h1 + h2;
    if (c1p * c2p != 0) {
        if (std::fabs(h1 - h2) <= 180) {
            hMean = (h1 + h2) / 2;
        } else {
            // The mean must lie on the short arc too. Hues 340 and 10 add up to 350 and give 355;
            // hues 350 and 20 add up to 370 and give 5. A plain half would point to the opposite
            // side.
            hMean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
        }
    }
    double t = 1 - 0.17 * std::cos(radians(hMean - 30)) + 0.24 * std::cos(radians(2 * hMean)) +
               0.32 * std::cos(radians(3 * hMean + 6)) - 0.20 * std::cos(radians(4 * hMean - 63));
    // Largest at hue 275, in the blues, and fading quickly on both sides; with rC it makes the
    // term rT, which couples chroma and hue there.
    double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
    double cMeanP7 = std::pow(cMeanP, 7);
    double rC = 2 * std::sqrt(cMeanP7 / (cMeanP7 + std::pow(25.0, 7)));
    // Makes lightness steps count most around 50 and less towards black and white.
    double sL = 1 + 0.015 * (lMean - 50) * (lMean - 50) / std::sqrt(20 + (lMean - 50) * (lMean - 50));
    double sC = 1 + 0.045 * cMeanP, sH = 1 + 0.015 * cMeanP * t;
    double rT = -std::sin(radians(2 * dTheta)) * rC;
    return std::sqrt(std::pow(dL / sL, 2) + std::pow(dC / sC, 2) + std::pow(dH / sH, 2) + rT * (dC / sC) * (dH / sH));
}

// Divides the lighter by the darker, so the order of the arguments does not matter. The 0.05 keeps
// black from dividing by zero and sets the range from 1 to 21.
double contrastRatio(Rgb linearOne, Rgb linearTwo) {
    double one = luminance(linearOne) + 0.05, two = luminance(linearTwo) + 0.05;
    return one > two ? one / two : two / one;
}

// The band's cell as seen with the vision; a band of either scale.
template <typename Band>
Lab bandLab(const Band& band, Vision vision, Rgb (*colourOf)(int) = xtermColour) {
    // Only the background counts here, because neighbouring bands are told apart by their fill;
    // the text is judged in faultsOf by contrast.
    return labOf(simulated(linearOf(colourOf(band.background)), vision));
}

// Everything that keeps a scale (of times or of keys typed in vain) from
// being read by all: each fault in words.
template <typename Scale>
std::vector<std::string> faultsOf(const Scale& scale, Rgb (*colourOf)(int) = xtermColour) {
    std::vector<std::string> faults;
    for (int vision = NORMAL; vision <= TRITANOPIA; vision++) {
        // Stops one short of the end, since the last band has no slower neighbour.
        for (int i = 0; i + 1 < scale.count; i++) {
            Lab quicker = bandLab(scale.bands[i], static_cast<Vision>(vision), colourOf);
            Lab slower = bandLab(scale.bands[i + 1], static_cast<Vision>(vision), colourOf);
            std::string where = std::string(VISION_NAMES[vision]) + ", bands " + std::to_string(i) + " and " +
                                std::to_string(i + 1) + ": ";
            // Distance and lightness are judged separately, so one pair can add two faults.
            if (deltaE2000(quicker, slower) < 10) {
                faults.push_back(where + "dE2000 " + std::to_string(deltaE2000(quicker, slower)));
            }
            // Equal lightness is a fault as well: the order of the bands must be readable from
            // lightness alone.
            if (slower.l >= quicker.l) faults.push_back(where + "lightness does not fall");
        }
    }
    for (int i = 0; i < scale.count; i++) {
        const auto& band = scale.bands[i];
        // Contrast is taken on the colours as shown, with no simulation, so each band is judged
        // once.
        double ratio = contrastRatio(linearOf(colourOf(band.background)), linearOf(colourOf(band.text)));
        // 4.5 is the least ratio WCAG's level AA asks of text of normal size.
        if (ratio < 4.5) faults.push_back("band " + std::to_string(i) + ": contrast " + std::to_string(ratio));
    }
    return faults;
}

}  // namespace

// Sharma, Wu and Dalal's test pairs: the measure itself must be right.
TEST(Palette, DeltaE2000GivesThePublishedDifferences) {
    // The pairs reach different branches: strong blues near hue 270 use the rotation term, one
    // pair has a pure grey, and (50, 2.49, -0.001) with (50, -2.49, 0.0009) has hues almost
    // exactly opposite, at the edge of the tests for 180 degrees.
    struct {
        Lab one, two;
        double expected;
    } const pairs[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.49, -0.001}, {50, -2.49, 0.0009}, 7.1792},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    };
    for (const auto& pair : pairs) {
        EXPECT_NEAR(deltaE2000(pair.one, pair.two), pair.expected, 0.0001);
        // The signed differences change sign when the colours are swapped, but the result must
        // not.
        EXPECT_NEAR(deltaE2000(pair.two, pair.one), pair.expected, 0.0001) << "the same both ways";
    }
    EXPECT_NEAR(labOf(linearOf(xtermColour(231))).l, 100, 0.01) << "white";
    // Black on white is the largest ratio there is, 1.05 / 0.05 = 21.
    EXPECT_NEAR(contrastRatio(linearOf(xtermColour(16)), linearOf(xtermColour(231))), 21, 0.01);
}

TEST(Palette, EveryScaleIsReadUnderEachSimulation) {
    for (const ColourScale& scale : COLOUR_SCALES) {
        // Compared with an empty list rather than tested for emptiness, so that a failure prints
        // the faults themselves.
        EXPECT_EQ(faultsOf(scale), std::vector<std::string>()) << scale.colours << " colours";
        EXPECT_GE(scale.count, 3);
        EXPECT_EQ(scale.bands[scale.count - 1].belowMillis, SLOWEST_BOUND) << "the last band takes every time";
        // The bounds must rise strictly, or a band would have no times of its own.
        for (int i = 0; i + 1 < scale.count; i++) EXPECT_LT(scale.bands[i].belowMillis, scale.bands[i + 1].belowMillis);
    }
    for (const ShareScale& scale : VAIN_SCALES) {
        EXPECT_EQ(faultsOf(scale), std::vector<std::string>()) << scale.colours << " colours, keys typed in vain";
        EXPECT_GE(scale.count, 3);
    }
    // The green-to-red scale this one replaced merges under protanopia, and
    // the check says so.
    const ColourScale greenToRed = {
        256,
        5,
        {{500, 40, 0, ""}, {750, 112, 0, ""}, {1000, 184, 0, ""}, {1500, 208, 0, ""}, {SLOWEST_BOUND, 160, 0, ""}}};
    std::string faults;
    for (const std::string& fault : faultsOf(greenToRed)) faults += fault + "\n";
    // The figures are matched as the beginnings of longer numbers, so they are cut off and not
    // rounded: "dE2000 1.1" finds any difference from 1.1 up to 1.2.
    for (const char* expected :
         {"protanopia, bands 0 and 1: dE2000 1.1", "protanopia, bands 1 and 2: dE2000 1.9",
          "deuteranopia, bands 0 and 1: dE2000 3.3", "normal, bands 0 and 1: lightness", "band 4: contrast 3.8"}) {
        EXPECT_NE(faults.find(expected), std::string::npos) << expected << " in\n" << faults;
    }
}

// With 8 colours the terminal's own colours count; on the Linux console's
// the 8-colour scales keep their order and their steps too (the contrast
// there is not the table's: its white is a grey). Grey, yellow and red,
// which would have given keys typed in vain a hue of their own, do not.
TEST(Palette, TheEightColourScalesHoldOnTheLinuxConsole) {
    // Recognises contrast faults by the word in their text, so a change to the wording in faultsOf
    // must be made here too.
    auto colourFaults = [](const std::vector<std::string>& faults) {
        std::vector<std::string> kept;
        for (const std::string& fault : faults) {
            if (fault.find("contrast") == std::string::npos) kept.push_back(fault);
        }
        return kept;
    };
    for (const ColourScale& scale : COLOUR_SCALES) {
        if (scale.colours == 8) {
            EXPECT_EQ(colourFaults(faultsOf(scale, vgaColour)), std::vector<std::string>());
        }
    }
    for (const ShareScale& scale : VAIN_SCALES) {
        if (scale.colours == 8) {
            EXPECT_EQ(colourFaults(faultsOf(scale, vgaColour)), std::vector<std::string>());
        }
    }
    // On the VGA palette colour 3 is (170, 85, 0), a brown much nearer to the red (170, 0, 0) than
    // xterm's yellow is, so the two merge under deuteranopia.
    const ShareScale greyYellowRed = {8, 3, {{7, 0}, {3, 0}, {1, 7}}};
    EXPECT_EQ(faultsOf(greyYellowRed), std::vector<std::string>()) << "on xterm's colours it holds";
    std::vector<std::string> faults = colourFaults(faultsOf(greyYellowRed, vgaColour));
    // Asserted and not only expected, because the lines below read the first fault and cut its
    // text at a fixed length.
    ASSERT_EQ(faults.size(), 1u);
    const std::string where = "deuteranopia, bands 1 and 2: dE2000 ";
    ASSERT_EQ(faults[0].substr(0, where.size()), where);
    EXPECT_NEAR(std::stod(faults[0].substr(where.size())), 8.4, 0.05) << "as the table's comment says";
}

// The figures in the table's comment, to one decimal.
TEST(Palette, TheQuotedFiguresAreTheMeasuredOnes) {
    // Each row has one difference fewer than it has lightnesses: entry i lies between bands i and
    // i + 1.
    struct {
        int colours;
        Vision vision;
        std::vector<double> lightness, differences;
    } const quoted[] = {
        {256, NORMAL, {97.1, 81.5, 63.7, 42.9, 21.1}, {21.0, 21.3, 47.7, 31.7}},
        {256, PROTANOPIA, {94.2, 82.2, 66.6, 47.5, 18.4}, {15.6, 15.5, 45.6, 25.1}},
        {256, DEUTERANOPIA, {95.8, 81.1, 61.6, 42.1, 23.0}, {17.7, 20.6, 40.3, 18.8}},
        {256, TRITANOPIA, {94.8, 81.1, 64.8, 48.1, 21.7}, {20.8, 18.6, 20.9, 55.3}},
        {8, NORMAL, {90.9, 80.0, 29.8}, {29.7, 96.8}},
        {8, PROTANOPIA, {90.9, 79.0, 42.1}, {29.7, 79.6}},
        {8, DEUTERANOPIA, {90.9, 80.6, 35.7}, {28.9, 85.1}},
        {8, TRITANOPIA, {90.9, 79.4, 39.4}, {14.5, 47.1}},
    };
    const struct {
        int colours;
        std::vector<double> contrast;
    } quotedContrast[] = {{256, {19.6, 12.9, 7.5, 5.8, 12.7}}, {8, {16.7, 12.3, 7.5}}};
    for (const auto& row : quoted) {
        SCOPED_TRACE(std::to_string(row.colours) + " colours, " + VISION_NAMES[row.vision]);
        const ColourScale* scale = nullptr;
        for (const ColourScale& each : COLOUR_SCALES) scale = each.colours == row.colours ? &each : scale;
        ASSERT_NE(scale, nullptr);
        // Stops here on a length that does not fit, since the quoted figures are indexed by band
        // below.
        ASSERT_EQ(static_cast<int>(row.lightness.size()), scale->count);
        for (int i = 0; i < scale->count; i++) {
            // A figure rounded to one decimal may be off by 0.05; the extra 0.001 leaves room for
            // a value right at the edge.
            EXPECT_NEAR(bandLab(scale->bands[i], row.vision).l, row.lightness[i], 0.051) << "band " << i;
            if (i + 1 < scale->count) {
                double difference =
                    deltaE2000(bandLab(scale->bands[i], row.vision), bandLab(scale->bands[i + 1], row.vision));
                EXPECT_NEAR(difference, row.differences[i], 0.051) << "bands " << i << " and " << i + 1;
            }
        }
    }
    for (const auto& row : quotedContrast) {
        for (const ColourScale& scale : COLOUR_SCALES) {
            if (scale.colours != row.colours) continue;
            for (int i = 0; i < scale.count; i++) {
                double ratio = contrastRatio(linearOf(xtermColour(scale.bands[i].background)),
                                             linearOf(xtermColour(scale.bands[i].text)));
                EXPECT_NEAR(ratio, row.contrast[i], 0.051) << row.colours << " colours, band " << i;
            }
        }
    }

    // The scale of keys typed in vain with 256 colours (with 8 it is the one
    // of times, checked above).
    const ShareScale* vain = nullptr;
    for (const ShareScale& each : VAIN_SCALES) vain = each.colours == 256 ? &each : vain;
    ASSERT_NE(vain, nullptr);
    const struct {
        Vision vision;
        std::vector<double> lightness, differences;
    } quotedVain[] = {
        {NORMAL, {89.3, 69.1, 27.2}, {23.5, 41.6}},
        {PROTANOPIA, {87.8, 63.0, 19.1}, {24.9, 39.3}},
        {DEUTERANOPIA, {90.3, 72.6, 31.2}, {21.6, 41.0}},
        {TRITANOPIA, {88.4, 65.3, 30.6}, {23.0, 36.3}},
    };
    for (const auto& row : quotedVain) {
        SCOPED_TRACE(std::string("keys typed in vain, ") + VISION_NAMES[row.vision]);
        // Each quoted row has three figures, so past this check the scale has three bands, and the
        // three contrasts further down can be indexed by band.
        ASSERT_EQ(static_cast<int>(row.lightness.size()), vain->count);
        for (int i = 0; i < vain->count; i++) {
            EXPECT_NEAR(bandLab(vain->bands[i], row.vision).l, row.lightness[i], 0.051) << "band " << i;
            if (i + 1 < vain->count) {
                double difference =
                    deltaE2000(bandLab(vain->bands[i], row.vision), bandLab(vain->bands[i + 1], row.vision));
                EXPECT_NEAR(difference, row.differences[i], 0.051) << "bands " << i << " and " << i + 1;
            }
        }
    }
    const double vainContrast[] = {16.0, 8.9, 10.3};
    for (int i = 0; i < vain->count; i++) {
        double ratio =
            contrastRatio(linearOf(xtermColour(vain->bands[i].background)), linearOf(xtermColour(vain->bands[i].text)));
        EXPECT_NEAR(ratio, vainContrast[i], 0.051) << "keys typed in vain, band " << i;
    }
}
