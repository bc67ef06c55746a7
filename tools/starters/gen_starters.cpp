// Draws the two starter pets that ship with the program, as pet folders:
//   gen_starters <output folder>
// writes <output>/mochi/{pet.json,spritesheet.png} and the same for pebble.
//
// Each sheet is 8 columns x 11 rows of 192 x 208 cells. The figures are drawn
// on a coarse grid of 4 x 4 pixel blocks (48 x 52 blocks a cell), filled
// shapes first, then a dark outline around everything that is filled, so the
// pets read on light and dark desktops alike. The output is a pure function
// of this file: no clock, no randomness.
#include <png.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kCols = 8, kRows = 11;
constexpr int kCellW = 192, kCellH = 208;
constexpr int kBlock = 4;
// Both cell sizes must stay multiples of kBlock, otherwise the division drops a remainder and
// pixels at the right and bottom of each cell are never painted.
constexpr int kGridW = kCellW / kBlock, kGridH = kCellH / kBlock;  // 48 x 52
constexpr double kPi = 3.14159265358979323846;

// The default is fully transparent, and write_pet relies on alpha 0 to mean "nothing to paint".
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// kSpecies fills these by position, so reordering the fields silently swaps colours.
struct Palette {
    Rgba outline, body, shade, belly, accent, eye, nose, blush;
};

// One cell's drawing surface on the block grid. Index 0 = empty.
class Grid {
public:
    Grid() { cells_.fill(0); }

    // Ink outside the grid is dropped, so shapes may run past a cell's edge without touching its
    // neighbour. Storage is row by row: block (24, 10) is at 10 * 48 + 24 = 504.
    void set(int x, int y, std::uint8_t ink) {
        if (x >= 0 && y >= 0 && x < kGridW && y < kGridH) cells_[y * kGridW + x] = ink;
    }
    std::uint8_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= kGridW || y >= kGridH) return 0;
        return cells_[y * kGridW + x];
    }

    // A block is filled when its centre, hence the + 0.5, lies inside the ellipse. New ink
    // replaces old, so the order of drawing calls decides what is in front. Both radii must be
    // above zero because they are divisors.
    void ellipse(double cx, double cy, double rx, double ry, std::uint8_t ink) {
        for (int y = 0; y < kGridH; ++y)
            for (int x = 0; x < kGridW; ++x) {
                double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                if (dx * dx + dy * dy <= 1.0) set(x, y, ink);
            }
    }
    void rect(int x0, int y0, int w, int h, std::uint8_t ink) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) set(x, y, ink);
    }
    // Filled triangle by barycentric test.
    void triangle(double ax, double ay, double bx, double by, double cx, double cy, std::uint8_t ink) {
        for (int y = 0; y < kGridH; ++y)
            for (int x = 0; x < kGridW; ++x) {
                double px = x + 0.5, py = y + 0.5;
                // Each value's sign tells on which side of one edge the block's centre lies.
                double d1 = (px - bx) * (ay - by) - (ax - bx) * (py - by);
                double d2 = (px - cx) * (by - cy) - (bx - cx) * (py - cy);
                double d3 = (px - ax) * (cy - ay) - (cx - ax) * (py - ay);
                // Mixed signs mean outside. Corners may therefore be given clockwise or
                // anticlockwise, and a centre exactly on an edge counts as inside.
                bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
                if (!(neg && pos)) set(x, y, ink);
            }
    }
    // Thick line of round dots.
    void line(double x0, double y0, double x1, double y1, double radius, std::uint8_t ink) {
        int steps = static_cast<int>(std::ceil(std::hypot(x1 - x0, y1 - y0) * 2)) + 1;
        for (int i = 0; i <= steps; ++i) {
            double t = static_cast<double>(i) / steps;
            ellipse(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, radius, radius, ink);
        }
    }
    // Marks every empty block that touches a filled one (4-neighbourhood) as outline.
    void outline(std::uint8_t ink) {
        // Neighbours are read from this snapshot. Testing the live cells would count fresh outline
        // as filled and let it spread right and down across the grid.
        auto copy = cells_;
        for (int y = 0; y < kGridH; ++y)
            for (int x = 0; x < kGridW; ++x) {
                // Filled blocks keep their ink, so the outline lies outside the shape and makes it
                // one block larger on each side.
                if (copy[y * kGridW + x]) continue;
                auto filled = [&](int xx, int yy) {
                    return xx >= 0 && yy >= 0 && xx < kGridW && yy < kGridH && copy[yy * kGridW + xx] != 0;
                };
                if (filled(x - 1, y) || filled(x + 1, y) || filled(x, y - 1) || filled(x, y + 1)) set(x, y, ink);
            }
    }
    // Swaps column x with 47 - x, so 0 trades with 47 and 23 with 24. Going past the half would
    // swap everything back.
    void mirror() {
        for (int y = 0; y < kGridH; ++y)
            for (int x = 0; x < kGridW / 2; ++x) std::swap(cells_[y * kGridW + x], cells_[y * kGridW + kGridW - 1 - x]);
    }

