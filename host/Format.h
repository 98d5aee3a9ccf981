// Text forms of parameter values for people and scripts.
#ifndef VEXIL_HOST_FORMAT_H
#define VEXIL_HOST_FORMAT_H

#include <string>

#include "host/TextureModule.h"

namespace vexil::host {

// The shortest text that reads back as the same float ("0.1", "nan", "-inf").
std::string formatFloat(float value);
// bool as true/false, int in decimal, float as formatFloat, a colour as
// "R,G,B", a text in double quotes, a String without text as "(none)".
std::string formatValue(const Value& value);

}  // namespace vexil::host

#endif  // VEXIL_HOST_FORMAT_H
