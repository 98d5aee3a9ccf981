/*
 * Measures and draws single lines of text with one FreeType face. Positions are summed in 26.6
 * fixed point, 64 units to a pixel, and become whole pixels only at the end or when a glyph is
 * placed. Each load overwrites the face's one glyph slot, so a glyph is used up before the next is
 * loaded.
 */
#include "tool/image/Lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "tool/base/Errors.h"

namespace vexil::host {

// The face goes before the library it belongs to. The null checks serve a constructor that threw
// halfway, where face_ is already built and still gets destroyed.
struct Lettering::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

Lettering::Lettering(const std::string& path, int pixelSize) : face_(std::make_unique<Face>()) {
    if (FT_Init_FreeType(&face_->library) != 0) throw RuntimeError("cannot start FreeType");
    if (FT_New_Face(face_->library, path.c_str(), 0, &face_->face) != 0)
        throw RuntimeError("cannot load the font " + path + " (install fonts-dejavu-core, or set VEXIL_FONT)");
    if (FT_Set_Pixel_Sizes(face_->face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
        throw RuntimeError("the font " + path + " has no size of " + std::to_string(pixelSize) + " pixels");
}

// Defined here because unique_ptr needs the complete Face to delete it.
Lettering::~Lettering() = default;

// FreeType's metrics are in 26.6 fixed point.
int Lettering::ascent() const { return static_cast<int>((face_->face->size->metrics.ascender + 63) >> 6); }
// Adding 63 before the shift rounds up: 1100 units, about 17.2 pixels, give 18.
int Lettering::lineHeight() const { return static_cast<int>((face_->face->size->metrics.height + 63) >> 6); }

int Lettering::width(const std::string& text) const {
    long advance = 0;
    for (const unsigned char c : text) {
        // A character that fails to load adds no width, just as draw skips it without moving the
        // pen.
        if (FT_Load_Char(face_->face, c, FT_LOAD_DEFAULT) == 0) advance += face_->face->glyph->advance.x;
    }
    return static_cast<int>((advance + 63) >> 6);
}

void Lettering::draw(Image& image, int x, int y, const std::string& text, const OrzaPlugin::Color& colour) const {
    const float ink[3] = {colour.r, colour.g, colour.b};
    long penX = static_cast<long>(x) << 6;
    const int baseline = y + ascent();
    for (const unsigned char c : text) {
        if (FT_Load_Char(face_->face, c, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot glyph = face_->face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        const int left = static_cast<int>(penX >> 6) + glyph->bitmap_left;
        // bitmap_top counts upwards from the baseline, while image rows count downwards.
        const int top = baseline - glyph->bitmap_top;
        for (unsigned int row = 0; row < bitmap.rows; ++row) {
            const int py = top + static_cast<int>(row);
            if (py < 0 || py >= image.height) continue;
            for (unsigned int column = 0; column < bitmap.width; ++column) {
                const int px = left + static_cast<int>(column);
                if (px < 0 || px >= image.width) continue;
                // Coverage blends in linear light, where the image's values live.
                const float a = bitmap.buffer[static_cast<long>(row) * bitmap.pitch + column] / 255.0f;
                float* p = image.at(px, py);
                // With coverage 0.25, a value of 0.8 under ink 0 becomes 0.6.
                for (int k = 0; k < 3; ++k) p[k] = p[k] * (1.0f - a) + ink[k] * a;
            }
        }
        penX += glyph->advance.x;
    }
}

}  // namespace vexil::host
