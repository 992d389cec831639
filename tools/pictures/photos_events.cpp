// photos_events.cpp - snapshots of what happened on the nights: two musicians playing among the
// computers (106) and four people on the stage at the prize giving (212). Both carry the orange
// date stamp of the camera they were taken with.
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

// An electric guitar held by a figure seen from the front, in its metre space: body at the
// player's right hip, neck rising to the left hand.
void drawGuitar(cairo_t* cr, const FigureLight& light, Point body, Point headstock, const Look& player,
                Point strumHand, Point fretHand) {
    // Multiplies each flat colour by the light passed in for the figure, so the guitar darkens and
    // takes on a tint together with its player.
    auto lit = [&](Colour c) { return Colour{c.r * light.colour.r, c.g * light.colour.g, c.b * light.colour.b}; };
    // The angle turns the local x axis along the neck, so everything between the save and the
    // restore is measured from the body's centre towards the headstock. From (-0.04, 0.98) to
    // (0.62, 1.38) that is about 31 degrees and a length of 0.77.
    const double angle = std::atan2(headstock.y - body.y, headstock.x - body.x);
    // The strap over the left shoulder.
    setColour(cr, lit(rgb(25, 22, 20)));
    cairo_set_line_width(cr, 0.045);
    // Drawn before the rotation, in the figure's own upright space, and before the body, which
    // then covers what it overlaps of the strap.
    cairo_move_to(cr, body.x - 0.15, body.y + 0.1);
    cairo_curve_to(cr, body.x - 0.1, body.y + 0.5, body.x + 0.2, body.y + 0.55, body.x + 0.28, body.y + 0.45);
    cairo_stroke(cr);
    // Neck and headstock.
    cairo_save(cr);
    cairo_translate(cr, body.x, body.y);
    cairo_rotate(cr, angle);
    const double length = std::hypot(headstock.x - body.x, headstock.y - body.y);
    setColour(cr, lit(rgb(120, 80, 45)));
    // The neck starts at 0.1, inside the body's outline, so the body painted later hides the
    // joint.
    cairo_rectangle(cr, 0.1, -0.024, length - 0.1, 0.048);
    cairo_fill(cr);
    setColour(cr, lit(rgb(30, 25, 22)));
    roundedRectangle(cr, length - 0.02, -0.035, 0.17, 0.07, 0.015);
    cairo_fill(cr);
    setColour(cr, lit(rgb(200, 190, 170)));
    cairo_set_line_width(cr, 0.003);
    for (int fret = 1; fret < 14; ++fret) {
        // Each gap is 0.944 times the one before, so the frets crowd together towards the body.
        // Since 0.944 to the power of 12 is about 0.5, the twelfth fret lies half-way along the
        // 0.85 of the length used here.
        const double x = length - length * 0.85 * (1 - std::pow(0.944, fret));
        cairo_move_to(cr, x, -0.024);
        cairo_line_to(cr, x, 0.024);
    }
    cairo_stroke(cr);
    // The body: two bouts and a waist, a sunburst from dark edge to amber centre.
    cairo_new_path(cr);
    ellipsePath(cr, -0.05, 0, 0.2, 0.17);
    ellipsePath(cr, 0.13, 0.0, 0.14, 0.125);
    // Both ellipses are filled in one go with a single gradient centred near the origin, so the
    // colour runs across the waist without a seam. Past the radius of 0.24 cairo carries on the
    // last colour, which covers the tips of the body at -0.25 and 0.27.
    cairo_pattern_t* burst = cairo_pattern_create_radial(0.0, 0.02, 0.02, 0.0, 0.0, 0.24);
    const Colour amber = lit(rgb(230, 140, 40)), red = lit(rgb(150, 25, 20)), edge = lit(rgb(40, 10, 8));
    cairo_pattern_add_color_stop_rgb(burst, 0, amber.r, amber.g, amber.b);
    cairo_pattern_add_color_stop_rgb(burst, 0.6, red.r, red.g, red.b);
    cairo_pattern_add_color_stop_rgb(burst, 1, edge.r, edge.g, edge.b);
    cairo_set_source(cr, burst);
    cairo_fill(cr);
    cairo_pattern_destroy(burst);
    setColour(cr, lit(rgb(235, 230, 220)));
    ellipsePath(cr, 0.04, -0.06, 0.09, 0.05);
    cairo_fill(cr);
    setColour(cr, lit(rgb(40, 40, 40)));
    cairo_rectangle(cr, -0.03, -0.04, 0.025, 0.08);
    cairo_rectangle(cr, 0.05, -0.04, 0.025, 0.08);
    cairo_fill(cr);
    setColour(cr, lit(rgb(220, 220, 215)), 0.8);
    cairo_set_line_width(cr, 0.0025);
    for (int s = -2; s <= 3; ++s) {
        cairo_move_to(cr, -0.1, s * 0.007);
        cairo_line_to(cr, length + 0.05, s * 0.0065);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    // The hands come last, over strings and neck, and after the restore because their points are
    // in the figure's space and not along the neck.
    drawHand(cr, strumHand, player, light);
    drawHand(cr, fretHand, player, light);
}

// The keys of a synthesizer, as a picture for the top of its case.
cairo_surface_t* keysPicture() {
    const int w = 610, h = 60;
    // The caller owns the returned surface and has to destroy it.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_paint(cr);
    // The multiplication has to come first: 427 / 12 gives 35 in whole numbers, while 7 / 12 alone
    // would be 0. Each white key is then 610 / 35, about 17.4 pixels wide.
    const int whites = 61 * 7 / 12;
    const double keyWidth = static_cast<double>(w) / whites;
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.92);
    // Leaving out 0.6 pixels on either side lets the dark ground show as a gap of 1.2 between the
    // keys.
    for (int k = 0; k < whites; ++k) cairo_rectangle(cr, k * keyWidth + 0.6, 0, keyWidth - 1.2, h);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
    for (int k = 0; k < whites; ++k) {
        const int inOctave = k % 7;
        // The third and seventh white key of an octave have no black key to their right. The last
        // key, 34, is a seventh one, so no black key runs over the picture's right edge.
        if (inOctave == 2 || inOctave == 6) continue;
        // From 0.68 to 1.32 key widths, and so centred on the border between two white keys.
        cairo_rectangle(cr, (k + 0.68) * keyWidth, 0, keyWidth * 0.64, h * 0.6);
    }
    cairo_fill(cr);
    cairo_destroy(cr);
    return s;
}

} // namespace

