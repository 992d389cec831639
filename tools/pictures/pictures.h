// pictures.h - one drawing routine per bitmap of the show.
//
// Each routine draws the whole picture into an RGB surface of the bitmap's exact size. Photographs
// are drawn as scenes (a perspective camera, light, people, props) and then "developed" with the
// grain, softness and vignetting of a small 2005 camera (photo_finish.h).
#pragma once

#include <cairo.h>

namespace quillox::pictures {

// Cards, logo, pattern and flat colours (cards.cpp).
void drawGreyPixel(cairo_surface_t* surface);         // 101
void drawTitleWord(cairo_surface_t* surface);         // 121
void drawTintPixel(cairo_surface_t* surface);         // 122
void drawCloudPattern(cairo_surface_t* surface);      // 131
void drawDialogBanner(cairo_surface_t* surface);      // 169
void drawCompetitionsCard(cairo_surface_t* surface);  // 182
void drawEventCard(cairo_surface_t* surface);         // 183
void drawClosingCard(cairo_surface_t* surface);       // 197
void drawSmiley(cairo_surface_t* surface);            // 214

// Photographs and the slides built on them.
void drawMusiciansPhoto(cairo_surface_t* surface);    // 106
void drawPortraitFrame(cairo_surface_t* surface);     // 138
void drawBeerLabelPhoto(cairo_surface_t* surface);    // 180
void drawEarlierEventsSlide(cairo_surface_t* surface);// 201
void drawLongTablePhoto(cairo_surface_t* surface);    // 203
void drawSnackTablePhoto(cairo_surface_t* surface);   // 206
void drawBigScreenPhoto(cairo_surface_t* surface);    // 209
void drawStandingHallPhoto(cairo_surface_t* surface); // 210
void drawMonitorThrowPhoto(cairo_surface_t* surface); // 211
void drawStagePhoto(cairo_surface_t* surface);        // 212
void drawBalconyPhoto(cairo_surface_t* surface);      // 213

// The hall with people standing about, from a given gathering (seeded by its year), at any size.
void drawHallSnapshot(cairo_surface_t* surface, int year);

} // namespace quillox::pictures
