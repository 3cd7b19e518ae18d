// The fit of one voxel group done step by step, every voxel against every
// parameter, as the reference that the windowed scans of fitGroup must match
// bit for bit.
#pragma once

#include <Eigen/Dense>

#include <cmath>
#include <limits>
#include <vector>

#include "axes/TracedAxes.h"

using namespace sseval;

namespace literal_trace {

inline double voxelDistance(const GroupPoints& p, std::size_t k, const Coordinate& P)
{
    return distance(Coordinate(p.X[k], p.Y[k], p.Z[k]), P);
}

// fit.d comes from the SVD as a unit vector, so t measures the distance from the centroid along
// the axis.
inline Coordinate linePoint(const GroupFit& fit, double t)
{
    return Coordinate(fit.centroid.x + t * fit.d[0], fit.centroid.y + t * fit.d[1],
                      fit.centroid.z + t * fit.d[2]);
}

// Finds the group's main axis through its centroid, scans points along it for the stretch [s, e]
// near the voxels, then fits x, y and z each as a quadratic in t. p must hold at least one voxel,
// since the centroid divides by n.
inline GroupFit fitGroup(const GroupPoints& p, const VoxelBox& box)
{
    GroupFit fit;
    const std::size_t n = p.size();
    fit.centroid = Coordinate(p.sum[0] / n, p.sum[1] / n, p.sum[2] / n);
    Eigen::MatrixXf centred(n, 3);
    for (std::size_t k = 0; k < n; ++k) {
        centred(k, 0) = static_cast<float>(p.X[k] - fit.centroid.x);
        centred(k, 1) = static_cast<float>(p.Y[k] - fit.centroid.y);
        centred(k, 2) = static_cast<float>(p.Z[k] - fit.centroid.z);
    }
    // Eigen sorts singular values in decreasing order, so column 0 of V is the direction of
    // greatest spread. Its sign is arbitrary, and with it which end of the axis gets the negative
    // t.
    Eigen::JacobiSVD<Eigen::MatrixXf> svd(centred, Eigen::ComputeThinU | Eigen::ComputeThinV);
    for (int k = 0; k < 3; ++k)
        fit.d[k] = svd.matrixV()(k, 0);

    // Every parameter from -15.0 up by 0.1 (301 values), then on up and
    // down from -15.0 as far as the group reaches.
    double reach = 0.0;
    for (std::size_t k = 0; k < n; ++k)
        reach = std::max(reach, std::abs((p.X[k] - fit.centroid.x) * fit.d[0]
                                         + (p.Y[k] - fit.centroid.y) * fit.d[1]
                                         + (p.Z[k] - fit.centroid.z) * fit.d[2]));
    std::vector<double> ts;
    double t = -15.0;
    // t grows by repeated addition, and its rounding is part of the result: -15.0 + 0.1 * i would
    // give other bits. With reach 20 the values run on to about 21.
    for (int i = 0; i < 301 || t <= reach + 1.0; ++i, t += 0.1)
        ts.push_back(t);
    // Inserting at the front keeps ts ascending, which the search for s and e relies on. Nothing
    // is added unless reach + 1.0 is at least about 15.1.
    for (t = -15.0 - 0.1; t >= -(reach + 1.0); t -= 0.1)
        ts.insert(ts.begin(), t);

    // -30.0 marks s as not yet set. If no point is accepted, s and e keep these values and the
    // second scan covers -30 to 0.
    fit.s = -30.0;
    fit.e = 0.0;
    for (const double tv : ts) {
        const Coordinate P = linePoint(fit, tv);
        double m = 2.0037642052068966e18;
        for (std::size_t k = 0; k < n; ++k) {
            const double D = voxelDistance(p, k, P);
            if (D < m)
                m = D;
        }
        // s takes the first accepted value and e the last, so gaps do not split the stretch:
        // points accepted from -2 to -1 and from 3 to 4 give s = -2 and e = 4.
        if (box.strictlyInside(P) && m < 1.0) {
            fit.e = tv;
            if (fit.s == -30.0)
                fit.s = tv;
        }
    }

    Eigen::MatrixXf design = Eigen::MatrixXf::Zero(n, 3);
    std::vector<double> nearest(n, std::numeric_limits<double>::infinity());
    // The 0.01 absorbs the rounding gathered in t, so that e itself is still visited but the next
    // step, 0.1 further, is not.
    for (t = fit.s; t < fit.e + 0.01; t += 0.1) {
        const Coordinate P = linePoint(fit, t);
        for (std::size_t k = 0; k < n; ++k) {
            const double D = voxelDistance(p, k, P);
            // The strict comparison keeps the lowest t when two points are equally near.
            if (D < nearest[k]) {
                nearest[k] = D;
                design(k, 0) = 1.0f;
                design(k, 1) = static_cast<float>(t);
                design(k, 2) = static_cast<float>(t * t);
            }
        }
    }
    const Eigen::VectorXf X = Eigen::Map<const Eigen::VectorXf>(p.X.data(), n);
    const Eigen::VectorXf Y = Eigen::Map<const Eigen::VectorXf>(p.Y.data(), n);
    const Eigen::VectorXf Z = Eigen::Map<const Eigen::VectorXf>(p.Z.data(), n);
    // Least squares for x = a0 + a1 t + a2 t^2 over the voxels, each at the t of its nearest axis
    // point. X is not centred, so a0 is in the coordinates of the input.
    const Eigen::VectorXf a = Eigen::JacobiSVD<Eigen::MatrixXf>(design, Eigen::ComputeThinU | Eigen::ComputeThinV).solve(X);
    const Eigen::VectorXf b = Eigen::JacobiSVD<Eigen::MatrixXf>(design, Eigen::ComputeThinU | Eigen::ComputeThinV).solve(Y);
    const Eigen::VectorXf c = Eigen::JacobiSVD<Eigen::MatrixXf>(design, Eigen::ComputeThinU | Eigen::ComputeThinV).solve(Z);
    for (int k = 0; k < 3; ++k) {
        fit.a[k] = a(k);
        fit.b[k] = b(k);
        fit.c[k] = c(k);
    }
    return fit;
}

} // namespace literal_trace
