// How an image was made: the one record that every command writing an image
// puts into it (render, its windows and frames, stitch, sweep, the preview's
// downloads), and that info, render --like, stitch and --skip-existing read
// back. It holds the tool, the module, every parameter value (or, for a sweep
// sheet, the swept lists), the full image's view, and where they apply the
// window of the full image, the frame, a colour conversion of the values
// (OpenColorIO's), how the pixels are stored, a digest
// of the settings that make the pixels, and a digest of the pixels
// themselves as the file stores them.
//
// In a file it is a set of text attributes whose keys begin with "vexil:"
// (kRecordKeys, in the order a PNG holds them); every text is UTF-8 with the
// characters that could not stand in a PNG text chunk or that the record's
// own lines use escaped (tool/render/RecordText.h), so that the same texts
// stand in an OpenEXR header and in PNG text chunks. Files of vexil 1.0,
// whose farm outputs carried a second record of the settings beside this
// one, are read too (see recordFrom).
#ifndef VEXIL_TOOL_RENDER_RECORD_H
#define VEXIL_TOOL_RENDER_RECORD_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/TextureModule.h"
#include "tool/image/ImageFile.h"
#include "tool/image/ImageHeader.h"
#include "tool/render/Render.h"
#include "tool/render/ViewText.h"

namespace vexil::host {

// "vexil 1.1": the tool and its version, as --version and the records say it.
std::string toolVersion();

using Entries = std::vector<std::pair<std::string, std::string>>;

struct Record {
    std::string tool;  // toolVersion() of the tool that wrote the file
    std::string moduleName, moduleVersion, moduleTemplate;
    // The cosine the module paints with: "portable-cr" or "libm"
    // (host/Battery.h's recordedCosineName); empty in files written before
    // the record named it, whose tools' modules took the C library's cos.
    std::string cosine;
    // A single render: every parameter that has a value, in index order, the
    // value as formatValue writes it (exact: it reads back to the same bits).
    Entries parameters;
    // A sweep sheet instead: each swept parameter and its values in the order
    // of the --set options, "V1,V2,..." as --set takes a list.
    Entries sweep;
    // The full image's scene, size (of one swatch in a sheet), bounds, slice,
    // scale and aa, each as the options spell it and as a reading of the
    // values spells it back (so one render has one text); threads change no
    // pixel and are not recorded.
    ViewText view;
    // The part of the full image that the file holds; none: all of it.
    std::optional<PixelWindow> window;
    // The frame of a sequence (the view's slice is that frame's own).
    std::optional<int> frame;
    // The colour conversion the rendered values went through before they were
    // stored, "FROM -> TO" in OpenColorIO's colour spaces, with the config's
    // name (empty when it gives none) and OpenColorIO's cache ID of it (never
    // its path: a record holds nothing of the host); all empty without one.
    std::string colorspace, ocioConfig, ocioCacheId;
    // How the file stores the pixels (pixelsText); empty in files of vexil 1.0.
    std::string pixels;
    // settingsDigest of the record as written; empty in plain files of vexil 1.0.
    std::string digest;
    // The digest of the pixels as the file stores them (tool/image/PixelsDigest.h);
    // empty in files written before the record held it.
    std::string pixelsDigest;
    // "vexil:" attributes that this tool does not know (from a newer one).
    Attributes unknown;
    // Of a record read from a file (readRecord): how the file's pixels
    // disagree with the size and window that the record gives them, as a
    // phrase ("the record says 16x12, the file holds 8x6 pixels"); empty when
    // they agree, and for a sweep sheet, whose size is that of a swatch.
    std::string pixelsMismatch;

    bool isSweep() const { return !sweep.empty(); }
};

// The record of a render of texture (configured) with view: its window, if
// any, and frame.
Record renderRecord(const TextureModule& module, const TextureObject& texture, const RenderSettings& view,
                    std::optional<int> frame = std::nullopt);

// The record of a sweep sheet: the swept parameters and their values, and the
// view of one swatch.
struct SweptParameter {
    std::string name;
    std::vector<Value> values;
};
Record sweepRecord(const TextureModule& module, const std::vector<SweptParameter>& swept,
                   const RenderSettings& swatch);

// "float" or "half" for OpenEXR, followed, where the file is not ZIP in scan
// lines as every file of old, by the compression, the tiles and the levels
// ("half, dwaa", "float, tiles 64x64, mipmap"); "8-bit sRGB", "16-bit
// linear", "8-bit display codes" (a display space's values as they are), ...
// for PNG.
std::string pixelsText(ImageFormat format, const PngEncoding& png, const ExrEncoding& exr);
// The type a pixels text begins with ("float", "half", "8-bit sRGB").
std::string pixelsType(const std::string& pixels);
// Whether a pixels text names a lossy compression: the file's pixels are then
// near the render's, not the render's (their digest is of what the file stores).
bool lossyPixels(const std::string& pixels);

// FNV-1a 64, as 16 hex digits, of what makes the record's pixels: the module,
// the parameters (or sweep), the full view and a colour conversion where
// there is one (a record without one keeps the digest it had before records
// could name one); not the window, the frame,
// the storage or the tool. Tiles of one render share it.
std::string settingsDigest(const Record& record);

// What a file holds of its record: its texts, its place when it is a window
// of a larger image, and the text that the writer sets to the digest of the
// pixels as it stores them (empty: none).
struct RecordLabels {
    Attributes texts;
    std::optional<ImageWindow> window;
    std::string pixelsDigestKey;
};

// The file's texts and place for record, stored as pixels says: the digest
// of the settings filled in, the one of the pixels left to the writer (who
// adds it after the others), the
// window of a larger image where the record has one. None for an empty
// record (one without a tool): the image is then written without metadata.
RecordLabels labelsOf(Record record, const std::string& pixels);

// The record that attributes hold; a RuntimeError naming path when they hold
// none (no "vexil:" attribute), when one of the record's own is missing,
// given twice or unreadable, when a list gives one name twice, when the view
// does not read as the command line's options read (a full image of up to
// kMaxFullSide a side), or when a vexil 1.0 file's two records disagree.
// The digest is read as it stands; checkIntact compares it with the
// settings. What the parameters say needs the module that made them
// (tool/render/RecordCheck.h).
Record recordFrom(const Attributes& attributes, const std::string& path);

// The record of an image file (.png or .exr): from the texts ahead of a PNG's
// pixels alone (all the tool writes), or from those after them too, with
// pixelsMismatch filled in. A RuntimeError when the file cannot be read or
// holds none, a UsageError for another extension.
Record readRecord(const std::string& path, PngTexts texts = PngTexts::All);

// A RuntimeError naming path when the record's digest is not that of its
// settings: someone edited the record, and it no longer says how the pixels
// were made.
void checkIntact(const Record& record, const std::string& path);

// The record's cosine, "libm" for a file that names none.
std::string recordedCosine(const Record& record);

// The cosine module paints with, as a record names it (host/Battery.h's
// cosineOf and recordedCosineName); empty for a module whose texture the
// battery's witness items cannot run (another texture than this one).
std::string paintedCosine(const TextureModule& module);

// Why module may paint other pixels than the image whose record this is:
// "IMAGE was painted with the libm cosine ..., MODULE paints with
// portable-cr"; empty when the two cosines are one.
std::string cosineMismatch(const Record& record, const TextureModule& module, const std::string& image);

// The first field in which two records of renders differ, as "NAME=A against
// NAME=B", for a message; empty when the settings are the same.
std::string firstDifference(const Record& record, const Record& other);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_RENDER_RECORD_H