// 106: a keyboard player and a guitarist give a concert between the tables, taken with flash.
void drawMusiciansPhoto(cairo_surface_t* surface) {
    const double width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    cairo_t* cr = cairo_create(surface);
    // One generator with a fixed seed feeds the whole scene, so the picture comes out the same
    // each time. Adding, removing or moving a call that draws from it changes the people and
    // screens chosen after that point.
    Random random(106);
    const Camera camera(width, height, 64, {0.05, 1.55, -1.5}, 0, -5);

    Hall hall;
    hall.left = -10;
    hall.right = 10;
    hall.front = -8;
    hall.back = 18;
    Lighting lighting;
    lighting.ambient = {0.12, 0.12, 0.16};
    lighting.flash = {1.2, 1.15, 1.1};
    lighting.flashRange = 3.4;
    lighting.haze = {0.06, 0.06, 0.09};
    lighting.hazeDistance = 20;
    addHallLamps(lighting, hall, {0.2, 0.18, 0.15});
    paintHall(cr, camera, lighting, hall);

    // Four pictures are made once and shared by the monitors, which pick among them at random;
    // they are destroyed only after render().
    cairo_surface_t* screens[4] = {makeScreen(ScreenKind::Tracker, 1), makeScreen(ScreenKind::Code, 2), makeScreen(ScreenKind::Demo, 3),
                                   makeScreen(ScreenKind::Chat, 4)};
    Scene scene(cr, camera, lighting);
    const double tableHeight = 0.74;
    // Tables left and right of the gap the two play in, and a row behind them.
    addTable(scene, {-3.6, 0, 0.8}, {-1.3, tableHeight, 1.9}, rgb(226, 226, 220), rgb(90, 90, 95), true);
    addTable(scene, {1.35, 0, 0.8}, {3.6, tableHeight, 1.9}, rgb(226, 226, 220), rgb(90, 90, 95), true);
    addTable(scene, {-5, 0, 3.6}, {5, tableHeight, 4.6}, rgb(226, 226, 220), rgb(90, 90, 95), true);
    // Gives three places, at -3.2, -2.35 and -1.5, which keeps them on the table that ends at
    // -1.3.
    for (double x = -3.2; x < -1.4; x += 0.85) {
        addCrtMonitor(scene, {{x, tableHeight, 1.55}, {0, 0, -1}}, 0.4, rgb(200, 195, 178), screens[random.below(4)]);
        addKeyboard(scene, {{x, tableHeight, 1.0}, {0, 0, -1}}, rgb(200, 195, 180));
        addTowerCase(scene, {{x + 0.38, tableHeight, 1.45}, {0, 0, -1}}, rgb(200, 195, 178));
    }
    for (double x = 1.75; x < 3.6; x += 0.85) {
        addCrtMonitor(scene, {{x, tableHeight, 1.55}, {0, 0, -1}}, 0.4, rgb(40, 40, 44), screens[random.below(4)]);
        addKeyboard(scene, {{x, tableHeight, 1.0}, {0, 0, -1}}, rgb(35, 35, 38));
    }
    addCan(scene, {-1.55, tableHeight, 0.95}, rgb(190, 190, 195), rgb(200, 30, 30));
    addBottle(scene, {1.6, tableHeight, 0.9}, rgb(90, 55, 20), rgb(220, 200, 150));
    addCup(scene, {-2.3, tableHeight, 0.9}, rgb(240, 240, 235));
    for (double x = -4.6; x < 4.6; x += 0.95) {
        // These monitors face away from the camera, opposite to those on the front tables, so they
        // get no screen picture.
        addCrtMonitor(scene, {{x, tableHeight, 4.15}, {0, 0, 1}}, 0.4, rgb(200, 195, 178), nullptr);
        if (random.uniform() < 0.8) {
            // Up from their chairs to listen.
            const Look look = randomLook(random);
            addFigure(scene, {x + 0.2, 0, 5.2}, standingPose(Facing::Front, random.range(1.65, 1.9), look.build, random), look);
        }
    }
    // People standing and listening at the sides.
    for (int i = 0; i < 6; ++i) {
        // The first three stand on the left and the others on the right, in the strip between the
        // front tables, which end at z = 1.9, and the row that starts at 3.6. Values in braces are
        // evaluated from left to right, so x is drawn before z.
        const Vec3 at{(i < 3 ? -1 : 1) * random.range(1.6, 3.4), 0, random.range(2.4, 3.3)};
        const Look look = randomLook(random);
        // The direction from the listener to (0, 0, 1.8), a spot between the two players, decides
        // which way the figure is turned.
        addFigure(scene, at, standingPose(facingFor(camera, at, normalised(Vec3{0, 0, 1.8} - at)), random.range(1.65, 1.9), look.build, random), look);
    }

    // The keyboard player behind his synthesizer on its stand.
    Look keyboardist = randomLook(random);
    // The look is drawn at random in full and then partly overwritten, so these fixed choices do
    // not disturb the random sequence.
    keyboardist.shirt = rgb(25, 25, 28);
    keyboardist.hairStyle = HairStyle::Long;
    keyboardist.hair = rgb(30, 24, 20);
    keyboardist.glasses = false;
    Pose keysPose = standingPose(Facing::Front, 1.82, keyboardist.build, random);
    for (int s = 0; s < 2; ++s) {
        const double side = s == 0 ? -1 : 1;
        keysPose.elbow[s] = {side * 0.27, 1.12};
        // The height of 0.98 matches the top of the synthesizer's case below, so the hands rest on
        // it; move both together.
        keysPose.hand[s] = {side * 0.2, 0.98};
    }
    keysPose.head.x += 0.03;
    const Vec3 keysAt{-0.62, 0, 1.75};
    addFigure(scene, keysAt, keysPose, keyboardist);
    cairo_surface_t* keys = keysPicture();
    scene.box({keysAt.x - 0.58, 0.9, keysAt.z - 0.52}, {keysAt.x + 0.58, 0.98, keysAt.z - 0.2}, rgb(30, 30, 34));
    // The keys lie 0.005 above the case, clear of its top face, and are tinted with the light that
    // falls on white at that spot.
    scene.texturedQuad(keys, {keysAt.x - 0.54, 0.985, keysAt.z - 0.4}, {keysAt.x + 0.54, 0.985, keysAt.z - 0.4},
                       {keysAt.x + 0.54, 0.985, keysAt.z - 0.52}, {keysAt.x - 0.54, 0.985, keysAt.z - 0.52}, lighting.shade({1, 1, 1}, keysAt + Vec3{0, 1, -0.4}, {0, 1, 0}, camera.eye()), -0.1);
    cairo_surface_destroy(keys);
    for (int side = -1; side <= 1; side += 2) {
        // With the next line this forms a crossed pair of legs at each end: one leans forwards on
        // its way up, the other backwards.
        scene.line({keysAt.x + side * 0.35, 0.0, keysAt.z - 0.2}, {keysAt.x + side * 0.35, 0.9, keysAt.z - 0.5}, 0.025, rgb(40, 40, 40));
        scene.line({keysAt.x + side * 0.35, 0.0, keysAt.z - 0.5}, {keysAt.x + side * 0.35, 0.9, keysAt.z - 0.22}, 0.025, rgb(40, 40, 40));
    }

    // The guitarist, with his amplifier beside him.
    Look guitarist = randomLook(random);
    guitarist.shirt = rgb(200, 200, 195);
    guitarist.shirtPrint = false;
    guitarist.hairStyle = HairStyle::Short;
    guitarist.longSleeves = false;
    Pose guitarPose = standingPose(Facing::Front, 1.78, guitarist.build, random);
    guitarPose.elbow[0] = {-0.27, 1.13};
    guitarPose.hand[0] = {-0.06, 1.0};
    guitarPose.elbow[1] = {0.31, 1.12};
    guitarPose.hand[1] = {0.45, 1.3};
    guitarPose.head.x -= 0.02;
    guitarPose.smile = true;
    const Vec3 guitarAt{0.62, 0, 1.6};
    const Point strum = guitarPose.hand[0], fret = guitarPose.hand[1];
    addFigure(scene, guitarAt, guitarPose, guitarist, -0.4, {0, 0, 0}, 0, true,
              [guitarist, strum, fret](cairo_t* c, const FigureLight& light) {
                  // The ends of the guitar are fixed to suit the hands set above: at x = 0.45 the
                  // neck's centre line is at about 1.28, and the fretting hand is at 1.3. Moving a
                  // hand means moving the guitar too.
                  drawGuitar(c, light, {-0.04, 0.98}, {0.62, 1.38}, guitarist, strum, fret);
              });
    scene.box({1.05, 0, 2.0}, {1.55, 0.48, 2.3}, rgb(30, 30, 32));
    scene.quad({1.09, 0.43, 1.995}, {1.51, 0.43, 1.995}, {1.51, 0.06, 1.995}, {1.09, 0.06, 1.995}, rgb(70, 68, 64), -0.05);
    addCable(scene, {1.1, 0.2, 1.99}, {0.7, 0.95, 1.55}, 0.6, rgb(20, 20, 20));
    // All drawing through cr has to be finished here, because developPhoto works on the finished
    // pixels.
    scene.render();
    cairo_destroy(cr);
    for (cairo_surface_t* s : screens) cairo_surface_destroy(s);

    // Fields not set below keep the defaults of Film, bloom and softness among them. The balance
    // turns a grey of 0.5 into 0.53, 0.5, 0.46, a warm tone.
    Film film;
    film.seed = 106;
    film.balance = {1.06, 1.0, 0.92};
    film.grain = 0.045;
    film.vignette = 0.45;
    film.dateStamp = "'04 8 20";
    developPhoto(surface, film);
}

