#include "tool/render/ViewText.h"

#include "tool/base/Errors.h"
#include "tool/base/MessageText.h"
#include "tool/render/ViewCheck.h"
#include "tool/settings/Parse.h"

namespace vexil::host {

RenderSettings readView(const ViewText& text, int defaultSide) {
    RenderSettings view;
    view.width = view.height = defaultSide;
    if (!text.size.empty()) parseSize(text.size, view.width, view.height, text.maxSide);
    if (!text.bounds.empty()) {
        const Bounds b = parseBounds(text.bounds);
        view.x0 = b.x0;
        view.y0 = b.y0;
        view.x1 = b.x1;
        view.y1 = b.y1;
    }
    view.slice = parseFiniteFloat("--slice", text.slice);
    view.scale = parseFiniteFloat("--scale", text.scale);
    if (text.scene == "plane")
        view.scene = Scene::Plane;
    else if (text.scene == "sphere")
        view.scene = Scene::Sphere;
    else
        throw UsageError("invalid --scene " + quotedText(text.scene) + "; expected plane or sphere");
    view.aa = text.aa;
    view.threads = text.threads;
    checkView(view);
    return view;
}

}  // namespace vexil::host
