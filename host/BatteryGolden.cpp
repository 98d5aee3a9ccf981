// The determinism battery's golden item hashes, every cosine's in one table:
// the noise takes its weights from its own correctly rounded cosine, or in a
// VEXIL_LIBM_COS build from the C library's cos, and glibc's variants of that
// paint two kinds of bits (with fused multiply-adds and without) where the
// battery seeks out the most fragile samples. A module is held to the column
// of its cosine, which its witness items tell. `vexil_battery --print-golden
// MODULE` prints the rows with that module's column measured; paste them here
// only for a change that is meant to alter colours.
#include <array>
#include <cstddef>

#include "host/Battery.h"

namespace vexil::host {

namespace {

constexpr BatteryGoldenRow kRows[] = {
    // item, portable cosine, glibc fused variants, glibc unfused variants
    {"defaults", 0x0048f2d0bfb4f923ull, 0x0048f2d0bfb4f923ull, 0x0048f2d0bfb4f923ull},
    {"invert", 0x5bb44df0a6966927ull, 0x5bb44df0a6966927ull, 0x5bb44df0a6966927ull},
    {"random scale", 0x85473957ccb645f3ull, 0x85473957ccb645f3ull, 0x85473957ccb645f3ull},
    {"random color", 0xb8b763dbd12dfa63ull, 0xb8b763dbd12dfa63ull, 0xb8b763dbd12dfa63ull},
    {"random scale and color, inverted", 0xd407da5b41c3b5f2ull, 0xd407da5b41c3b5f2ull, 0xd407da5b41c3b5f2ull},
    {"line width 0", 0x8b7d3eed6d5a1ddaull, 0x8b7d3eed6d5a1ddaull, 0x8b7d3eed6d5a1ddaull},
    {"line width 0.3", 0x198edc6010e6d50cull, 0x198edc6010e6d50cull, 0x198edc6010e6d50cull},
    {"line width 1", 0x93c0dd4e2c0b24c7ull, 0x93c0dd4e2c0b24c7ull, 0x93c0dd4e2c0b24c7ull},
    {"line width 1.5", 0xed1531e468965efaull, 0xed1531e468965efaull, 0xed1531e468965efaull},
    {"line width -0.2", 0xc201d3b934a3c51bull, 0xc201d3b934a3c51bull, 0xc201d3b934a3c51bull},
    {"line width inf", 0x0c662d55d37a37d8ull, 0x0c662d55d37a37d8ull, 0x0c662d55d37a37d8ull},
    {"line width nan", 0xeaa3b2e505eecf48ull, 0xeaa3b2e505eecf48ull, 0xeaa3b2e505eecf48ull},
    {"colours outside [0, 1]", 0x0c2ca75197e6e20eull, 0x0c2ca75197e6e20eull, 0x0c2ca75197e6e20eull},
    {"axis \"Y\"", 0xec7244475b08d172ull, 0xec7244475b08d172ull, 0xec7244475b08d172ull},
    {"axis \"Z\"", 0x5b538bbb0b7e3b3full, 0x5b538bbb0b7e3b3full, 0x5b538bbb0b7e3b3full},
    {"axis \"W\"", 0xeaa3b2e505eecf48ull, 0xeaa3b2e505eecf48ull, 0xeaa3b2e505eecf48ull},
    {"axis \"x\"", 0xeaa3b2e505eecf48ull, 0xeaa3b2e505eecf48ull, 0xeaa3b2e505eecf48ull},
    {"axis \"XY\"", 0xeaa3b2e505eecf48ull, 0xeaa3b2e505eecf48ull, 0xeaa3b2e505eecf48ull},
    {"axis \"\"", 0xeaa3b2e505eecf48ull, 0xeaa3b2e505eecf48ull, 0xeaa3b2e505eecf48ull},
    {"axis without text", 0xeaa3b2e505eecf48ull, 0xeaa3b2e505eecf48ull, 0xeaa3b2e505eecf48ull},
    {"turbulence 0.6, octaves 1", 0x79ba4490431317c4ull, 0x79ba4490431317c4ull, 0x79ba4490431317c4ull},
    {"turbulence 0.6, octaves 4", 0xa28d164dd45a5716ull, 0xa28d164dd45a5716ull, 0xa28d164dd45a5716ull},
    {"turbulence 0.6, octaves 8", 0xcbb01bffc8d4621bull, 0xcbb01bffc8d4621bull, 0xcbb01bffc8d4621bull},
    {"turbulence 0.6, octaves 16", 0xb2f5c783c811c5aeull, 0xb2f5c783c811c5aeull, 0xb2f5c783c811c5aeull},
    {"turbulence 0.6, octaves 31", 0xa1238436148c51fdull, 0xa1238436148c51fdull, 0xa1238436148c51fdull},
    {"turbulence 1.5, omega 0.5, variation 2, seed 7, octaves 4", 0xe43ec4557e9848a8ull, 0xe43ec4557e9848a8ull, 0xe43ec4557e9848a8ull},
    {"turbulence 0.25, omega 0.9, variation 0.5, seed 374, octaves 8", 0x51b4bf48759cd57aull, 0x51b4bf48759cd57aull, 0x51b4bf48759cd57aull},
    {"turbulence -0.8, omega -0.3, variation 3, seed -5, octaves 3", 0x76a3f724cf6c676dull, 0x76a3f724cf6c676dull, 0x76a3f724cf6c676dull},
    {"turbulence 3, omega 0.15, variation 1.5, seed 1000, octaves 0", 0x6fcdbf0813c03d7bull, 0x6fcdbf0813c03d7bull, 0x6fcdbf0813c03d7bull},
    {"turbulence 0.6, omega 1, variation 1, seed 118, octaves 12", 0xc78789b3858d6cb8ull, 0xc78789b3858d6cb8ull, 0xc78789b3858d6cb8ull},
    {"turbulence 0.4, axis Z, octaves 31", 0x6fb7fdeef06cdab3ull, 0x6fb7fdeef06cdab3ull, 0x6fb7fdeef06cdab3ull},
    {"cosine witnesses, octaves 16", 0x37139292c09f4092ull, 0x3f2e1b6ff3e9d59full, 0xf749cad4abe3a277ull},
    {"cosine witnesses, octaves 31", 0x46a8dbfa69c83160ull, 0xc7ca244613d932b1ull, 0x6e01c815cc51dac8ull},
};

constexpr std::array<BatteryGolden, std::size(kRows)> columnOf(BatteryCosine cosine) {
    std::array<BatteryGolden, std::size(kRows)> golden{};
    for (std::size_t i = 0; i < golden.size(); ++i) golden[i] = {kRows[i].item, kRows[i].hash(cosine)};
    return golden;
}

constexpr std::array<BatteryGolden, std::size(kRows)> kColumns[] = {
    columnOf(BatteryCosine::Portable), columnOf(BatteryCosine::LibmFused), columnOf(BatteryCosine::LibmUnfused)};
static_assert(std::size(kColumns) == std::size(kBatteryCosines));

}  // namespace

std::span<const BatteryGoldenRow> batteryGoldenRows() { return kRows; }
std::span<const BatteryGolden> batteryGolden(BatteryCosine cosine) { return kColumns[static_cast<int>(cosine)]; }

}  // namespace vexil::host