// 212: four people on the stage in front of the big screen, seen over the heads of the audience.
void drawStagePhoto(cairo_surface_t* surface) {
    const double width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    cairo_t* cr = cairo_create(surface);
    Random random(212);
    const Camera camera(width, height, 47, {0.2, 1.3, -5.8}, 0, 5.5);

    cairo_surface_t* slide = makeProjection(true);
    Hall hall;
    hall.left = -10;
    hall.right = 10;
    hall.front = -12;
    hall.back = 7.5;
    hall.height = 8;
    // The lamps are off and addHallLamps is not called, so apart from the faint ambient light the
    // three lights added below do all the work.
    hall.lampsOn = false;
    hall.courtLines = false;
    hall.hoop = false;
    hall.projection = slide;
    hall.screenLeft = -3.4;
    hall.screenRight = 3.4;
    hall.screenBottom = 2.3;
    hall.screenTop = 7.4;
    Lighting lighting;
    lighting.ambient = {0.05, 0.05, 0.07};
    lighting.haze = {0.06, 0.06, 0.1};
    lighting.hazeDistance = 30;
    // Two warm spotlights on the stage from the front, and the screen's light behind.
    lighting.lights.push_back({{-4, 6, -2}, {1.3, 1.1, 0.85}, 7});
    lighting.lights.push_back({{4, 6, -2}, {1.3, 1.1, 0.85}, 7});
    lighting.lights.push_back({{0, 4.5, 7.3}, {0.5, 0.55, 0.9}, 3.5});
    paintHall(cr, camera, lighting, hall);

    Scene scene(cr, camera, lighting);
    // Things on the stage add this height to their own. Poses do not: their elbows and hands are
    // measured from the figure's feet, so the same kind of numbers serve here and on the hall
    // floor.
    const double stage = 1.0;
    scene.box({-7, 0, 1.8}, {7, stage, 7.4}, rgb(40, 38, 40));
    // Speakers on either side and a table with the prizes.
    scene.box({-5.2, stage, 4.5}, {-4.4, stage + 1.4, 5.2}, rgb(25, 25, 28));
    scene.box({4.4, stage, 4.5}, {5.2, stage + 1.4, 5.2}, rgb(25, 25, 28));
    scene.box({2.8, stage, 2.6}, {4.0, stage + 0.75, 3.3}, rgb(210, 210, 205));
    addBottle(scene, {3.1, stage + 0.75, 2.9}, rgb(40, 90, 40), rgb(230, 220, 200), 0.32);
    addBottle(scene, {3.3, stage + 0.75, 2.95}, rgb(40, 90, 40), rgb(230, 220, 200), 0.32);
    scene.box({3.5, stage + 0.75, 2.8}, {3.85, stage + 0.95, 3.1}, rgb(60, 70, 150));

    const double xs[4] = {-2.0, -0.7, 0.55, 1.8};
    for (int i = 0; i < 4; ++i) {
        Look look = randomLook(random);
        if (i == 1) look.shirt = rgb(200, 60, 30);
        Pose pose = standingPose(Facing::Front, random.range(1.7, 1.88), look.build, random);
        pose.smile = i != 2;
        pose.headTurn = random.range(-0.4, 0.4);
        Accessory accessory = nullptr;
        if (i == 0) {
            // The one with the microphone.
            pose.elbow[1] = {0.3, 1.22};
            pose.hand[1] = {0.1, 1.5};
            const Point hand = pose.hand[1];
            // Captures copies, because hand and look end with this pass of the loop while render()
            // runs after it. Handle and head are drawn before the hand, so the fingers close over
            // them.
            accessory = [hand, look](cairo_t* c, const FigureLight& light) {
                setColour(c, {0.1 * light.colour.r, 0.1 * light.colour.g, 0.1 * light.colour.b});
                cairo_set_line_width(c, 0.035);
                cairo_move_to(c, hand.x + 0.02, hand.y - 0.08);
                cairo_line_to(c, hand.x - 0.03, hand.y + 0.1);
                cairo_stroke(c);
                setColour(c, {0.35 * light.colour.r, 0.35 * light.colour.g, 0.37 * light.colour.b});
                cairo_arc(c, hand.x - 0.035, hand.y + 0.12, 0.03, 0, 2 * M_PI);
                cairo_fill(c);
                drawHand(c, hand, look, light);
            };
        } else if (i == 3) {
            // Holding up an envelope.
            pose.elbow[0] = {-0.3, 1.25};
            pose.hand[0] = {-0.35, 1.55};
            const Point hand = pose.hand[0];
            accessory = [hand, look](cairo_t* c, const FigureLight& light) {
                setColour(c, {0.95 * light.colour.r, 0.95 * light.colour.g, 0.9 * light.colour.b});
                // Starts 0.02 above the hand's point and is centred on it; the hand painted
                // afterwards overlaps its lower edge.
                cairo_rectangle(c, hand.x - 0.11, hand.y + 0.02, 0.22, 0.12);
                cairo_fill(c);
                drawHand(c, hand, look, light);
            };
        }
        addFigure(scene, {xs[i], stage, 3.6 + random.range(-0.2, 0.2)}, pose, look, 0.0, {0.25, 0.28, 0.45}, 0, true, accessory);
    }
    scene.render();
    // The audience in front of us, in the dark: heads and shoulders against the stage, their
    // edges caught by its light.
    Lighting dark;
    dark.ambient = {0.025, 0.025, 0.035};
    dark.lights.push_back({{0, 3, 2}, {0.25, 0.22, 0.2}, 3});
    // A second scene with the same camera but its own dim lighting. It is rendered after the
    // first, so the audience covers the stage whatever the depths in either scene.
    Scene audience(cr, camera, dark);
    for (double z : {-3.7, -2.5, -1.3})
        for (double x = -6; x < 6; x += random.range(0.55, 0.8)) {
            // The camera is at x = 0.2, so seats from -0.25 to 0.65 stay empty in the rows at -2.5
            // and -1.3; the nearest row, at -3.7, is left whole. The random step in the loop
            // header is still taken after a skip.
            if (std::fabs(x - 0.2) < 0.45 && z > -3) continue;  // the gap we look through
            Look look = randomLook(random);
            addSeatedPerson(audience, {x, 0, z + random.range(-0.15, 0.15)}, Facing::Back, look, random, rgb(20, 20, 25), {0.5, 0.42, 0.33}, 0.0);
        }
    audience.render();
    cairo_destroy(cr);
    cairo_surface_destroy(slide);

    Film film;
    film.seed = 212;
    film.balance = {1.04, 1.0, 0.95};
    film.grain = 0.055;
    // Lower than the default 0.82, so more of the bright screen and lit clothing glows: a
    // brightness of 0.85 now counts 0.15 / 0.3 = 0.5 where it would have counted 0.17.
    film.bloomThreshold = 0.7;
    film.vignette = 0.45;
    film.dateStamp = "'04 8 22";
    developPhoto(surface, film);
}

} // namespace quillox::pictures