private:
    std::array<std::uint8_t, kGridW * kGridH> cells_;
};

// Empty must stay 0: the Grid constructor, out-of-range reads and the outline test all treat 0 as
// unfilled. White is the one drawn ink without a palette entry.
enum Ink : std::uint8_t { Empty, Outline, Body, Shade, Belly, Accent, Eye, Nose, Blush, White };

// The ground line (the row the feet stand on) of every figure.
constexpr double kGround = 49;

// The strings go into pet.json without escaping, so they must not contain quotes, backslashes or
// control characters.
struct Species {
    const char* folder;
    const char* id;
    const char* name;
    const char* description;
    const char* kind;
    Palette palette;
    bool long_ears;  // the bunny's ears, else pointed cat ears
    bool long_tail;  // the cat's tail, else a round puff
};

// --- front view ---------------------------------------------------------

struct FrontPose {
    // Distances are in blocks and y grows downwards. A default pose is a figure standing still
    // with open eyes, so draw_cell sets only what differs.
    double dy = 0;          // whole figure up (negative) or down
    double squash = 0;      // > 0 wider and lower body, < 0 taller
    double head_dx = 0;     // head shift sideways
    double head_tilt = 0;   // ear tilt
    double eye_dx = 0, eye_dy = 0;
    bool eyes_closed = false;
    bool happy_eyes = false;
    double paw_left = 0;    // 0 down, 1 fully raised
    double paw_right = 0;
    double foot_tap = 0;    // right foot lifted by this many blocks
    bool mouth_open = false;
    bool held_paper = false;
    int think_dots = 0;
};

// (hx, hy) is the centre of the head. Callers draw the ears before the head, which then covers
// their lower ends. Tilt shifts the tips more than the bases, so the ears lean instead of sliding.
void draw_ears(Grid& g, const Species& s, double hx, double hy, double tilt) {
    if (s.long_ears) {
        for (int side : {-1, 1}) {
            double bx = hx + side * 4.0, by = hy - 6;
            double tx = bx + side * 2.0 + tilt, ty = by - 13;
            g.line(bx, by, tx, ty, 2.3, Body);
            g.line(bx, by - 1, tx, ty + 1.5, 0.9, Accent);
        }
    } else {
        for (int side : {-1, 1}) {
            double bx = hx + side * 6.5;
            g.triangle(bx - 4 + tilt, hy - 4, bx + 4 + tilt, hy - 4, bx + side * 1.5 + tilt * 1.6, hy - 13, Body);
            g.triangle(bx - 2 + tilt, hy - 5, bx + 2 + tilt, hy - 5, bx + side * 1.0 + tilt * 1.5, hy - 10, Accent);
        }
    }
}

