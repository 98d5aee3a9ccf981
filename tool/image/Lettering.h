// Text drawn into images, for the legends of contact sheets: one face of a
// TrueType font rasterised by FreeType, blended into the float image by its
// coverage.
#ifndef VEXIL_TOOL_IMAGE_LETTERING_H
#define VEXIL_TOOL_IMAGE_LETTERING_H

#include <memory>
#include <string>

#include "tool/image/Image.h"

namespace vexil::host {

// The face a legend uses unless VEXIL_FONT names another: Debian's fonts-dejavu-core.
inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class Lettering {
public:
    // The font at path, at a height of pixelSize pixels; a RuntimeError naming
    // the file when FreeType cannot open it.
    Lettering(const std::string& path, int pixelSize);
    ~Lettering();
    Lettering(const Lettering&) = delete;
    Lettering& operator=(const Lettering&) = delete;

    // Pixels from the top of a line to its baseline, and a line's whole height.
    int ascent() const;
    int lineHeight() const;
    // The advance of text (UTF-8 read as bytes: legends are ASCII), in pixels.
    int width(const std::string& text) const;
    // Draws text with its line's top-left corner at (x, y), clipped to the image.
    void draw(Image& image, int x, int y, const std::string& text, const OrzaPlugin::Color& colour) const;

private:
    struct Face;
    std::unique_ptr<Face> face_;
};

}  // namespace vexil::host

#endif  // VEXIL_TOOL_IMAGE_LETTERING_H
