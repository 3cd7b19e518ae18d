/*
 * Tells what sort of map a set of voxel values is from the values alone, and turns kinds into
 * names and back. One pass gathers the range, up to three distinct values and whether they are
 * whole numbers; the branches after it pick a kind from these and, for masks and probabilities, a
 * level. The name lookup goes through the naming function, so the two directions agree.
 */
#include "sseval/MapKind.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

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
    // A new kind must join this list too, or its name is not found; the match is exact, case
    // included.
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
    float least = std::numeric_limits<float>::infinity();
    float greatest = -std::numeric_limits<float>::infinity();
    // The first two distinct values, and whether a third was seen; whether
    // every value is a whole number from 0 to 65535. Once a third value and
    // a value of another sort have been seen, only the range and the count
    // at 0.5 or above are left to find.
    float first = 0.0f, second = 0.0f;
    int distinct = 0;
    bool wholeSmall = true;
    std::size_t atHalf = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = values[i];
        // NaN and infinities neither widen the range nor count as a distinct value.
        if (!std::isfinite(v))
            continue;
        least = std::min(least, v);
        greatest = std::max(greatest, v);
        atHalf += v >= 0.5f ? 1 : 0;
        if (distinct < 3) {
            if (distinct == 0) {
                first = v;
                distinct = 1;
            } else if (v != first && (distinct == 1 || v != second)) {
                second = v;
                ++distinct;
            }
        }
        // The range is tested before the cast, since converting a float beyond the integer's range
        // is undefined.
        if (wholeSmall && !(v >= 0.0f && v <= 65535.0f && static_cast<float>(static_cast<std::int32_t>(v)) == v))
            wholeSmall = false;
        any = true;
    }
    if (!any)
        least = greatest = 0.0f;
    MapKindFound found;
    found.low = least;
    found.high = greatest;
    // Two values make a mask whatever they are: 0 and 5 give level 2.5.
    if (distinct == 2) {
        found.kind = MapKind::Mask;
        found.level = 0.5 * (static_cast<double>(least) + static_cast<double>(greatest));
    } else if (distinct > 2 && wholeSmall) {
        found.kind = MapKind::Labels;
    } else if (distinct > 2 && least >= 0.0f && greatest <= 1.0f && greatest >= 0.8f) {
        found.kind = MapKind::Probability;
        found.level = 0.5;
        if (greatest == 1.0f) {
            const std::size_t atOne = static_cast<std::size_t>(std::count(values, values + count, 1.0f));
            // With 1000 voxels at 0.5 or above, 50 must be exactly 1; with 100, the floor of 8
            // outweighs the 5.
            found.plateaus = atOne >= 8 && static_cast<double>(atOne) >= 0.05 * static_cast<double>(atHalf);
        }
    }
    return found;
}

} // namespace sseval