void draw_front(Grid& g, const Species& s, const FrontPose& p) {
    // Everything hangs from this line. With dy and squash at 0 the body's centre is 49 - 8.5 - 1.5
    // = 39 and the head's is 39 - 8.5 - 5 = 25.5.
    double ground = kGround + p.dy;
    double body_rx = 9.5 + p.squash * 1.5, body_ry = 8.5 - p.squash * 1.2;
    // Deriving the centre from the radius keeps the body's lower edge 1.5 blocks above the ground
    // line however much it is squashed.
    double body_cy = ground - body_ry - 1.5;
    double head_cx = 24 + p.head_dx, head_cy = body_cy - body_ry - 5 + p.squash * 0.6;

    // Tail behind the body.
    if (s.long_tail) {
        g.line(31, body_cy + 3, 37, body_cy - 4, 1.6, Body);
        g.line(37, body_cy - 4, 38, body_cy - 9, 1.6, Shade);
    } else {
        g.ellipse(33.5, body_cy + 3, 3, 3, White);
    }
    // Feet.
    g.ellipse(19.5, ground - 1.2, 3.2, 1.8, Shade);
    g.ellipse(28.5, ground - 1.2 - p.foot_tap, 3.2, 1.8, Shade);
    // Body and belly.
    g.ellipse(24, body_cy, body_rx, body_ry, Body);
    g.ellipse(24, body_cy + 1.5, body_rx * 0.55, body_ry * 0.65, Belly);
    // Arms (paws): raised ones swing up beside the head.
    for (int side : {-1, 1}) {
        double raise = side < 0 ? p.paw_left : p.paw_right;
        double sx = 24 + side * (body_rx - 2.0), sy = body_cy - 2;
        // A raise of 0 puts the paw 5 blocks below the shoulder, and 1 puts it 8 above and further
        // out.
        double ex = sx + side * (1.5 + 4.5 * raise), ey = sy + 5 - 13 * raise;
        g.line(sx, sy, ex, ey, 1.9, Shade);
    }
    // Comes after the arms so that the page covers them, and before the head so that the head
    // covers the page. With the body at 39 the page fills rows 36 to 43 and its lines are rows 38,
    // 40 and 42.
    if (p.held_paper) {
        g.rect(19, static_cast<int>(body_cy - 3), 10, 8, White);
        for (int i = 0; i < 3; ++i) g.rect(21, static_cast<int>(body_cy - 1 + i * 2), 6, 1, Outline);
    }
    // Head.
    draw_ears(g, s, head_cx, head_cy, p.head_tilt);
    g.ellipse(head_cx, head_cy, 10.5, 8.5, Body);
    g.ellipse(head_cx - 6, head_cy + 3, 1.8, 1.1, Blush);
    g.ellipse(head_cx + 6, head_cy + 3, 1.8, 1.1, Blush);
    // Eyes.
    for (int side : {-1, 1}) {
        // Rounds to a whole block so the eyes keep their shape while the head drifts by fractions.
        // A head at 24 gives columns 20 and 28.
        int ex = static_cast<int>(std::lround(head_cx + side * 4 + p.eye_dx - 0.5));
        int ey = static_cast<int>(std::lround(head_cy - 1 + p.eye_dy));
        // Closed eyes win if a pose also asks for happy ones.
        if (p.eyes_closed) {
            g.rect(ex - 1, ey + 1, 3, 1, Eye);
        } else if (p.happy_eyes) {
            // Three blocks form a small arch, with the middle one a row higher.
            g.set(ex - 1, ey + 1, Eye);
            g.set(ex, ey, Eye);
            g.set(ex + 1, ey + 1, Eye);
        } else {
            g.rect(ex, ey - 1, 2, 3, Eye);
            // A white top-left block is the glint, so it must follow the dark rectangle.
            g.set(ex, ey - 1, White);
        }
    }
    // Nose and mouth.
    g.set(static_cast<int>(head_cx), static_cast<int>(head_cy + 2), Nose);
    // The second block widens the nose to the left: columns 23 and 24 for a head at 24.
    g.set(static_cast<int>(head_cx) - 1, static_cast<int>(head_cy + 2), Nose);
    if (p.mouth_open) g.rect(static_cast<int>(head_cx) - 1, static_cast<int>(head_cy + 4), 2, 2, Outline);
    // Thought dots above the head.
    for (int i = 0; i < p.think_dots; ++i) g.ellipse(33 + i * 3.5, head_cy - 12 - i * 2.5, 1.2, 1.2, White);
}

// --- side view, facing right ----------------------------------------------

