/*
 * Builds the JSON form of the display layout: one object per display, gathered into an array that
 * keeps the list's order; an empty list gives an empty array.
 */
#include "state/displays.h"

namespace state {

json::Value display_to_value(const DisplayInfo& d) {
    json::Value o = json::Value::object();
    o["x"] = d.x;
    o["y"] = d.y;
    o["w"] = d.w;
    o["h"] = d.h;
    o["wx"] = d.wx;
    o["wy"] = d.wy;
    o["ww"] = d.ww;
    o["wh"] = d.wh;
    o["scale"] = d.scale;
    return o;
}

json::Value displays_to_value(const std::vector<DisplayInfo>& list) {
    json::Value a = json::Value::array();
    for (const auto& d : list) a.push_back(display_to_value(d));
    return a;
}

}  // namespace state
