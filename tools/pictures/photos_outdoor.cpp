// photos_outdoor.cpp - snapshots in daylight: the monitor throw on the field behind the hall
// (211) and three friends on a tiled balcony (213).
#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/pictures/figures.h"
#include "tools/pictures/photo_finish.h"
#include "tools/pictures/pictures.h"
#include "tools/pictures/props.h"
#include "tools/pictures/scene_kit.h"

namespace quillox::pictures {

namespace {

// A summer sky: deeper blue overhead, pale at the horizon, soft clouds on a high layer.
Colour skyColour(Vec3 d, std::uint32_t seed) {
    const double elevation = std::max(0.0, d.y);
    const Colour horizon{0.8, 0.86, 0.93}, zenith{0.3, 0.5, 0.85};
    Colour sky = mix(horizon, zenith, std::pow(std::min(1.0, elevation * 2.2), 0.6));
    if (d.y > 0.005) {
        const double t = 900 / d.y;
        const double x = d.x * t / 700, z = d.z * t / 700;
        const double density = smoothstep(0.5, 0.72, fractalNoise(x, z, 5, seed)) * smoothstep(0.0, 0.08, d.y);
        const double shadeNoise = fractalNoise(x * 2 + 7, z * 2, 3, seed + 1);
        const Colour cloud = mix({0.98, 0.98, 0.98}, {0.7, 0.72, 0.78}, smoothstep(0.4, 0.7, shadeNoise));
        sky = mix(sky, cloud, density * 0.9);
    }
    return sky;
}

// Grass with mown stripes, patches and blades; finer detail fades out where a pixel covers more
// ground than the detail is wide.
Colour grassColour(Vec3 p, double footprint) {
    const double patches = fractalNoise(p.x / 7, p.z / 7, 3, 11);
    const double clumps = valueNoise(p.x / 0.6, p.z / 0.6, 12);
    const double blades = valueNoise(p.x / 0.05, p.z / 0.05, 13);
    const double stripe = std::sin(p.x / 3.2 * M_PI) > 0 ? 1.0 : 0.9;
    Colour c = mix(rgb(64, 105, 34), rgb(120, 140, 52), smoothstep(0.35, 0.75, patches));
    c = scale(c, stripe);
    c = scale(c, 1 + (clumps - 0.5) * 0.35 * std::clamp(1 - footprint / 0.3, 0.0, 1.0));
    c = scale(c, 1 + (blades - 0.5) * 0.5 * std::clamp(1 - footprint / 0.03, 0.0, 1.0));
    return c;
}

void addTree(Scene& scene, Vec3 base, double height, double radius, Random& random, Colour leaves) {
    const Camera& camera = scene.camera();
    const Lighting& lighting = scene.lighting();
    Point foot;
    if (!camera.project(base, &foot)) return;
    const double ppm = camera.pixelsPerMetre(base);
    const Colour light = lighting.shadeFacing({1, 1, 1}, base + Vec3{0, height * 0.6, 0}, camera.eye());
    // The crown: clumps of leaves, lit from above and from the sun's side, dark inside.
    struct Clump {
        double x, y, r, tone;
    };
    std::vector<Clump> clumps;
    const int count = 18 + static_cast<int>(radius * 5);
    for (int i = 0; i < count; ++i) {
        const double a = random.range(0, 2 * M_PI), d = std::sqrt(random.uniform());
        const double y = height - radius * 1.1 + std::sin(a) * d * radius * 1.05;
        clumps.push_back({std::cos(a) * d * radius * (0.85 + 0.2 * random.uniform()), y, random.range(0.18, 0.34) * radius,
                          random.uniform() * 0.6 + 0.4 * (y - (height - 2 * radius)) / (2 * radius)});
    }
    std::sort(clumps.begin(), clumps.end(), [](const Clump& a, const Clump& b) { return a.tone < b.tone; });
    const double haze = 1 - std::exp(-length(base - camera.eye()) / std::max(1.0, lighting.hazeDistance));
    const Colour hazeColour = lighting.haze;
    const std::uint64_t seed = random.next();
    scene.add(camera.depth(base), [=](cairo_t* cr) {
        auto seen = [&](Colour c) { return mix({c.r * light.r, c.g * light.g, c.b * light.b}, hazeColour, haze); };
        setColour(cr, seen(rgb(60, 48, 36)));
        cairo_move_to(cr, foot.x - 0.2 * ppm, foot.y);
        cairo_line_to(cr, foot.x - 0.1 * ppm, foot.y - (height - radius) * ppm);
        cairo_line_to(cr, foot.x + 0.1 * ppm, foot.y - (height - radius) * ppm);
        cairo_line_to(cr, foot.x + 0.2 * ppm, foot.y);
        cairo_fill(cr);
        Random leavesRandom(seed);
        for (const Clump& c : clumps) {
            const Point centre{foot.x + c.x * ppm, foot.y - c.y * ppm};
            const double r = c.r * ppm;
            // Each clump is a ragged cluster of small leaf blots rather than a smooth ball.
            const Colour shadowed = seen(scale(leaves, 0.45 + 0.75 * c.tone));
            const Colour lit = seen(scale(leaves, 0.8 + 0.9 * c.tone));
            const int blots = std::clamp(static_cast<int>(r * r / 10), 3, 16);
            for (int b = 0; b < blots; ++b) {
                const double a = leavesRandom.range(0, 2 * M_PI), d = std::sqrt(leavesRandom.uniform()) * r;
                const double bx = centre.x + std::cos(a) * d, by = centre.y + std::sin(a) * d * 0.85;
                const double upper = (centre.y - by) / r;  // blots at the top of a clump catch the sun
                setColour(cr, mix(shadowed, lit, std::clamp(0.5 + upper * 0.6 - (bx - centre.x) / r * 0.3, 0.0, 1.0)));
                cairo_arc(cr, bx, by, std::max(0.6, r * leavesRandom.range(0.18, 0.35)), 0, 2 * M_PI);
                cairo_fill(cr);
            }
        }
    });
}

} // namespace

// 211: on the field behind the hall a man throws an old monitor while the others watch.
void drawMonitorThrowPhoto(cairo_surface_t* surface) {
    const double width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    Random random(211);
    const Camera camera(width, height, 58, {0.3, 1.55, -2.0}, 4, 3);
    Lighting lighting;
    lighting.ambient = {0.5, 0.53, 0.6};
    lighting.sun = {0.75, 0.7, 0.6};
    lighting.sunDirection = {-0.5, 0.8, -0.45};
    lighting.haze = {0.78, 0.84, 0.92};
    lighting.hazeDistance = 260;

    shadeRays(surface, camera, [&](Vec3 d, double pixelAngle, Colour* colour) {
        Vec3 p;
        double distance;
        if (hitsPlane(camera, d, 0, &p, &distance) && distance < 400) {
            const double footprint = distance * pixelAngle / std::max(0.03, -d.y);
            const Colour grass = grassColour(p, footprint);
            *colour = lighting.hazed({grass.r * 1.15, grass.g * 1.15, grass.b * 1.15}, p, camera.eye());
        } else {
            *colour = skyColour(d, 211);
        }
        return true;
    });

    cairo_t* cr = cairo_create(surface);
    Scene scene(cr, camera, lighting);
    // The hall and the trees along the far edge of the field.
    scene.box({-75, 0, 95}, {-22, 11, 120}, rgb(175, 170, 160));
    for (double x = -72; x < -24; x += 4) scene.quad({x, 8.5, 94.9}, {x + 2.6, 8.5, 94.9}, {x + 2.6, 6.8, 94.9}, {x, 6.8, 94.9}, rgb(60, 70, 85));
    // A wood along the far edge, and a few single trees in front of it.
    for (double x = -90; x < 110; x += random.range(3, 6))
        addTree(scene, {x, 0, random.range(125, 145)}, random.range(13, 20), random.range(4.5, 7), random, rgb(50, 78, 38));
    for (int i = 0; i < 6; ++i)
        addTree(scene, {random.range(-20, 45), 0, random.range(60, 90)}, random.range(8, 13), random.range(3, 4.5), random, rgb(58, 88, 42));

    const Vec3 shadow{0.45, 0, 0.4};
    // The thrower, side on, arms up as the monitor leaves his hands.
    Pose thrower;
    thrower.facing = Facing::Right;
    thrower.head = {0.2, 1.6};
    thrower.neck = {0.13, 1.46};
    thrower.shoulder[0] = thrower.shoulder[1] = {0.08, 1.4};
    thrower.elbow[0] = {0.33, 1.68};
    thrower.elbow[1] = {0.3, 1.63};
    thrower.hand[0] = {0.5, 1.93};
    thrower.hand[1] = {0.47, 1.88};
    thrower.hip[0] = thrower.hip[1] = {-0.03, 0.93};
    thrower.knee[0] = {-0.27, 0.5};
    thrower.knee[1] = {0.32, 0.52};
    thrower.foot[0] = {-0.55, 0.0};
    thrower.foot[1] = {0.42, 0.0};
    Look throwerLook;
    throwerLook.shirt = rgb(190, 40, 35);
    throwerLook.trousers = rgb(55, 70, 110);
    throwerLook.hair = rgb(60, 42, 30);
    throwerLook.hairStyle = HairStyle::Short;
    throwerLook.skin = rgb(225, 180, 150);
    throwerLook.shirtPrint = false;
    const Vec3 throwerAt{-1.1, 0, 4.3};
    addFigure(scene, throwerAt, thrower, throwerLook, -0.6, {0, 0, 0}, 0, true, nullptr, shadow);

    // The monitor in flight, tumbling, its cable trailing.
    Placement flying{throwerAt + Vec3{0.95, 1.95, -0.1}, normalised(Vec3{-0.55, 0, -0.8})};
    flying.tilt = 28;
    flying.roll = -22;
    cairo_surface_t* deadScreen = makeScreen(ScreenKind::Dark, 211);
    addCrtMonitor(scene, flying, 0.42, rgb(205, 200, 182), deadScreen);
    addCable(scene, flying.local(0.05, 0.15, 0.38), flying.local(-0.3, -0.35, 0.7), 0.05, rgb(30, 30, 30));
    // Its shadow on the grass, far below.
    const Vec3 monitorShadow = throwerAt + Vec3{0.95 + 2.2 * 0.45, 0.01, -0.1 + 2.2 * 0.4};
    scene.add(camera.depth(monitorShadow) + 0.5, [&camera, monitorShadow](cairo_t* c) {
        Point p;
        if (!camera.project(monitorShadow, &p)) return;
        const double ppm = camera.pixelsPerMetre(monitorShadow);
        contactShadow(c, p, 0.35 * ppm, 0.08 * ppm, 0.35);
    });

    // The landing zone: earlier throws lie broken on the grass.
    for (int i = 0; i < 5; ++i) {
        Placement wreck{{random.range(3.5, 9), 0.0, random.range(11, 17)}, normalised(Vec3{random.range(-1, 1), 0, random.range(-1, 0.2)})};
        wreck.tilt = random.range(-60, 40);
        wreck.roll = random.range(-30, 30);
        wreck.base.y = 0.12;
        addCrtMonitor(scene, wreck, 0.4, random.uniform() < 0.7 ? rgb(200, 195, 178) : rgb(60, 60, 64), nullptr);
    }
    // The crowd watching from behind the line.
    for (int i = 0; i < 26; ++i) {
        const Vec3 at{random.range(-8, 9), 0, random.range(10.5, 16)};
        if (at.x > 2.5 && at.z < 13) continue;  // keep the landing zone clear
        const Vec3 look = normalised(Vec3{2.0, 0, 8} - at);
        const Look person = randomLook(random);
        addFigure(scene, at, standingPose(facingFor(camera, at, look), random.range(1.62, 1.9), person.build, random), person,
                  -0.6, {0, 0, 0}, 0, true, nullptr, shadow);
    }
    // Tape on poles marking the throwing line.
    for (double x = -8; x <= 8; x += 4) scene.line({x, 0, 9.5}, {x, 1.0, 9.5}, 0.04, rgb(230, 230, 230));
    scene.line({-8, 0.95, 9.5}, {8, 0.95, 9.5}, 0.02, rgb(230, 60, 40));
    scene.render();
    cairo_destroy(cr);
    cairo_surface_destroy(deadScreen);

    Film film;
    film.seed = 211;
    film.balance = {1.0, 1.0, 0.98};
    film.grain = 0.025;
    film.bloomThreshold = 0.9;
    film.vignette = 0.3;
    developPhoto(surface, film);
}

// 213: three friends pose on a tiled balcony above the town, the sun from the left.
void drawBalconyPhoto(cairo_surface_t* surface) {
    const double width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    Random random(213);
    const Camera camera(width, height, 54, {0.12, 1.42, -3.0}, 0, -7.5);
    Lighting lighting;
    lighting.ambient = {0.5, 0.52, 0.58};
    lighting.sun = {0.7, 0.66, 0.56};
    lighting.sunDirection = {-0.7, 0.75, -0.35};
    lighting.haze = {0.8, 0.85, 0.92};
    lighting.hazeDistance = 450;
    const double balconyEdge = 1.4, floorHeight = 0.0;

    shadeRays(surface, camera, [&](Vec3 d, double pixelAngle, Colour* colour) {
        Vec3 p;
        double distance;
        if (hitsPlane(camera, d, floorHeight, &p, &distance) && p.z < balconyEdge && p.x > -3.2 && p.x < 3.6) {
            // Terracotta tiles, 30 cm, each a little different, with pale grout between.
            const double footprint = distance * pixelAngle / std::max(0.03, -d.y);
            const double tx = p.x / 0.3, tz = p.z / 0.3;
            const double fx = tx - std::floor(tx), fz = tz - std::floor(tz);
            const double groutWidth = 0.04 + footprint / 0.3;
            const double grout = std::max(smoothstep(groutWidth, 0.0, std::min(fx, 1 - fx)), smoothstep(groutWidth, 0.0, std::min(fz, 1 - fz)));
            const double tone = valueNoise(std::floor(tx) * 3.7, std::floor(tz) * 3.7, 5);
            Colour tile = mix(rgb(176, 92, 58), rgb(196, 116, 76), tone);
            tile = scale(tile, 1 + (valueNoise(p.x / 0.05, p.z / 0.05, 6) - 0.5) * 0.12 * std::clamp(1 - footprint / 0.02, 0.0, 1.0));
            const Colour c = mix(tile, rgb(205, 195, 180), grout * 0.75);
            *colour = {c.r * 1.05, c.g * 1.05, c.b * 1.05};
        } else if (d.y < -0.004) {
            // The town below: roofs and gardens in the haze, blocks of houses along streets.
            const double t = -25 / d.y;
            const double x = d.x * t, z = d.z * t;
            const double blockX = std::floor(x / 14), blockZ = std::floor(z / 11);
            const double inBlock = std::min(std::fabs(x / 14 - blockX - 0.5), std::fabs(z / 11 - blockZ - 0.5));
            const double house = valueNoise(blockX * 1.7, blockZ * 1.3, 21);
            Colour town = house > 0.45 ? mix(rgb(168, 84, 60), rgb(120, 60, 48), valueNoise(x / 5, z / 5, 23))
                                       : mix(rgb(190, 185, 172), rgb(150, 150, 145), valueNoise(x / 6, z / 6, 24));
            if (inBlock < 0.08) town = rgb(120, 118, 112);  // streets
            // Where a pixel spans whole houses, only their average colour is left.
            const double footprint = t * pixelAngle / std::max(0.01, -d.y);
            town = mix(rgb(165, 128, 108), town, std::clamp(1 - footprint / 8, 0.0, 1.0));
            town = mix(town, rgb(62, 88, 50), smoothstep(0.55, 0.65, fractalNoise(x / 30, z / 30, 3, 22)));
            // Seen through a lot of air: the town is mostly haze with its colours showing through.
            *colour = mix(town, lighting.haze, 0.35 + 0.6 * (1 - std::exp(-t / 700)));
        } else {
            *colour = skyColour(d, 213);
            // Hills on the horizon.
            const double angle = std::atan2(d.x, d.z);
            const double ridge = 0.012 + 0.02 * fractalNoise(angle * 6, 0.5, 3, 31);
            if (d.y < ridge) *colour = mix(*colour, rgb(120, 140, 150), 0.65);
        }
        return true;
    });

    cairo_t* cr = cairo_create(surface);
    Scene scene(cr, camera, lighting);
    // The house wall on the left with a balcony door, the balustrade along the edge.
    const Colour plaster = rgb(232, 220, 196);
    scene.quad({-3.2, 3.2, -4}, {-3.2, 3.2, balconyEdge}, {-3.2, 0, balconyEdge}, {-3.2, 0, -4}, plaster, 5);
    scene.quad({-3.19, 2.3, -2.6}, {-3.19, 2.3, -1.5}, {-3.19, 0, -1.5}, {-3.19, 0, -2.6}, rgb(90, 60, 40), 4);
    scene.quad({-3.18, 2.15, -2.5}, {-3.18, 2.15, -1.6}, {-3.18, 0.9, -1.6}, {-3.18, 0.9, -2.5}, rgb(120, 150, 170), 3);
    const Colour stone = rgb(225, 218, 205);
    scene.box({-3.2, 0.92, balconyEdge}, {3.6, 1.02, balconyEdge + 0.22}, stone);
    scene.box({-3.2, 0, balconyEdge + 0.02}, {3.6, 0.12, balconyEdge + 0.2}, stone);
    // Turned stone balusters: each a shaded column swelling in the middle.
    for (double x = -3.1; x < 3.55; x += 0.17) {
        const Vec3 bottom{x, 0.12, balconyEdge + 0.11}, top{x, 0.92, balconyEdge + 0.11};
        const Colour lit = lighting.shade(stone, (bottom + top) * 0.5, {0, 0, -1}, camera.eye());
        scene.add(camera.depth(bottom), [&camera, bottom, top, lit](cairo_t* c) {
            Point b, t;
            if (!camera.project(bottom, &b) || !camera.project(top, &t)) return;
            const double r = 0.045 * camera.pixelsPerMetre(bottom);
            cairo_move_to(c, b.x - r * 0.8, b.y);
            cairo_curve_to(c, b.x - r * 1.4, b.y + (t.y - b.y) * 0.3, t.x - r * 0.4, t.y - (t.y - b.y) * 0.45, t.x - r * 0.7, t.y);
            cairo_line_to(c, t.x + r * 0.7, t.y);
            cairo_curve_to(c, t.x + r * 0.4, t.y - (t.y - b.y) * 0.45, b.x + r * 1.4, b.y + (t.y - b.y) * 0.3, b.x + r * 0.8, b.y);
            cairo_close_path(c);
            cairo_pattern_t* g = cairo_pattern_create_linear(b.x - r * 1.2, 0, b.x + r * 1.2, 0);
            cairo_pattern_add_color_stop_rgb(g, 0, lit.r * 1.05, lit.g * 1.05, lit.b * 1.05);
            cairo_pattern_add_color_stop_rgb(g, 0.35, lit.r * 1.1, lit.g * 1.1, lit.b * 1.1);
            cairo_pattern_add_color_stop_rgb(g, 1, lit.r * 0.55, lit.g * 0.55, lit.b * 0.6);
            cairo_set_source(c, g);
            cairo_fill(c);
            cairo_pattern_destroy(g);
        });
    }
    // Flower pots in the corner.
    scene.box({2.6, 0, 0.7}, {3.1, 0.35, 1.2}, rgb(160, 80, 50));
    addTree(scene, {2.85, 0.3, 0.95}, 0.55, 0.28, random, rgb(60, 110, 45));

    // The three, arms round each other's shoulders, smiling at the camera.
    const Vec3 sunShadow{0.7, 0, 0.45};
    const double xs[3] = {-0.52, 0.02, 0.55};
    Look looks[3];
    looks[0] = randomLook(random);
    looks[0].hairStyle = HairStyle::Long;
    looks[0].hair = rgb(120, 80, 45);
    looks[0].shirt = rgb(235, 235, 228);
    looks[0].beard = false;
    looks[0].glasses = false;
    looks[0].build = 0.95;
    looks[1] = randomLook(random);
    looks[1].hairStyle = HairStyle::Short;
    looks[1].shirt = rgb(30, 35, 70);
    looks[1].shirtPrint = true;
    looks[1].glasses = true;
    looks[1].beard = false;
    looks[1].build = 1.1;
    looks[2] = randomLook(random);
    looks[2].hairStyle = HairStyle::Cap;
    looks[2].hair = rgb(40, 30, 25);
    looks[2].shirt = rgb(170, 40, 35);
    looks[2].beard = true;
    looks[2].build = 1.05;
    const double heights[3] = {1.68, 1.8, 1.76};
    for (int i = 0; i < 3; ++i) {
        Pose pose = standingPose(Facing::Front, heights[i], looks[i].build, random);
        pose.smile = true;
        pose.headTurn = (1 - i) * 0.25;
        if (i == 1) {
            // The middle one's arms lie on the others' shoulders.
            for (int s = 0; s < 2; ++s) {
                const double side = s == 0 ? -1 : 1;
                pose.elbow[s] = {side * 0.36, 1.27};
                pose.hand[s] = {side * 0.64, 1.3};
            }
        } else {
            // The outer arm hangs, the inner one goes behind the middle one's back.
            const int inner = i == 0 ? 1 : 0;
            const double side = i == 0 ? 1 : -1;
            pose.elbow[inner] = {side * 0.27, 1.12};
            pose.hand[inner] = {side * 0.4, 1.05};
        }
        addFigure(scene, {xs[i], 0, 0.25 + (i == 1 ? 0.1 : 0)}, pose, looks[i], -0.8, {0.15, 0.12, 0.08}, i == 1 ? -0.2 : 0, true,
                  nullptr, sunShadow);
    }
    scene.render();
    cairo_destroy(cr);

    Film film;
    film.seed = 213;
    film.balance = {1.02, 1.0, 0.96};
    film.grain = 0.025;
    film.bloomThreshold = 0.88;
    film.contrast = 1.1;
    film.saturation = 1.08;
    developPhoto(surface, film);
}

} // namespace quillox::pictures
