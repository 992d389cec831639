// photos_hall.cpp - snapshots inside the hall: the long table (203), the snack-covered table
// (206), the big screen (209) and the crowd standing about (210).
#include <cmath>
#include <vector>

#include "tools/pictures/figures.h"
#include "tools/pictures/hall.h"
#include "tools/pictures/photo_finish.h"
#include "tools/pictures/pictures.h"
#include "tools/pictures/props.h"
#include "tools/pictures/scene_kit.h"

namespace quillox::pictures {

namespace {

// Paints snapshots of a hall full of computer tables onto a cairo image surface supplied by the
// caller. Each picture sets up a seeded Random, a Camera, a Hall and Lighting, paints the bare
// hall straight through cairo, then fills a Scene with tables, workplaces and people and renders
// it over that background. Developing the surface with a Film comes last, once the cairo context
// is gone. The pictures share addWorkplace, which draws its chances from the same Random as its
// caller, so adding, removing or reordering a draw changes what comes after it in that picture.
const ScreenKind screenKinds[] = {ScreenKind::Code, ScreenKind::Tracker, ScreenKind::Demo, ScreenKind::Desktop,
                                  ScreenKind::Chat, ScreenKind::Code, ScreenKind::Game, ScreenKind::Tracker};
// Sizes the surface array in ScreenSet and bounds the random pick in addWorkplace, so a new entry
// above needs no other edit. Code and Tracker are listed twice, which gives each of them two of
// the eight slots.
constexpr int screenKindCount = sizeof(screenKinds) / sizeof(screenKinds[0]);

// Holds one surface per entry of screenKinds, in the same order. addWorkplace relies on this when
// it uses one index for both the picture on the monitor and the colour of its glow.
struct ScreenSet {
    cairo_surface_t* surfaces[screenKindCount] = {};
    explicit ScreenSet(std::uint64_t seed) {
        // The index is added to the seed so that repeated kinds get different seeds: with seed 203
        // the two Code screens use 203 and 208.
        for (int i = 0; i < screenKindCount; ++i) surfaces[i] = makeScreen(screenKinds[i], seed + static_cast<std::uint64_t>(i));
    }
    ~ScreenSet() {
        for (cairo_surface_t* s : surfaces) cairo_surface_destroy(s);
    }
    // The destructor releases the surfaces, so a copy holding the same pointers would release them
    // a second time.
    ScreenSet(const ScreenSet&) = delete;
    ScreenSet& operator=(const ScreenSet&) = delete;
};

// A single draw is compared with rising limits, giving about 55% beige, 25% dark and 20% grey
// casings. A pick of 0.7, for example, misses the first limit and lands on dark.
Colour randomCasing(Random& random) {
    const double pick = random.uniform();
    if (pick < 0.55) return rgb(200, 195, 178);  // the beige of every office
    if (pick < 0.8) return rgb(40, 40, 44);
    return rgb(170, 172, 176);
}

// One seat at a table: a person (or an empty chair), a monitor facing them, a keyboard,
// often a computer and something to drink.
struct Seat {
    Vec3 position;    // floor under the seat
    // Must have length 1, because addWorkplace multiplies it by distances in metres.
    Vec3 toDesk;      // horizontal unit vector from the seat to the desk
    bool occupied;
};

// Monitor and keyboard are set out along toDesk, tower and drink also sideways from it. The number
// of random draws depends on the branches taken, so changing one seat also alters the seats added
// after it.
void addWorkplace(Scene& scene, const Seat& seat, double tableHeight, const ScreenSet& screens, Random& random,
                  bool lcdAllowed = true) {
    // The monitor stands 0.95 m from the seat and the keyboard 0.55 m. For a seat 1.3 m left of a
    // table's centre line that means 0.35 m and 0.75 m left of it, both on a table whose edge is
    // at 0.8 m.
    const Vec3 desk = seat.position + seat.toDesk * 0.95;
    const int kind = random.below(screenKindCount);
    Placement monitor{{desk.x, tableHeight, desk.z}, seat.toDesk * -1.0};
    // When flat screens are not allowed the test stops early and no random number is used up.
    const bool crt = !lcdAllowed || random.uniform() < 0.7;
    if (crt) addCrtMonitor(scene, monitor, random.range(0.38, 0.44), randomCasing(random), screens.surfaces[kind]);
    else addFlatMonitor(scene, monitor, 0.4, rgb(40, 40, 44), screens.surfaces[kind]);
    const Vec3 keys = seat.position + seat.toDesk * 0.55;
    addKeyboard(scene, {{keys.x, tableHeight, keys.z}, seat.toDesk * -1.0}, random.uniform() < 0.6 ? rgb(200, 195, 180) : rgb(35, 35, 38));
    // Horizontal and at right angles to toDesk: {0, 0, 1} gives {1, 0, 0}. The tower takes
    // positive distances along it and the drink negative ones, so they end up on opposite sides of
    // the seat.
    const Vec3 side{seat.toDesk.z, 0, -seat.toDesk.x};
    if (random.uniform() < 0.55) {
        const Vec3 tower = desk + side * random.range(0.35, 0.5) + seat.toDesk * 0.05;
        addTowerCase(scene, {{tower.x, tableHeight, tower.z}, seat.toDesk * -1.0}, randomCasing(random));
    }
    if (random.uniform() < 0.6) {
        const Vec3 can = seat.position + seat.toDesk * 0.6 + side * random.range(-0.45, -0.3);
        const double pick = random.uniform();
        // The same pick chooses the drink and the can's colour: below 0.25 a red can, up to 0.5 a
        // blue one, up to 0.8 a bottle, otherwise a cup.
        if (pick < 0.5) addCan(scene, {can.x, tableHeight, can.z}, rgb(190, 190, 195), pick < 0.25 ? rgb(200, 30, 30) : rgb(30, 80, 190));
        else if (pick < 0.8) addBottle(scene, {can.x, tableHeight, can.z}, rgb(90, 55, 20), rgb(220, 200, 150));
        else addCup(scene, {can.x, tableHeight, can.z}, rgb(235, 235, 230));
    }
    // The screen lights the side of the person that faces it.
    const Facing facing = facingFor(scene.camera(), seat.position, seat.toDesk);
    const Colour glow = screenGlow(screenKinds[kind]);
    const double lightSide = facing == Facing::Right ? 1.0 : facing == Facing::Left ? -1.0 : 0.0;
    // A person seen from the front gets the screen's glow on the face; from the side or behind it
    // becomes a rim light instead, on the side given by lightSide.
    const Colour rim = facing == Facing::Front ? Colour{} : scale(glow, 0.45);
    const Colour faceLight = facing == Facing::Front ? scale(glow, 0.25) : Colour{};
    // An empty seat adds a figure call only when it is seen from behind. For other facings the
    // workplace ends with its equipment.
    if (seat.occupied) {
        addSeatedPerson(scene, seat.position, facing, randomLook(random), random, rgb(40, 45, 60), rim, lightSide, faceLight);
    } else if (facing == Facing::Back) {
        Look nobody;
        addSeatedPerson(scene, seat.position, Facing::Back, nobody, random, rgb(40, 45, 60), {}, lightSide);
    }
}

// Rows of tables along z with seats on both sides.
void addTableRow(Scene& scene, double xCentre, double z0, double z1, double tableHeight, const ScreenSet& screens,
                 Random& random, double occupancy) {
    addTable(scene, {xCentre - 0.8, 0, z0}, {xCentre + 0.8, tableHeight, z1}, rgb(228, 228, 222), rgb(90, 90, 95), true);
    // Stopping 0.3 m short of z1 keeps the right-hand seats, which are shifted by 0.3 m, within
    // the table's length.
    for (double z = z0 + 0.6; z < z1 - 0.3; z += 0.95) {
        addWorkplace(scene, {{xCentre - 1.3, 0, z}, {1, 0, 0}, random.uniform() < occupancy}, tableHeight, screens, random);
        addWorkplace(scene, {{xCentre + 1.3, 0, z + 0.3}, {-1, 0, 0}, random.uniform() < occupancy}, tableHeight, screens, random);
    }
}

} // namespace

// 203: people at computers along a long table, photographed with flash from the aisle.
void drawLongTablePhoto(cairo_surface_t* surface) {
    // The surface has to be an image surface, since cairo reports a size of 0 for other kinds.
    const double width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    cairo_t* cr = cairo_create(surface);
    // A fixed seed gives the same people and equipment on each run.
    Random random(203);
    // At x = -1.95 the camera stands in the aisle between the seats at -1.3 and those at -3.5.
    const Camera camera(width, height, 62, {-1.95, 1.62, -0.4}, 13, -9);

    Hall hall;
    hall.left = -7;
    hall.right = 11;
    hall.back = 34;
    hall.banners = {{"VELMORA 2004", rgb(20, 20, 24), rgb(240, 150, 40), -3.5, 3.5, 5.0, 6.2}};
    Lighting lighting;
    lighting.ambient = {0.16, 0.16, 0.2};
    lighting.flash = {1.35, 1.3, 1.25};
    lighting.flashRange = 3.2;
    lighting.haze = {0.09, 0.1, 0.14};
    lighting.hazeDistance = 30;
    // Needs the hall's dimensions set, and has to come before paintHall and the Scene, which both
    // take the lighting.
    addHallLamps(lighting, hall, {0.28, 0.26, 0.22});
    // Draws directly to the context, so it must precede scene.render() or the walls and floor
    // would cover the people.
    paintHall(cr, camera, lighting, hall);

    // Declared before the Scene, so it is destroyed after it.
    ScreenSet screens(203);
    Scene scene(cr, camera, lighting);
    const double tableHeight = 0.74;
    const Colour paper = rgb(228, 228, 222), legs = rgb(90, 90, 95);
    addTable(scene, {-0.8, 0, 0.6}, {0.8, tableHeight, 26}, paper, legs, true);
    addTable(scene, {3.0, 0, 0.6}, {4.6, tableHeight, 26}, paper, legs, true);
    addTable(scene, {-5.6, 0, 0.6}, {-4.0, tableHeight, 26}, paper, legs, true);
    // Each seat line has its own offset, from 0 to 0.4 m, so the rows do not line up across the
    // aisles. The largest z is below 25.9, still inside the tables' end at 26.
    for (double z = 1.3; z < 25.5; z += 0.95) {
        // Our side of the long table, seen from behind and the side; across it, people facing
        // us over their monitors; then the next tables, further away.
        addWorkplace(scene, {{-1.3, 0, z}, {1, 0, 0}, random.uniform() < 0.85}, tableHeight, screens, random);
        addWorkplace(scene, {{1.3, 0, z + 0.3}, {-1, 0, 0}, random.uniform() < 0.8}, tableHeight, screens, random);
        addWorkplace(scene, {{2.5, 0, z + 0.1}, {1, 0, 0}, random.uniform() < 0.7}, tableHeight, screens, random);
        addWorkplace(scene, {{5.1, 0, z + 0.4}, {-1, 0, 0}, random.uniform() < 0.7}, tableHeight, screens, random);
        addWorkplace(scene, {{-3.5, 0, z + 0.2}, {-1, 0, 0}, random.uniform() < 0.7}, tableHeight, screens, random);
    }
    // A few people walking the aisles.
    for (int i = 0; i < 5; ++i) {
        // Picks one of the two aisles beside the long table. Starting at z = 6 keeps the walkers
        // well away from the camera at z = -0.4.
        const Vec3 at{random.uniform() < 0.5 ? -2.2 : 1.95, 0, random.range(6, 22)};
        const Look look = randomLook(random);
        const Facing facing = facingFor(camera, at, {0, 0, random.uniform() < 0.5 ? -1.0 : 1.0});
        addFigure(scene, at, standingPose(facing, random.range(1.68, 1.88), look.build, random), look);
    }
    // Cables down the table edge.
    for (double z = 1.5; z < 8; z += random.range(0.5, 1.2))
        addCable(scene, {-0.8, tableHeight, z}, {-0.85, 0.02, z + random.range(-0.3, 0.3)}, -0.08, rgb(20, 20, 20));
    // The Scene was given cr, so rendering has to finish before the context is destroyed.
    scene.render();
    cairo_destroy(cr);

    Film film;
    film.seed = 203;
    film.balance = {1.04, 1.0, 0.95};
    film.grain = 0.04;
    developPhoto(surface, film);
}

// 206: over the shoulders of two people at their computers, the table between them covered in
// cans, bottles, crisps and a pizza box.
void drawSnackTablePhoto(cairo_surface_t* surface) {
    const double width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    cairo_t* cr = cairo_create(surface);
    Random random(206);
    const Camera camera(width, height, 64, {0.05, 1.58, -1.0}, 2, -21);

    Hall hall;
    hall.left = -9;
    hall.right = 9;
    hall.front = -8;
    hall.back = 22;
    Lighting lighting;
    lighting.ambient = {0.13, 0.13, 0.17};
    lighting.flash = {1.25, 1.2, 1.15};
    lighting.flashRange = 2.2;
    lighting.haze = {0.07, 0.08, 0.11};
    lighting.hazeDistance = 22;
    addHallLamps(lighting, hall, {0.22, 0.2, 0.17});
    paintHall(cr, camera, lighting, hall);

    ScreenSet screens(206);
    Scene scene(cr, camera, lighting);
    const double tableHeight = 0.74;
    // Our table runs across the picture; the next ones beyond it.
    addTable(scene, {-3.2, 0, 0.55}, {3.2, tableHeight, 2.15}, rgb(226, 226, 220), rgb(90, 90, 95), true);
    // x runs over -3, -2, -1, 0, 1 and 2. On the near side -1 and 0 are left out to make room for
    // the two people added below, while the far side gets all six seats.
    for (double x = -3.0; x < 3.0; x += 1.0) {
        const bool ours = x > -1.2 && x < 0.9;
        if (!ours) addWorkplace(scene, {{x + 0.3, 0, 0.0}, {0, 0, 1}, random.uniform() < 0.7}, tableHeight, screens, random);
        addWorkplace(scene, {{x + 0.5, 0, 2.7}, {0, 0, -1}, random.uniform() < 0.85}, tableHeight, screens, random);
    }
    // The two people we look over.
    for (double x : {-0.78, 0.72}) {
        // Always occupied and always with a CRT, unlike the random seats around them.
        addWorkplace(scene, {{x, 0, -0.05}, {0, 0, 1}, true}, tableHeight, screens, random, false);
    }
    // Rows are 3.2 m apart. The far seats of one row are at zRow + 2.15 and the near seats of the
    // next at zRow + 2.65, which leaves half a metre between the two lines.
    for (double zRow : {5.2, 8.4, 11.6}) {
        addTable(scene, {-6, 0, zRow}, {6, tableHeight, zRow + 1.6}, rgb(226, 226, 220), rgb(90, 90, 95), true);
        for (double x = -5.6; x < 5.6; x += 0.95) {
            addWorkplace(scene, {{x, 0, zRow - 0.55}, {0, 0, 1}, random.uniform() < 0.6}, tableHeight, screens, random);
            addWorkplace(scene, {{x + 0.4, 0, zRow + 2.15}, {0, 0, -1}, random.uniform() < 0.6}, tableHeight, screens, random);
        }
    }

    // The clutter between the two keyboards.
    const double t = tableHeight;
    // These positions are fixed and use no random draws, so moving an item leaves the rest of the
    // picture's random choices as they were.
    addPizzaBox(scene, {-0.28, t, 0.62}, {0.12, t + 0.045, 1.0}, true);
    addPizzaBox(scene, {-0.25, t, 1.02}, {0.15, t + 0.045, 1.4}, false);
    addCan(scene, {0.26, t, 0.7}, rgb(195, 195, 200), rgb(200, 25, 30));
    addCan(scene, {0.34, t, 0.86}, rgb(195, 195, 200), rgb(30, 70, 180));
    addCan(scene, {-0.38, t, 0.75}, rgb(30, 110, 40), rgb(230, 230, 230));
    addBottle(scene, {0.22, t, 1.05}, rgb(90, 55, 20), rgb(230, 210, 160));
    addBottle(scene, {0.3, t, 1.2}, rgb(40, 90, 40), rgb(220, 220, 220));
    addBottle(scene, {-0.45, t, 1.15}, rgb(200, 210, 215), rgb(220, 60, 40), 0.3);
    addCup(scene, {0.1, t, 0.66}, rgb(240, 240, 235));
    addSnackBag(scene, {0.44, t, 1.0}, rgb(225, 170, 30), rgb(200, 40, 30), 0.1);
    addSnackBag(scene, {-0.1, t, 1.5}, rgb(40, 60, 160), rgb(250, 220, 60), -0.15);
    // The last three items stand outside the two people, in front of their neighbours.
    addCan(scene, {-1.5, t, 0.8}, rgb(195, 195, 200), rgb(200, 25, 30));
    addCan(scene, {1.4, t, 0.75}, rgb(195, 195, 200), rgb(240, 200, 40));
    addBottle(scene, {1.55, t, 0.95}, rgb(90, 55, 20), rgb(230, 210, 160));
    for (int i = 0; i < 6; ++i) {
        const double x = random.range(-2.5, 2.5);
        // Raised 4 mm so the cable does not coincide with the table top. The ends stay within x =
        // -3 to 3 and z = 0.7 to 1.8, inside the table's edges.
        addCable(scene, {x, t + 0.004, random.range(0.7, 1.8)}, {x + random.range(-0.5, 0.5), t + 0.004, random.range(0.7, 1.8)}, 0, rgb(25, 25, 25));
    }
    scene.render();
    cairo_destroy(cr);

    Film film;
    film.seed = 206;
    film.balance = {1.05, 1.0, 0.93};
    film.grain = 0.04;
    developPhoto(surface, film);
}

// 209: the big screen at the end of the dark hall, above rows of glowing monitors.
void drawBigScreenPhoto(cairo_surface_t* surface) {
    const double width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    cairo_t* cr = cairo_create(surface);
    Random random(209);
    const Camera camera(width, height, 66, {0.6, 2.5, -3.5}, -2, -3);

    // The hall keeps this pointer and is used again for the beam after rendering, so the surface
    // can only be released at the end.
    cairo_surface_t* projection = makeProjection(false);
    Hall hall;
    hall.left = -11;
    hall.right = 11;
    hall.front = -6;
    hall.back = 26;
    hall.height = 10.5;
    // With the lamps off, addHallLamps is not called either; the lights pushed below take its
    // place.
    hall.lampsOn = false;
    hall.courtLines = false;
    hall.hoop = false;
    hall.projection = projection;
    hall.screenLeft = -5.6;
    hall.screenRight = 5.6;
    hall.screenBottom = 1.9;
    // Has to stay below hall.height, here 9.8 against 10.5.
    hall.screenTop = 9.8;
    hall.projectorBeam = 0.45;
    hall.wall = rgb(95, 92, 96);
    hall.floor = rgb(110, 90, 70);
    Lighting lighting;
    lighting.ambient = {0.035, 0.035, 0.05};
    lighting.haze = {0.05, 0.05, 0.09};
    lighting.hazeDistance = 40;
    // The screen lights the hall; each row's monitors light the tables around them.
    lighting.lights.push_back({{0, 5.5, 25}, {1.6, 1.3, 1.5}, 9});
    // Nine rows of five weak, bluish lights. The 2.4 m step matches the table rows further down,
    // so the two spacings need to change together.
    for (double z = 1; z < 22; z += 2.4)
        for (double x = -8; x <= 8; x += 4) lighting.lights.push_back({{x, 1.2, z}, {0.09, 0.11, 0.2}, 1.6});
    paintHall(cr, camera, lighting, hall);

    ScreenSet screens(209);
    Scene scene(cr, camera, lighting);
    const double tableHeight = 0.74;
    for (double z = 0.8; z < 23; z += 2.4) {
        for (int side = -1; side <= 1; side += 2) {
            // Two blocks of tables, 8.5 m long each, leave an aisle from x = -1 to 1.
            const double x0 = side < 0 ? -9.5 : 1.0, x1 = side < 0 ? -1.0 : 9.5;
            addTable(scene, {x0, 0, z}, {x1, tableHeight, z + 0.8}, rgb(200, 200, 196), rgb(60, 60, 64), true);
            // Gives ten seats per table, all facing the screen. Each monitor lands 0.4 m into the
            // table, the middle of its 0.8 m depth.
            for (double x = x0 + 0.45; x < x1 - 0.3; x += 0.85)
                addWorkplace(scene, {{x + random.range(-0.05, 0.05), 0, z - 0.55}, {0, 0, 1}, random.uniform() < 0.82}, tableHeight, screens, random);
        }
    }
    scene.render();
    // Painted after the scene so that the beam lies over the people and monitors, and while cr
    // still exists.
    paintProjectorBeam(cr, camera, hall);
    cairo_destroy(cr);
    cairo_surface_destroy(projection);

    Film film;
    film.seed = 209;
    film.balance = {0.97, 1.0, 1.06};
    film.grain = 0.06;
    film.bloomThreshold = 0.6;
    film.bloomStrength = 0.7;
    film.bloomRadius = 14;
    film.vignette = 0.45;
    developPhoto(surface, film);
}

// 210: the hall by day from the stage: tables of computers, people standing about in the aisles.
void drawStandingHallPhoto(cairo_surface_t* surface) { drawHallSnapshot(surface, 2004); }

// The year seeds both the crowd and the film, so each year has its own arrangement. Any year other
// than 2003 gets the 2004 banner and colour balance. The screens use a fixed seed and do not
// depend on the year.
void drawHallSnapshot(cairo_surface_t* surface, int year) {
    const double width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    cairo_t* cr = cairo_create(surface);
    Random random(static_cast<std::uint64_t>(year));
    const Camera camera(width, height, 64, {-4.0, 2.9, -3.0}, 22, -13);

    Hall hall;
    hall.left = -9;
    hall.right = 12;
    hall.front = -5;
    hall.back = 30;
    hall.daylight = true;
    hall.banners = {{year == 2003 ? "VELMORA 2003" : "VELMORA 2004", rgb(25, 30, 80), rgb(250, 250, 250), -2.5, 4.5, 5.2, 6.4},
                    {"tarnel", rgb(200, 40, 30), rgb(250, 250, 240), 6.0, 9.0, 5.3, 6.3}};
    Lighting lighting;
    lighting.ambient = {0.42, 0.42, 0.44};
    lighting.sun = {0.25, 0.25, 0.26};
    lighting.sunDirection = {0.3, 1, 0.2};
    lighting.flash = {0.35, 0.35, 0.35};
    lighting.flashRange = 5;
    lighting.haze = {0.45, 0.47, 0.5};
    lighting.hazeDistance = 70;
    addHallLamps(lighting, hall, {0.25, 0.25, 0.23});
    paintHall(cr, camera, lighting, hall);

    ScreenSet screens(210);
    Scene scene(cr, camera, lighting);
    const double tableHeight = 0.74;
    // Table centres are 4.5 m apart, a spacing the aisle formula below repeats.
    for (double x : {-5.5, -1.0, 3.5, 8.0}) addTableRow(scene, x, 0.3, 24, tableHeight, screens, random, 0.45);
    // People standing in the aisles, alone and in small groups facing each other.
    for (int group = 0; group < 16; ++group) {
        // Gives -3.25, 1.25, 5.75 or 10.25: three aisles midway between neighbouring tables, and
        // the strip between the last table and the right wall at 12.
        const double aisle = random.below(4) * 4.5 - 3.25;
        // The first four groups are kept within 3 m of z = 0 so the foreground is never left to
        // chance; the others spread down the hall.
        const Vec3 centre{aisle + random.range(-0.3, 0.3), 0, group < 4 ? random.range(0.0, 3.0) : random.range(3.0, 22)};
        const int members = 1 + random.below(3);
        for (int m = 0; m < members; ++m) {
            // Spaces the members evenly round a circle, then shifts each by up to 0.3 radians.
            // Three people start from 0, 120 and 240 degrees.
            const double angle = 2 * M_PI * m / members + random.range(-0.3, 0.3);
            // The comparison counts as 0 or 1, so someone alone stands exactly at the centre.
            // Groups are narrower across the aisle, 0.35 m, than along it, 0.45 m.
            const Vec3 at = centre + Vec3{std::cos(angle) * 0.35 * (members > 1), 0, std::sin(angle) * 0.45 * (members > 1)};
            // For someone alone, centre - at is the zero vector and has no direction to normalise,
            // so a random one is used instead.
            const Vec3 facingDirection = members > 1 ? normalised(centre - at) : Vec3{random.range(-1, 1), 0, random.range(-1, 1)};
            const Look look = randomLook(random);
            addFigure(scene, at, standingPose(facingFor(camera, at, facingDirection), random.range(1.62, 1.92), look.build, random), look);
        }
    }
    scene.render();
    cairo_destroy(cr);

    Film film;
    film.seed = static_cast<std::uint64_t>(year);
    // 2003 gets more red and less blue, which makes its print warmer.
    film.balance = year == 2003 ? Colour{1.06, 1.0, 0.9} : Colour{1.0, 1.0, 1.02};
    film.grain = 0.03;
    film.bloomThreshold = 0.9;
    film.contrast = 1.12;
    developPhoto(surface, film);
}

} // namespace quillox::pictures
