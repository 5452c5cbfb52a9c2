#pragma once

#include "design/values/Color.h"
#include "runtime/Scheduler.h"

#include <array>

namespace velmo::design {

struct GradientStop {
    Color color;
    double location = 0;

    bool operator==(const GradientStop&) const = default;
};

// The one source of colour: a fixed palette, the look-dependent surface gradient, the ring's
// pressure ramp and the hour-of-day tint. Everything here is a constant or a pure function.
struct VelmoTheme {
    bool isDark = false;

    static constexpr Color ink = Color::srgb(0.102, 0.102, 0.110);
    // What `ink` is to a light surface, this is to a dark one.
    static constexpr Color inkOnDark = Color::srgb(0.949, 0.949, 0.969);
    static constexpr Color inkSecondary = Color::srgb(0.290, 0.290, 0.306);
    static constexpr Color inkMuted = Color::srgb(0.471, 0.463, 0.463);
    static constexpr Color inkFaint = Color::srgb(0.627, 0.620, 0.604);
    static constexpr Color aqua = Color::srgb(0.494, 0.820, 0.804);
    static constexpr Color teal = Color::srgb(0.423, 0.659, 0.643);
    static constexpr Color tealDeep = Color::srgb(0.239, 0.463, 0.447);
    static constexpr Color mintPale = Color::srgb(0.749, 0.878, 0.800);
    static constexpr Color green = Color::srgb(0.369, 0.796, 0.533);
    static constexpr Color yellow = Color::srgb(0.949, 0.769, 0.165);
    static constexpr Color orange = Color::srgb(0.945, 0.525, 0.125);
    static constexpr Color red = Color::srgb(0.902, 0.235, 0.157);
    static constexpr Color redDeep = Color::srgb(0.780, 0.247, 0.196);
    static constexpr Color gold = Color::srgb(0.894, 0.643, 0.345);
    static constexpr Color coral = Color::srgb(0.894, 0.392, 0.329);
    static constexpr Color bronze = Color::srgb(0.710, 0.494, 0.212);
    static constexpr Color glassHighlight = Color::srgb(1, 1, 1, 0.32);
    static constexpr Color warmShadow = Color::srgb(0.549, 0.431, 0.275, 0.14);
    static constexpr Color glassEdge = Color::srgb(1, 1, 1, 0.45);

    static constexpr std::array<GradientStop, 7> pressureStops{{
        {aqua, 0.00},
        {teal, 0.22},
        {green, 0.40},
        {yellow, 0.56},
        {orange, 0.74},
        {red, 0.90},
        {redDeep, 1.00},
    }};

    // The ink of primary words: headlines, names, titles.
    static constexpr Color primaryInk(bool dark) { return dark ? inkOnDark : ink; }

    // The ring value (nominally 0...1) as a colour of the ramp.
    static Color pressureColor(double value);
    // A colour nudged toward the light of the hour (0-23).
    static Color tinted(const Color& color, int hour);
    // The same for the current local hour.
    static Color tinted(const Color& color, const runtime::Scheduler& scheduler) {
        return tinted(color, scheduler.localHour());
    }
    // Three stops, top to bottom; the caller chooses direction and frame.
    std::array<GradientStop, 3> surfaceGradient() const;

    bool operator==(const VelmoTheme&) const = default;
};

} // namespace velmo::design