void draw_run_right(Grid& g, const Species& s, int frame) {
    // Eight frames make one full turn, so frame 7 leads back into frame 0 without a jump.
    double phase = frame / 8.0 * 2 * kPi;
    // Negative is up. The absolute value gives two bounces a loop, highest at frames 2 and 6 and
    // lowest at 0 and 4.
    double bob = -std::fabs(std::sin(phase)) * 2.0;
    double ground = kGround;
    double body_cy = ground - 9 + bob;
    // Tail, stretched out behind.
    if (s.long_tail) {
        double wag = std::sin(phase) * 2;
        g.line(13, body_cy, 7, body_cy - 2 + wag, 1.6, Body);
        g.line(7, body_cy - 2 + wag, 4, body_cy - 5 + wag, 1.6, Shade);
    } else {
        g.ellipse(12.5, body_cy - 1, 3, 3, White);
    }
    // Legs: far pair darker, near pair lighter, swinging in opposition.
    for (int pair = 0; pair < 2; ++pair) {
        std::uint8_t ink = pair == 0 ? Shade : Body;
        // The near pair runs half a turn behind the far one, so their feet move in opposite
        // directions.
        double swing = std::sin(phase + pair * kPi) * 3.5;
        for (double hip : {16.0, 28.0}) {
            double hx = hip + (pair == 0 ? 1.5 : 0), hy = body_cy + 4;
            // Within a pair the rear and front legs also swing apart. For the far pair at frame 2
            // the rear foot is at 17.5 - 3.5 = 14 and the front one at 29.5 + 3.5 = 33.
            double s2 = hip < 20 ? -swing : swing;
            // max() leaves a foot on the ground for half of the turn and lifts it in the other
            // half. At frame 4 the far feet are 2 blocks up, at 45.5, while the near ones stand at
            // 47.5.
            double fx = hx + s2, fy = ground - 1.5 - std::max(0.0, -std::cos(phase + pair * kPi) * 2.0);
            g.line(hx, hy, fx, fy, 1.6, ink);
        }
    }
    // Body: a long oval.
    g.ellipse(22, body_cy, 10.5, 6.5, Body);
    g.ellipse(23, body_cy + 2.5, 6.5, 3, Belly);
    // Head ahead and up: the figure leans into the run.
    double hx = 33 + bob * 0.3, hy = body_cy - 8;
    // The ears have fixed columns and follow only the head's height. That works because the head
    // moves sideways by at most 0.6 of a block; a larger shift would need to move them too.
    if (s.long_ears) {
        g.line(31, hy - 5, 26, hy - 15, 2.1, Body);
        g.line(31, hy - 6, 27, hy - 13, 0.8, Accent);
        g.line(34, hy - 5, 31, hy - 16, 2.1, Body);
    } else {
        g.triangle(28, hy - 3, 34, hy - 4, 30, hy - 12, Body);
        g.triangle(29.5, hy - 4, 33, hy - 4.5, 30.5, hy - 9.5, Accent);
        g.triangle(33, hy - 4, 38, hy - 3, 36, hy - 11, Body);
    }
    g.ellipse(hx, hy, 8, 7, Body);
    g.ellipse(hx + 6, hy + 2, 2.5, 2, Belly);  // muzzle
    g.set(static_cast<int>(hx + 8), static_cast<int>(hy + 1), Nose);
    g.rect(static_cast<int>(hx + 3), static_cast<int>(hy - 2), 2, 3, Eye);
    g.set(static_cast<int>(hx + 3), static_cast<int>(hy - 2), White);
    g.ellipse(hx + 2, hy + 3, 1.6, 1, Blush);
}

// --- lying down ---------------------------------------------------------------

void draw_rest(Grid& g, const Species& s, int frame) {
    double breath = std::sin(frame / 8.0 * 2 * kPi) * 0.6;
    double ground = kGround;
    if (s.long_tail) {
        g.line(35, ground - 2, 40, ground - 3, 1.6, Body);
        g.line(40, ground - 3, 41, ground - 6, 1.6, Shade);
    } else {
        g.ellipse(36, ground - 4, 3, 3, White);
    }
    // The centre rises by half the breath while the radius grows by all of it, so the back moves
    // more than the underside. At frame 2 the top goes from 38 to 37.1 and the bottom from 49 to
    // 49.3.
    g.ellipse(26, ground - 5.5 - breath * 0.5, 12.5, 5.5 + breath, Body);
    g.ellipse(16, ground - 1.5, 3.5, 1.6, Shade);  // front paws
    double hx = 15, hy = ground - 9 - breath * 0.4;
    // The fixed tilt makes the ears lean to the right, over the back.
    draw_ears(g, s, hx, hy + 1, 1.5);
    g.ellipse(hx, hy, 9.5, 7.5, Body);
    g.ellipse(hx - 5.5, hy + 3, 1.6, 1, Blush);
    g.ellipse(hx + 5.5, hy + 3, 1.6, 1, Blush);
    // The eyes are flat three-block lines, columns 10 to 12 and 17 to 19, in every frame, since
    // this pose never opens them.
    g.rect(static_cast<int>(hx) - 5, static_cast<int>(hy), 3, 1, Eye);
    g.rect(static_cast<int>(hx) + 2, static_cast<int>(hy), 3, 1, Eye);
    g.set(static_cast<int>(hx), static_cast<int>(hy + 2), Nose);
    // Appears at frame 4, then moves 0.8 right and one block up each frame until the loop
    // restarts.
    if (frame >= 4) g.ellipse(29 + (frame - 4) * 0.8, hy - 8 - (frame - 4), 1.2, 1.2, White);  // a drifting "z"
}

