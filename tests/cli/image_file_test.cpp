// Reading OpenEXR files whose data window lies anywhere: the pixels come
// back in order whatever the window's origin, also far from 0 or negative,
// where the frame buffer's base lies outside the image.
#include <gtest/gtest.h>

#include <unistd.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>

#include <string>
#include <vector>

#include "tool/image/ImageFile.h"

namespace {

using vexil::host::Image;
using vexil::host::readImage;

// A 3x2 image whose data window begins at origin; pixel k holds k, k + 0.25 and k + 0.5.
void writeExrAt(const std::string& path, Imath::V2i origin) {
    const Imath::Box2i window(origin, origin + Imath::V2i(2, 1));
    Imf::Header header(window, window);
    std::vector<float> rgb(3 * 6);
    for (int k = 0; k < 6; ++k)
        for (int c = 0; c < 3; ++c) rgb[3 * k + c] = static_cast<float>(k) + 0.25f * static_cast<float>(c);
    Imf::FrameBuffer frame;
    const char* names[] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        header.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
        frame.insert(names[c], Imf::Slice::Make(Imf::FLOAT, rgb.data() + c, window, 3 * sizeof(float)));
    }
    Imf::OutputFile file(path.c_str(), header);
    file.setFrameBuffer(frame);
    file.writePixels(2);
}

TEST(ImageFile, AnExrReadsTheSameWhereverItsDataWindowLies) {
    char pattern[] = "/tmp/vexil-exr-XXXXXX.exr";
    const int fd = mkstemps(pattern, 4);
    ASSERT_GE(fd, 0);
    close(fd);
    const Imath::V2i origins[] = {{0, 0}, {-1, -1}, {-3, 5}, {1000000, -1000000}, {-623191334, -623191334},
                                  {1073741000, -1073741000}};
    for (const Imath::V2i& origin : origins) {
        writeExrAt(pattern, origin);
        const Image image = readImage(pattern);
        ASSERT_EQ(image.width, 3) << origin;
        ASSERT_EQ(image.height, 2) << origin;
        for (int k = 0; k < 6; ++k)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(image.rgb[3 * k + c], static_cast<float>(k) + 0.25f * static_cast<float>(c))
                    << origin << " pixel " << k << " channel " << c;
    }
    unlink(pattern);
}

}  // namespace
