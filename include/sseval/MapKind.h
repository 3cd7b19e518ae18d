// What a detector's map holds, told from its values: a density, a
// probability per voxel (0 to 1), a binary mask, element labels or classes,
// and the grouping level each kind is read at.
#pragma once

#include <optional>
#include <string>

namespace sseval {

class MRC;

enum class MapKind { Density, Probability, Mask, Labels, Classes };

// "density", "probability", "mask", "labels", "classes".
const char* mapKindName(MapKind kind);
// The kind of a name, none for another word.
std::optional<MapKind> mapKindOfName(const std::string& name);

// What a map's stored values show, with the values that set its level.
struct MapKindFound {
    MapKind kind = MapKind::Density;
    float low = 0.0f;  // a mask's lower value; the least finite value otherwise
    float high = 0.0f; // a mask's upper value; the greatest finite value otherwise
    // The level the kind is grouped at, in the map's own units: 0.5 for a
    // probability map, halfway between a mask's two values; none for a
    // density (grouped as a density always is) and for labels.
    std::optional<double> level;
    // A probability map whose elements stand on plateaus: at least 5 % of
    // its voxels at 0.5 or above (and 8 voxels) are exactly 1, as a sigmoid
    // that saturates in float, or a map clipped to 1, makes them. Its
    // elements then touch without valleys between them.
    bool plateaus = false;
};

// Told from the finite stored values, non-finite ones left out:
//   - exactly two distinct values: a mask;
//   - whole numbers from 0 to 65535, more than two of them: labels (a
//     labelled map of a large complex holds hundreds of labels);
//   - all within 0 .. 1 with the greatest at least 0.8: a probability map;
//   - anything else (fewer than two values too): a density.
// One pass over the voxels, stopping early where it can.
MapKindFound findMapKind(const MRC& map);

} // namespace sseval
