#include "axes/TrueAxes.h"

#include <algorithm>

namespace {

Coordinate windowMean(const Coordinate& a, const Coordinate& b, const Coordinate& c,
                      const Coordinate& d)
{
    return (a + b + c + d) * 0.25;
}

} // namespace

void buildHelixAxis(const Protein& protein, int f, int l, Axis& axis, std::vector<char>& tooShortForAxis,
                    int element, std::ostream& out)
{
    axis.clear();
    const int a = l - f + 1;
    if (a <= 4) {
        tooShortForAxis[static_cast<std::size_t>(element)] = 1;
        buildShortHelixAxis(protein, f, l, axis, out);
        return;
    }
    Axis centres;
    centres.reserve(static_cast<std::size_t>(a));
    for (int r = f; r <= l; ++r)
        centres.push_back(backboneCentre(protein.AAs[static_cast<std::size_t>(r)], 'H'));
    Axis once;
    for (std::size_t k = 0; k + 3 < centres.size(); ++k)
        once.push_back(windowMean(centres[k], centres[k + 1], centres[k + 2], centres[k + 3]));
    if (a <= 8) {
        axis = once;
        return;
    }
    for (std::size_t i = 0; i + 3 < once.size(); ++i)
        axis.push_back(windowMean(once[i], once[i + 1], once[i + 2], once[i + 3]));
}

void buildShortHelixAxis(const Protein& protein, int f, int l, Axis& axis, std::ostream& out)
{
    const int a = l - f + 1;
    if (a <= 2)
        return;
    const int last = a == 4 ? l : f + 2;
    Coordinate sum;
    int found = 0;
    for (int r = f; r <= last; ++r) {
        const int k = protein.getAtomIndx(r, "N", out);
        if (k < 0)
            continue;
        sum += protein.AAs[static_cast<std::size_t>(r)].atoms[static_cast<std::size_t>(k)].coord;
        ++found;
    }
    if (found == 0)
        return;
    if (found == 4)
        axis.push_back(sum * 0.25);
    else
        axis.emplace_back(sum.x / found, sum.y / found, sum.z / found);
}

void buildStrandAxis(const Protein& protein, int f, int l, Axis& axis, const Coordinate& endPoint)
{
    axis.clear();
    const int count = static_cast<int>(protein.AAs.size());
    for (int r = std::max(f, 1); r <= l && r < count; ++r)
        axis.push_back(midpoint(backboneCentre(protein.AAs[static_cast<std::size_t>(r - 1)], 'H'),
                                backboneCentre(protein.AAs[static_cast<std::size_t>(r)], 'H')));
    axis.push_back(endPoint);
}

bool isBentHelix(const Axis& axis)
{
    return axis.size() >= 2 && kBentHelixAngles.holds(endAngle(axis));
}

void reverseAxis(Axis& axis)
{
    std::reverse(axis.begin(), axis.end());
}

void alignDirection(const Axis& P, Axis& Q, std::ostream& err)
{
    const Coordinate d = P.front() - P.back();
    const Coordinate e = Q.back() - Q.front();
    if (dot(d, e) > dot(d, -e)) {
        reverseAxis(Q);
        err << "Reversed this helix." << '\n';
    }
}
