// Parallel lines: slabs around every integer value of one coordinate (the
// axis), each as wide as the line width, laid across a fill colour. Options
// give every line its own random width, blend every gap towards a second colour
// by a random weight drawn once per gap, swap line and fill colours, and
// displace the sample point by turbulence first.
#ifndef VEXIL_TEXTURES_LINES_TEXTURE_H
#define VEXIL_TEXTURES_LINES_TEXTURE_H

#include "textures/BaseTexture.h"

class LinesTexture : public BaseTexture {
public:
    // Local indices of the "Vexil Options" sub-group (rows of the table in LinesTexture.cpp).
    enum : unsigned int {
        kLineWidth = 0,
        kLineColor = 1,
        kFillColor = 2,
        kInvert = 3,
        kRandomFill = 4,
        kRandomScale = 5,
        kRandomColor = 6,
        kAxis = 7,
        kParameters = 8
    };

    // The defaults: every new object is identical in every field.
    LinesTexture();
    ~LinesTexture() override = default;

    // A deep copy: shares no storage with this object.
    OrzaPlugin::Object* makeCopy() const override;

    OrzaPlugin::String getLabel() const override;
    OrzaPlugin::String getVersion() const override;
    OrzaPlugin::String getDescription() const override;

    // Reads the position, writes one colour; const and allocation-free.
    void askColor(void* context) const override;

    unsigned int subGroupCount() const override;
    OrzaPlugin::String subGroupName(unsigned int g) const override;
    unsigned int subGroupItems(unsigned int g) const override;
    unsigned int subGroupItem(unsigned int g, unsigned int i) const override;
    unsigned int subGroupParameters() const override;
    OrzaPlugin::String subGroupParameterName(unsigned int i) const override;
    int subGroupParameterType(unsigned int i) const override;
    using BaseTexture::getValue;
    using BaseTexture::setValue;
    bool getValue(unsigned int i, float& value) const override;
    bool setValue(unsigned int i, float value) override;
    bool getValue(unsigned int i, bool& value) const override;
    bool setValue(unsigned int i, bool value) override;
    bool getValue(unsigned int i, OrzaPlugin::String& value) const override;
    bool getValue(unsigned int i, OrzaPlugin::Color& value) const override;
    bool setValue(unsigned int i, const OrzaPlugin::String& value) override;
    bool setValue(unsigned int i, const OrzaPlugin::Color& value) override;
    OrzaPlugin::List<OrzaPlugin::String> subGroupParameterValues(unsigned int i) const override;

protected:
    LinesTexture(const LinesTexture&) = default;

    float lineWidth;
    bool randomScale;
    bool randomColor;
    OrzaPlugin::Color fillColor;
    OrzaPlugin::Color lineColor;
    OrzaPlugin::Color randomFillColor;
    OrzaPlugin::String axis;
    bool invert;
    OrzaPlugin::List<OrzaPlugin::String> axisValues;  // the choices of "Axis"

    friend struct TextureRecordAccess;  // tests
    friend struct TextureRecordLayout;
    friend struct LinesTextureParameters;

private:
    OrzaPlugin::Color colorAt(const OrzaPlugin::Point& q) const noexcept;
    __attribute__((noinline)) void askColorDisplaced(void* context) const noexcept;
};

#endif  // VEXIL_TEXTURES_LINES_TEXTURE_H
