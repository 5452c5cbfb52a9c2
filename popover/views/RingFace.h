#pragma once

#include "design/Kit.h"
#include "design/values/VelmoTheme.h"

#include <array>

class QPainter;

namespace velmo::popover {

// What the ring's face shows, as plain values presented now.
struct RingFaceLook {
    bool dark = false;
    double progress = 0; // the drawn ring value, 0...1
    int hour = 12;       // the local hour, for the tint of the time of day
    double labelOpacity = 0.36;
    double aquaGlow = 0; // the inner aqua line's opacity
};

// The glassy orb with the word "Polish": nine layers and, under them, two warm shadows. Its
// colours follow the ring value on every redraw; nothing here keeps state.
namespace ringface {

constexpr double kDiameter = 96;
constexpr double kLabelPx = 18;
inline constexpr const char* kLabelFace = "Fraunces9pt-Italic";
constexpr design::Color kShadowBrown = design::Color::srgb(0.22, 0.16, 0.07);

// The ring value's colour of the pressure ramp, tinted for the hour.
design::Color tint(double progress, int hour);
// The surface gradient's three stops mixed toward the tint (more in the dark look).
std::array<design::GradientStop, 3> faceStops(bool dark, const design::Color& tint);
// The label's colours, top to bottom.
std::array<design::Color, 3> labelGradient(bool dark, const design::Color& tint);
// The label's glow, from the untinted ramp colour.
design::Color labelShadow(bool dark, double progress);
// The orb's two shadows, the faint close one first.
std::array<design::Shadow, 2> orbShadows();

// Draws the orb (layers 1 to 8) with its shadows, centred in `face` (96 by 96).
void paint(QPainter& p, design::Kit& kit, const QRectF& face, const RingFaceLook& look,
           int logicalDpiY);

} // namespace ringface

} // namespace velmo::popover
