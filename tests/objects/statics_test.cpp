// The module-wide statics, as a unit that includes them sees them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "module/Statics.h"
#include "tests/objects/Fixtures.h"

namespace {

TEST(Statics, EachUnitHasItsPrecisionsAndAnEmptyLog) {
    EXPECT_EQ(Orza::PrecisionMin, FLT_MIN);
    EXPECT_EQ(Orza::PrecisionMax, FLT_MAX);
    EXPECT_TRUE(x::GlobalLog.empty());
}

TEST(Statics, TheSharedDefaultsExistOnceWithTheirValues) {
    const Orza::Object& lazy = x::iconnector<Orza::Object>::xlazy;
    EXPECT_EQ(lazy.GetType(), Orza::Object::TypeObject);
    EXPECT_EQ(vexil::test::str(lazy.GetName()), "");
    // The object-model unit answers an empty const handle with the very same object.
    const Orza::Handle empty;
    EXPECT_EQ(&*empty, &lazy);
    vexil::test::Node owner("o", Orza::Object::TypeObject, 1);
    EXPECT_EQ(owner.GetSubObjectType(0), Orza::Object::TypeObject);

    const OrzaPlugin::Texture& texture = x::iconnector<OrzaPlugin::Texture>::xlazy;
    EXPECT_EQ(texture.getParameters(), 0u);
    EXPECT_EQ(x::texture<float>::xblack.r, 0.0f);
    EXPECT_EQ(x::texture<float>::xblack.g, 0.0f);
    EXPECT_EQ(x::texture<float>::xblack.b, 0.0f);
    const float corners[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    EXPECT_EQ(std::memcmp(x::TextureCoordinates<float>::xdefault.uv, corners, sizeof corners), 0);
}

}  // namespace