// --- the eleven rows -------------------------------------------------------------

Grid draw_cell(const Species& s, int row, int frame) {
    Grid g;
    // One turn over the eight columns, so every pose driven by sin(t) loops smoothly.
    double t = frame / 8.0 * 2 * kPi;
    FrontPose p;
    switch (row) {
        case 0:  // idle: breathing, a blink
            // Stays within 0.35 either way, a gentle swell around the standing shape.
            p.squash = std::sin(t) * 0.35;
            p.eyes_closed = frame == 5;
            draw_front(g, s, p);
            break;
        case 1:  // run right
            draw_run_right(g, s, frame);
            break;
        case 2:  // run left: the same run, mirrored
            draw_run_right(g, s, frame);
            // Flips the whole cell, so changes to the right-hand run carry over to this row,
            // including the glint, which ends up on the other side of the eye.
            g.mirror();
            break;
        case 3:  // wave
            // Doubling t gives two waves a loop, with the paw between 0.5 and 1.
            p.paw_right = 0.75 + 0.25 * std::sin(t * 2);
            p.head_dx = 0.6 * std::sin(t);
            p.happy_eyes = true;
            p.mouth_open = frame % 4 < 2;
            draw_front(g, s, p);
            break;
        case 4: {  // jump: crouch, leap, land
            // Both tables are indexed by frame, so they need one entry for each of the kCols
            // columns. Negative heights are up, which puts the top of the leap at frame 4, 5
            // blocks high.
            static constexpr double heights[8] = {0, 0, -2, -4, -5, -4, -1, 0};
            static constexpr double squash[8] = {0.8, 1.0, -0.6, -0.4, -0.2, -0.3, 0.2, 0.6};
            p.dy = heights[frame];
            p.squash = squash[frame];
            // The paws go up only while the figure is off the ground in frames 2 to 5; at frame 6
            // they are down again for the landing.
            p.paw_left = p.paw_right = frame >= 2 && frame <= 5 ? 0.8 : 0;
            p.happy_eyes = frame >= 3 && frame <= 4;
            draw_front(g, s, p);
            break;
        }
        case 5:  // rest
            draw_rest(g, s, frame);
            break;
        case 6:  // waiting: tapping a foot, glancing aside
            p.foot_tap = frame % 2 ? 1.5 : 0;
            p.eye_dx = frame < 4 ? -1 : 1;
            p.squash = 0.1;
            draw_front(g, s, p);
            break;
        case 7:  // think: paw to chin, dots appear
            p.paw_left = 0.45;
            p.eye_dy = -1;
            p.eye_dx = 1;
            p.head_tilt = 1.0;
            // Integer division gives one dot for frames 0 to 2, two for 3 to 5 and three for 6 and
            // 7.
            p.think_dots = 1 + frame / 3;
            draw_front(g, s, p);
            break;
        case 8:  // review: reading a page
            p.held_paper = true;
            p.eye_dy = 1;
            // The eyes step through -1.5, -0.5, 0.5 and 1.5, scanning the page twice a loop.
            p.eye_dx = (frame % 4) - 1.5;
            p.head_dx = 0.5 * std::sin(t);
            draw_front(g, s, p);
            break;
        case 9:  // look one way
            p.eye_dx = -1.5 - 0.3 * (frame % 2);
            p.head_dx = -1.2;
            p.head_tilt = -0.8;
            p.squash = std::sin(t) * 0.25;
            draw_front(g, s, p);
            break;
        // Row 10 lands here, as would any row added to kRows without a case of its own.
        default:  // look the other way
            p.eye_dx = 1.5 + 0.3 * (frame % 2);
            p.head_dx = 1.2;
            p.head_tilt = 0.8;
            p.squash = std::sin(t) * 0.25;
            draw_front(g, s, p);
            break;
    }
    // Must come last: it traces whatever is filled, so ink added afterwards would have no outline.
    g.outline(Outline);
    return g;
}

Rgba ink_colour(const Palette& pal, std::uint8_t ink) {
    switch (ink) {
        case Outline: return pal.outline;
        case Body: return pal.body;
        case Shade: return pal.shade;
        case Belly: return pal.belly;
        case Accent: return pal.accent;
        case Eye: return pal.eye;
        case Nose: return pal.nose;
        case Blush: return pal.blush;
        case White: return {250, 248, 242, 255};
        // Empty maps to alpha 0, which leaves the pixel transparent in the sheet.
        default: return {};
    }
}

