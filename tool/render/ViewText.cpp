/*
 * Turns option texts into render settings, driven by the table kViewOptions. A ViewText starts
 * from the table's defaults, copyViewField can replace single fields, and readView then parses the
 * result and ends with checkView, so the settings it returns have passed the range checks.
 */
#include "tool/render/ViewText.h"

#include "tool/base/Errors.h"
#include "tool/base/MessageText.h"
#include "tool/render/ViewCheck.h"
#include "tool/settings/Parse.h"

namespace vexil::host {

namespace {

// The option read into field, by name, for the messages.
std::string optionOf(std::string ViewText::*field) {
    for (const ViewOption& option : kViewOptions)
        if (option.text == field) return optionName(option);
    return {};
}

}  // namespace

// aa and threads have no other initial value, so each needs its row in the table. maxSide has no
// row and keeps its own initializer.
ViewText::ViewText() {
    for (const ViewOption& option : kViewOptions) {
        if (option.text) this->*option.text = option.defaultText;
        if (option.number) this->*option.number = option.defaultNumber;
    }
}

std::string optionName(const ViewOption& option) { return std::string("--") + option.name; }

void copyViewField(const ViewOption& option, const ViewText& from, ViewText& to) {
    // A row sets one of the two member pointers, and the null one is skipped.
    if (option.text) to.*option.text = from.*option.text;
    if (option.number) to.*option.number = from.*option.number;
}

RenderSettings readView(const ViewText& text, int defaultSide) {
    RenderSettings view;
    // Set before the size is parsed, so an empty size leaves the default square.
    view.width = view.height = defaultSide;
    if (!text.size.empty()) parseSize(text.size, view.width, view.height, text.maxSide);
    // Without bounds the rectangle keeps the defaults of RenderSettings.
    if (!text.bounds.empty()) {
        const Bounds b = parseBounds(text.bounds);
        view.x0 = b.x0;
        view.y0 = b.y0;
        view.x1 = b.x1;
        view.y1 = b.y1;
    }
    view.slice = parseFiniteFloat(optionOf(&ViewText::slice), text.slice);
    view.scale = parseFiniteFloat(optionOf(&ViewText::scale), text.scale);
    if (text.scene == "plane")
        view.scene = Scene::Plane;
    else if (text.scene == "sphere")
        view.scene = Scene::Sphere;
    else
        throw UsageError("invalid " + optionOf(&ViewText::scene) + " " + quotedText(text.scene) + "; expected plane or sphere");
    view.aa = text.aa;
    view.threads = text.threads;
    checkView(view);
    return view;
}

}  // namespace vexil::host
