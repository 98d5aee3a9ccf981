#include "tool/color/ColourConversion.h"

#include <OpenColorIO/OpenColorIO.h>

#include <atomic>
#include <cstdlib>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "tool/base/Errors.h"
#include "tool/base/MessageText.h"
#include "tool/base/Threads.h"
#include "tool/image/ImageFile.h"

namespace OCIO = OCIO_NAMESPACE;

namespace vexil::host {

struct ColourConversion::Processor {
    OCIO::ConstCPUProcessorRcPtr cpu;
    bool dynamic;  // its values can change between calls: one call for the image
};

// Rows a conversion task takes at least: enough that a task's work outweighs
// its hand-over.
constexpr int kRowsPerTask = 16;

namespace {

// OpenColorIO's informational lines would stand between the tool's own; its
// failures reach the tool as exceptions, and its warnings still print.
void quietLogging() {
    static const bool once = [] {
        OCIO::SetLoggingLevel(OCIO::LOGGING_LEVEL_WARNING);
        return true;
    }();
    (void)once;
}

OCIO::ConstColorSpaceRcPtr spaceNamed(const OCIO::ConstConfigRcPtr& config, const std::string& name,
                                      const char* option) {
    // getColorSpace resolves roles and aliases too.
    OCIO::ConstColorSpaceRcPtr space = config->getColorSpace(name.c_str());
    if (!space)
        throw UsageError(std::string(option) + " " + quotedText(name) +
                         " is not a colour space or role of the OpenColorIO config");
    return space;
}

}  // namespace

std::string chosenConfig(const std::string& option) {
    if (!option.empty()) return option;
    const char* environment = std::getenv("OCIO");
    return environment ? environment : "";
}

ColourConversion::ColourConversion(const std::string& configPath, const std::string& from, const std::string& to) {
    quietLogging();
    OCIO::ConstConfigRcPtr config;
    try {
        config = OCIO::Config::CreateFromFile(configPath.c_str());
        config->validate();
    } catch (const OCIO::Exception& error) {
        throw RuntimeError("cannot load the OpenColorIO config " + messageText(configPath) + ": " +
                           messageText(error.what()));
    }
    if (from.empty() && !config->hasRole(OCIO::ROLE_SCENE_LINEAR))
        throw UsageError("the OpenColorIO config has no scene_linear role; --from-space names the space of the "
                         "rendered values");
    const OCIO::ConstColorSpaceRcPtr source =
        spaceNamed(config, from.empty() ? OCIO::ROLE_SCENE_LINEAR : from, "--from-space");
    const OCIO::ConstColorSpaceRcPtr target = spaceNamed(config, to, "--colorspace");
    from_ = source->getName();
    to_ = target->getName();
    // The record names the conversion "FROM -> TO", which a name holding the
    // arrow would make ambiguous: such a conversion could not be done again.
    for (const std::string* name : {&from_, &to_})
        if (name->find(" -> ") != std::string::npos)
            throw UsageError("the colour space " + quotedText(*name) +
                             " has \" -> \" in its name, which the record puts between the two spaces of a "
                             "conversion; vexil cannot record a conversion with it");
    configName_ = config->getName();
    cacheId_ = config->getCacheID();
    displayReferred_ = target->getReferenceSpaceType() == OCIO::REFERENCE_SPACE_DISPLAY;
    try {
        const OCIO::ConstProcessorRcPtr processor = config->getProcessor(source, target);
        processor_ = std::make_shared<const Processor>(Processor{processor->getOptimizedCPUProcessor(
            OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32, OCIO::OPTIMIZATION_LOSSLESS), processor->isDynamic()});
    } catch (const OCIO::Exception& error) {
        throw UsageError("OpenColorIO cannot convert from " + quotedText(from_) + " to " + quotedText(to_) + ": " +
                         messageText(error.what()));
    }
}

void ColourConversion::apply(Image& image) const {
    if (image.rgb.empty()) return;
    // Each pixel is converted on its own, so bands of rows on the file's
    // threads give the same bits as the whole image at once. The processor
    // is const and keeps nothing between calls, unless it has dynamic
    // properties, which go one call at a time.
    const OCIO::ConstCPUProcessorRcPtr& cpu = processor_->cpu;
    const std::size_t rowFloats = static_cast<std::size_t>(image.width) * 3;
    const auto convertRows = [&](int y0, int y1) {
        OCIO::PackedImageDesc rows(image.rgb.data() + static_cast<std::size_t>(y0) * rowFloats, image.width, y1 - y0, 3);
        cpu->apply(rows);
    };
    try {
        if (processor_->dynamic) {
            convertRows(0, image.height);
        } else {
            // The rows are handed to each task and back by atomics, for
            // ThreadSanitizer's sake: it does not see TBB's own hand-over.
            std::atomic<bool> handedOver{false};
            std::atomic<int> tasksDone{0};
            handedOver.store(true, std::memory_order_release);
            onThreads(fileThreads(), [&] {
                tbb::parallel_for(tbb::blocked_range<int>(0, image.height, kRowsPerTask),
                                  [&](const tbb::blocked_range<int>& band) {
                                      (void)handedOver.load(std::memory_order_acquire);
                                      convertRows(band.begin(), band.end());
                                      tasksDone.fetch_add(1, std::memory_order_release);
                                  });
            });
            (void)tasksDone.load(std::memory_order_acquire);
        }
    } catch (const OCIO::Exception& error) {
        throw RuntimeError("OpenColorIO cannot convert the image from " + quotedText(from_) + " to " +
                           quotedText(to_) + ": " + messageText(error.what()));
    }
}

}  // namespace vexil::host
