#include "sseval/MapKind.h"

#include <cmath>

#include "sseval/MRC.h"

namespace sseval {

const char* mapKindName(MapKind kind)
{
    switch (kind) {
    case MapKind::Probability:
        return "probability";
    case MapKind::Mask:
        return "mask";
    case MapKind::Labels:
        return "labels";
    case MapKind::Classes:
        return "classes";
    case MapKind::Density:
        break;
    }
    return "density";
}

std::optional<MapKind> mapKindOfName(const std::string& name)
{
    for (MapKind kind : {MapKind::Density, MapKind::Probability, MapKind::Mask, MapKind::Labels, MapKind::Classes})
        if (name == mapKindName(kind))
            return kind;
    return std::nullopt;
}

MapKindFound findMapKind(const MRC& map)
{
    const float* values = map.stored();
    const std::size_t count = map.voxelCount();
    bool any = false;
    float least = 0.0f, greatest = 0.0f;
    // The first two distinct values, and whether a third was seen.
    float first = 0.0f, second = 0.0f;
    int distinct = 0;
    bool wholeSmall = true; // every value a whole number from 0 to 65535
    std::size_t atGreatest = 0, atHalf = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = values[i];
        if (!std::isfinite(v))
            continue;
        if (v >= 0.5f)
            ++atHalf;
        if (!any) {
            any = true;
            least = greatest = first = v;
            distinct = 1;
            atGreatest = 1;
        } else {
            if (v < least)
                least = v;
            if (v > greatest) {
                greatest = v;
                atGreatest = 0;
            }
            if (v == greatest)
                ++atGreatest;
            if (distinct == 1 && v != first) {
                second = v;
                distinct = 2;
            } else if (distinct == 2 && v != first && v != second) {
                distinct = 3;
            }
        }
        if (wholeSmall && !(v >= 0.0f && v <= 65535.0f && v == std::floor(v)))
            wholeSmall = false;
    }
    MapKindFound found;
    found.low = least;
    found.high = greatest;
    if (distinct == 2) {
        found.kind = MapKind::Mask;
        found.level = 0.5 * (static_cast<double>(least) + static_cast<double>(greatest));
    } else if (distinct > 2 && wholeSmall) {
        found.kind = MapKind::Labels;
    } else if (distinct > 2 && least >= 0.0f && greatest <= 1.0f && greatest >= 0.8f) {
        found.kind = MapKind::Probability;
        found.level = 0.5;
        found.plateaus = greatest == 1.0f && atGreatest >= 8
                         && static_cast<double>(atGreatest) >= 0.05 * static_cast<double>(atHalf);
    }
    return found;
}

} // namespace sseval
