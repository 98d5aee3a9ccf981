// The determinism battery's item hashes on the reference build. Regenerate with
// `vexil_battery --print-golden` only for a change that is meant to alter colours.
// This table serves builds with VEXIL_PORTABLE_COS, whose module it was written
// from; the same on every target, as their cosine is.
#include "host/Battery.h"

namespace vexil::host {

namespace {
constexpr BatteryGolden kGolden[] = {
    {"defaults", 0x0048f2d0bfb4f923ull},
    {"invert", 0x5bb44df0a6966927ull},
    {"random scale", 0x85473957ccb645f3ull},
    {"random color", 0xb8b763dbd12dfa63ull},
    {"random scale and color, inverted", 0xd407da5b41c3b5f2ull},
    {"line width 0", 0x8b7d3eed6d5a1ddaull},
    {"line width 0.3", 0x198edc6010e6d50cull},
    {"line width 1", 0x93c0dd4e2c0b24c7ull},
    {"line width 1.5", 0xed1531e468965efaull},
    {"line width -0.2", 0xc201d3b934a3c51bull},
    {"line width inf", 0x0c662d55d37a37d8ull},
    {"line width nan", 0xeaa3b2e505eecf48ull},
    {"colours outside [0, 1]", 0x0c2ca75197e6e20eull},
    {"axis \"Y\"", 0xec7244475b08d172ull},
    {"axis \"Z\"", 0x5b538bbb0b7e3b3full},
    {"axis \"W\"", 0xeaa3b2e505eecf48ull},
    {"axis \"x\"", 0xeaa3b2e505eecf48ull},
    {"axis \"XY\"", 0xeaa3b2e505eecf48ull},
    {"axis \"\"", 0xeaa3b2e505eecf48ull},
    {"axis without text", 0xeaa3b2e505eecf48ull},
    {"turbulence 0.6, octaves 1", 0x79ba4490431317c4ull},
    {"turbulence 0.6, octaves 4", 0xa28d164dd45a5716ull},
    {"turbulence 0.6, octaves 8", 0xcbb01bffc8d4621bull},
    {"turbulence 0.6, octaves 16", 0xb2f5c783c811c5aeull},
    {"turbulence 0.6, octaves 31", 0xa1238436148c51fdull},
    {"turbulence 1.5, omega 0.5, variation 2, seed 7, octaves 4", 0xe43ec4557e9848a8ull},
    {"turbulence 0.25, omega 0.9, variation 0.5, seed 374, octaves 8", 0x51b4bf48759cd57aull},
    {"turbulence -0.8, omega -0.3, variation 3, seed -5, octaves 3", 0x76a3f724cf6c676dull},
    {"turbulence 3, omega 0.15, variation 1.5, seed 1000, octaves 0", 0x6fcdbf0813c03d7bull},
    {"turbulence 0.6, omega 1, variation 1, seed 118, octaves 12", 0xc78789b3858d6cb8ull},
    {"turbulence 0.4, axis Z, octaves 31", 0x6fb7fdeef06cdab3ull},
};
}  // namespace

std::span<const BatteryGolden> batteryGolden() { return kGolden; }

}  // namespace vexil::host
