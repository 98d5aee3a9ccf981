// The base of the texture family. It answers every parameter and group
// operation of the host once, for its own five noise parameters (global indices
// 0 to 4, group 0 "Noise") and for those of a subclass, which it reaches through
// the smaller sub-group interface below, numbered from 0 and shifted behind its
// own. A subclass never implements the host's parameter operations itself.
#ifndef VEXIL_TEXTURES_BASE_TEXTURE_H
#define VEXIL_TEXTURES_BASE_TEXTURE_H

#include <cstdint>

#include "noise/Conversions.h"
#include "noise/Perlin.h"
#include "plugin/OrzaPlugin.h"
#include "textures/ParameterTable.h"

class BaseTexture : public OrzaPlugin::Texture {
public:
    // Global indices of the base parameters (rows of the table in BaseTexture.cpp);
    // index kBaseParameters + i is local index i.
    enum : unsigned int {
        kTurbulence = 0,
        kOctaves = 1,
        kOmega = 2,
        kVariation = 3,
        kSeed = 4,
        kBaseParameters = 5
    };

    BaseTexture() noexcept;
    ~BaseTexture() override = default;

    OrzaPlugin::Object* makeCopy() const override;

    OrzaPlugin::String getLabel() const override;
    OrzaPlugin::String getVersion() const override;
    OrzaPlugin::String getDescription() const override;

    unsigned int getParameters() const override;
    OrzaPlugin::String getParameterName(unsigned int i) const override;
    OrzaPlugin::List<OrzaPlugin::String> getParameterValues(unsigned int i) const override;
    OrzaPlugin::String getParameterDescription(unsigned int i) const override;
    int getParameterType(unsigned int i) const override;

    bool getParameterValue(unsigned int i, bool& value) const override;
    bool getParameterValue(unsigned int i, int& value) const override;
    bool getParameterValue(unsigned int i, float& value) const override;
    bool getParameterValue(unsigned int i, OrzaPlugin::String& value) const override;
    bool getParameterValue(unsigned int i, OrzaPlugin::Color& value) const override;
    bool setParameterValue(unsigned int i, bool value) override;
    bool setParameterValue(unsigned int i, int value) override;
    bool setParameterValue(unsigned int i, float value) override;
    bool setParameterValue(unsigned int i, const OrzaPlugin::String& value) override;
    bool setParameterValue(unsigned int i, const OrzaPlugin::Color& value) override;
    // The interface's non-virtual setters (texts as const char* or std::string,
    // doubles, other integers), which the overrides above would otherwise hide
    // from calls through a texture of this family.
    using OrzaPlugin::Object::setParameterValue;

    unsigned int getGroups() const override;
    OrzaPlugin::String getGroupName(unsigned int g) const override;
    unsigned int getGroupItems(unsigned int g) const override;
    int getGroupItem(unsigned int g, unsigned int i) const override;

    // Paints nothing: the output colour keeps what the host put there.
    void askColor(void* context) const override;

    // Sub-group interface (local parameter index i, sub-group index g), in
    // its binary slot order. Text and colour accessors stand get, get, set, set.
    virtual unsigned int subGroupCount() const;
    virtual OrzaPlugin::String subGroupName(unsigned int g) const;
    virtual unsigned int subGroupItems(unsigned int g) const;
    virtual unsigned int subGroupItem(unsigned int g, unsigned int i) const;
    virtual unsigned int subGroupParameters() const;
    virtual OrzaPlugin::String subGroupParameterName(unsigned int i) const;
    virtual int subGroupParameterType(unsigned int i) const;
    virtual bool getValue(unsigned int i, float& value) const;
    virtual bool setValue(unsigned int i, float value);
    virtual bool getValue(unsigned int i, int& value) const;
    virtual bool setValue(unsigned int i, int value);
    virtual bool getValue(unsigned int i, bool& value) const;
    virtual bool setValue(unsigned int i, bool value);
    virtual bool getValue(unsigned int i, OrzaPlugin::String& value) const;
    virtual bool getValue(unsigned int i, OrzaPlugin::Color& value) const;
    virtual bool setValue(unsigned int i, const OrzaPlugin::String& value);
    virtual bool setValue(unsigned int i, const OrzaPlugin::Color& value);
    virtual OrzaPlugin::List<OrzaPlugin::String> subGroupParameterValues(unsigned int i) const;
    // A subclass that answers true hides the parameter from the host (type 0);
    // its value stays readable and writable.
    virtual bool repressTurbulence() const;
    virtual bool repressOmega() const;
    virtual bool repressVariation() const;

    // The point displaced by turbulence times the noise vector at it; the point
    // itself, bit for bit, when turbulence is zero of either sign.
    OrzaPlugin::Point turbulent(OrzaPlugin::Point point) const noexcept {
        return turbulence == 0.0f ? point : displaced(point);
    }
    // [0, 1]; NaN passes through.
    float clamp(float value) const noexcept {
        if (value < 0.0f) return 0.0f;
        return value > 1.0f ? 1.0f : value;
    }
    // Nearest integer, halves toward positive infinity; NaN passes through.
    float round(float value) const noexcept {
        const float below = vexil::floorFloat(value);
        const float fraction = value - below;
        // A NaN fraction fails the test and takes the ceiling, which is NaN too.
        return vexil::chooseFloat(fraction < 0.5f, below, vexil::ceilFloat(value));
    }

protected:
    BaseTexture(const BaseTexture&) = default;
    BaseTexture& operator=(const BaseTexture&) = delete;

    // The record: this order and these types are what a copy or a debugger
    // sees, and are pinned in LinesTexture.cpp.
    std::int32_t octaves;
    float omega;
    float variation;
    float turbulence;
    vexil::Perlin noiseCoefficients;  // always derived from seed
    std::int32_t seed;

    friend struct TextureRecordAccess;  // tests
    friend struct TextureRecordLayout;
    friend struct BaseTextureParameters;

private:
    // Host operations on the base parameters: the table's answer for i < 5 of
    // the value's type, else the sub-group's for i - 5.
    template <typename T>
    bool getTyped(unsigned int i, T& value) const;
    template <typename T>
    bool setTyped(unsigned int i, const T& value);

    // Non-zero turbulence: the noise vector work, kept out of line.
    OrzaPlugin::Point displaced(OrzaPlugin::Point point) const noexcept;
};

#endif  // VEXIL_TEXTURES_BASE_TEXTURE_H