// Expects w * h * 4 bytes, rows from top to bottom without padding. Returns false if the file
// can't be opened, written or closed.
bool write_png(const std::filesystem::path& path, int w, int h, const std::vector<std::uint8_t>& rgba) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where the second return is non-zero.
    // The cleanup here then covers a failure in any of the calls below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, rgba.data() + static_cast<std::size_t>(y) * w * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only on closing, so a full disk can show up here first.
    return std::fclose(f) == 0;
}

bool write_pet(const std::filesystem::path& out, const Species& s) {
    const int w = kCols * kCellW, h = kRows * kCellH;
    // 1536 x 2288 pixels at 4 bytes each, 14,057,472 in all. Zeros make the sheet transparent
    // wherever no block is painted.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 0);
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kCols; ++col) {
            // The column is the animation frame, and the row picks the pose.
            Grid g = draw_cell(s, row, col);
            for (int gy = 0; gy < kGridH; ++gy)
                for (int gx = 0; gx < kGridW; ++gx) {
                    Rgba c = ink_colour(s.palette, g.at(gx, gy));
                    if (!c.a) continue;
                    for (int py = 0; py < kBlock; ++py)
                        for (int px = 0; px < kBlock; ++px) {
                            // Cell origin, then block, then pixel within the block. For row 1,
                            // column 2, block (10, 5) and pixel (3, 0), x is 384 + 40 + 3 = 427
                            // and y is 208 + 20 = 228.
                            std::size_t x = static_cast<std::size_t>(col) * kCellW + gx * kBlock + px;
                            std::size_t y = static_cast<std::size_t>(row) * kCellH + gy * kBlock + py;
                            std::uint8_t* d = &rgba[(y * w + x) * 4];
                            d[0] = c.r, d[1] = c.g, d[2] = c.b, d[3] = c.a;
                        }
                }
        }
    std::filesystem::path dir = out / s.folder;
    std::error_code ec;
    // An existing folder is no error, so the tool can be run again over its own output.
    std::filesystem::create_directories(dir, ec);
    if (ec) return false;
    if (!write_png(dir / "spritesheet.png", w, h, rgba)) return false;
    // Written after the sheet, so a failed image leaves no new manifest pointing at it.
    std::ofstream manifest(dir / "pet.json", std::ios::binary | std::ios::trunc);
    manifest << "{\n"
             << "  \"id\": \"" << s.id << "\",\n"
             << "  \"displayName\": \"" << s.name << "\",\n"
             << "  \"description\": \"" << s.description << "\",\n"
             << "  \"spritesheetPath\": \"spritesheet.png\",\n"
             << "  \"spriteVersionNumber\": 2,\n"
             << "  \"kind\": \"" << s.kind << "\"\n"
             << "}\n";
    // Flushing first brings a late write error into the stream's state. A file that failed to open
    // also ends as false here.
    return static_cast<bool>(manifest.flush());
}

// The last two flags are long_ears and long_tail, in that order; the palettes follow Palette's
// field order.
const Species kSpecies[] = {
    {"mochi", "mochi", "Mochi", "A round little cat who naps in warm spots and waves at everyone.", "cat",
     Palette{{46, 34, 38, 255},
             {244, 178, 102, 255},
             {214, 136, 72, 255},
             {255, 236, 204, 255},
             {246, 150, 160, 255},
             {40, 28, 32, 255},
             {226, 96, 118, 255},
             {250, 160, 150, 255}},
     false, true},
    {"pebble", "pebble", "Pebble", "A quiet grey bunny who hops along the edge of the screen.", "bunny",
     Palette{{38, 40, 54, 255},
             {176, 184, 204, 255},
             {134, 142, 166, 255},
             {238, 240, 248, 255},
             {240, 170, 186, 255},
             {30, 30, 44, 255},
             {214, 104, 130, 255},
             {244, 176, 188, 255}},
     true, false},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_starters <output folder>\n");
        return 2;
    }
    // Stops at the first failure; a pet already written stays on disk. Exit code 1 means a write
    // failed and 2 means wrong arguments.
    for (const Species& s : kSpecies) {
        if (!write_pet(argv[1], s)) {
            std::fprintf(stderr, "gen_starters: could not write %s\n", s.folder);
            return 1;
        }
    }
    return 0;
}
