// Answers requests on standard input with the values the real code computes,
// one line per answer, for tests/reference/check_module.py to compare with the
// independent models. Numbers come in any form strtod reads (hex floats keep
// them exact); doubles go out as hex floats, colour channels as the hex words
// of their bits.
//
//   perlin K0 K1 K2                      coefficients for the noise requests
//   noise2 X Y | noise3 X Y Z            one octave of value noise
//   fractal2 X Y DIVISOR FREQUENCY OCTAVES
//   vector3 X Y Z DIVISOR FREQUENCY OCTAVES   three doubles
//   texture                              a new object of the loaded module
//   set INDEX float|int|bool|text V | set INDEX colour R G B
//   colour X Y Z                         a colour request at that point
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "noise/Perlin.h"
#include "tests/LoadedModule.h"

using namespace vexil;  // host::, test::

namespace {

double number(std::istream& in) {
    std::string word;
    if (!(in >> word)) throw std::runtime_error("a number is missing");
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (*end != '\0') throw std::runtime_error("not a number: " + word);
    return v;
}

void printDouble(double v) { std::printf(" %a", v); }

}  // namespace

int main() {
    Perlin noise{0, 0, 0};
    std::optional<host::TextureObject> texture;
    std::string line;
    for (long lineNumber = 1; std::getline(std::cin, line); ++lineNumber) {
        std::istringstream in(line);
        std::string request;
        if (!(in >> request)) continue;
        try {
            if (request == "perlin") {
                noise.k0 = static_cast<std::uint32_t>(number(in));
                noise.k1 = static_cast<std::uint32_t>(number(in));
                noise.k2 = static_cast<std::uint32_t>(number(in));
                continue;
            }
            if (request == "noise2") {
                const double x = number(in), y = number(in);
                printDouble(noise.ValueNoise2D(x, y));
            } else if (request == "noise3") {
                const double x = number(in), y = number(in), z = number(in);
                printDouble(noise.ValueNoise3D(x, y, z));
            } else if (request == "fractal2") {
                const double x = number(in), y = number(in), divisor = number(in), frequency = number(in);
                printDouble(noise.PerlinNoise2D(x, y, divisor, frequency, static_cast<int>(number(in))));
            } else if (request == "vector3") {
                const double x = number(in), y = number(in), z = number(in), divisor = number(in),
                             frequency = number(in);
                double out[3];
                noise.PerlinVectorNoise3D(x, y, z, divisor, frequency, static_cast<int>(number(in)), out);
                for (double v : out) printDouble(v);
            } else if (request == "texture") {
                texture.emplace(test::newTexture());
                continue;
            } else if (request == "set") {
                if (!texture) throw std::runtime_error("set before texture");
                const auto index = static_cast<unsigned>(number(in));
                std::string kind;
                in >> kind;
                host::Value value;
                if (kind == "float") value = static_cast<float>(number(in));
                else if (kind == "int") value = static_cast<int>(number(in));
                else if (kind == "bool") value = number(in) != 0.0;
                else if (kind == "text") {
                    std::string text;
                    in >> text;
                    value = host::Text(text);
                } else if (kind == "colour") {
                    const float r = static_cast<float>(number(in)), g = static_cast<float>(number(in)),
                                b = static_cast<float>(number(in));
                    value = OrzaPlugin::Color{r, g, b};
                } else {
                    throw std::runtime_error("unknown kind " + kind);
                }
                if (!texture->setValue(index, value)) throw std::runtime_error("the module declined the value");
                continue;
            } else if (request == "colour") {
                if (!texture) throw std::runtime_error("colour before texture");
                const float x = static_cast<float>(number(in)), y = static_cast<float>(number(in)),
                            z = static_cast<float>(number(in));
                const OrzaPlugin::Color c = texture->colorAt({x, y, z});
                for (float v : {c.r, c.g, c.b}) std::printf(" %08x", std::bit_cast<std::uint32_t>(v));
            } else {
                throw std::runtime_error("unknown request");
            }
            std::printf("\n");
        } catch (const std::exception& error) {
            std::fprintf(stderr, "module_values: line %ld: %s: %s\n", lineNumber, error.what(), line.c_str());
            return 2;
        }
    }
    return 0;
}
