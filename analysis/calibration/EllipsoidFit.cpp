#include "analysis/calibration/EllipsoidFit.h"

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>

namespace vantrel::calibration {

namespace {

using Vector9 = Eigen::Matrix<double, 9, 1>;
using Matrix9 = Eigen::Matrix<double, 9, 9>;

constexpr int kMostIterations = 100;
constexpr int kMostTrimmingRounds = 10;
// The refinement ends when a step would change the unknowns, or the cost,
// by less than these shares: far below what the readings' noise resolves.
constexpr double kSmallestStep = 1e-10;
constexpr double kSmallestGain = 1e-8;
// 1 / Φ⁻¹(3/4): the median of |x| for a normal x is 0.6745 standard deviations.
constexpr double kMedianToDeviation = 1.4826;

// The points seen from their mean and in units of their spread, so that the
// fit's unknowns are all of order one.
struct Normalised {
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    double scale = 1;

    explicit Normalised(std::span<const Eigen::Vector3d> points)
    {
        for (const Eigen::Vector3d &p : points)
            mean += p;
        mean /= static_cast<double>(points.size());
        double squares = 0;
        for (const Eigen::Vector3d &p : points)
            squares += (p - mean).squaredNorm();
        scale = std::sqrt(squares / static_cast<double>(points.size()));
        if (!(scale > 0))
            scale = 1;
    }
    [[nodiscard]] Eigen::Vector3d into(const Eigen::Vector3d &p) const { return (p - mean) / scale; }
    [[nodiscard]] Ellipsoid into(const Ellipsoid &e) const { return {into(e.centre), e.correction * scale}; }
    [[nodiscard]] Ellipsoid outOf(const Ellipsoid &e) const { return {mean + scale * e.centre, e.correction / scale}; }
};

bool positiveDefinite(const Eigen::Matrix3d &m)
{
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(m, Eigen::EigenvaluesOnly);
    return solver.info() == Eigen::Success && solver.eigenvalues().minCoeff() > 0;
}

// The unknowns of the refinement: the centre, then T's diagonal, then
// T_xy, T_xz, T_yz.
Vector9 unknownsOf(const Ellipsoid &e)
{
    const Eigen::Matrix3d &t = e.correction;
    Vector9 v;
    v << e.centre, t(0, 0), t(1, 1), t(2, 2), t(0, 1), t(0, 2), t(1, 2);
    return v;
}

Ellipsoid ellipsoidOf(const Vector9 &v)
{
    Ellipsoid e;
    e.centre = v.head<3>();
    e.correction << v(3), v(6), v(7), v(6), v(4), v(8), v(7), v(8), v(5);
    return e;
}

// One look at the unknowns `v`: each point's distance from the surface is
// its radial part ρ − 1 times the weight ρ / |T·y|. The Gauss–Newton normal
// equations hold that weight fixed, so a step is judged by the cost with the
// weights it was taken with (`taken`); the weights are then renewed where
// the step lands, until a step gains next to nothing.
struct Pass {
    double cost = 0;        // with the weights here
    double costAsTaken = 0; // with the weights the step was taken with
    Matrix9 normal = Matrix9::Zero();
    Vector9 gradient = Vector9::Zero();
    Eigen::VectorXd weights;
    bool valid = true;
};

// The rows of the Jacobian, each weighted, are filled in place: the normal
// equations then come from one matrix product, which Eigen blocks and
// vectorises far better than a sum of 9 × 9 outer products.
Pass evaluate(std::span<const Eigen::Vector3d> points, const Normalised &frame, const Vector9 &v,
              const Eigen::VectorXd *taken, Eigen::Matrix<double, Eigen::Dynamic, 9> &rows, Eigen::VectorXd &distances)
{
    const Ellipsoid e = ellipsoidOf(v);
    Pass pass;
    const auto n = static_cast<Eigen::Index>(points.size());
    rows.resize(n, 9);
    distances.resize(n);
    pass.weights.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Vector3d d = frame.into(points[static_cast<std::size_t>(i)]) - e.centre;
        const Eigen::Vector3d y = e.correction * d;
        const double rho = y.norm();
        const Eigen::Vector3d ty = e.correction * y;
        const double slope = ty.norm();
        if (!(rho > 0) || !(slope > 0)) {
            pass.valid = false;
            return pass;
        }
        const double weight = rho / slope;
        pass.weights(i) = weight;
        distances(i) = (rho - 1) * weight;
        if (taken) {
            const double asTaken = (rho - 1) * (*taken)(i);
            pass.costAsTaken += asTaken * asTaken;
        }
        const double w = weight / rho;
        rows.row(i) << -w * ty.transpose(), w * y(0) * d(0), w * y(1) * d(1), w * y(2) * d(2),
            w * (y(0) * d(1) + y(1) * d(0)), w * (y(0) * d(2) + y(2) * d(0)), w * (y(1) * d(2) + y(2) * d(1));
    }
    pass.cost = distances.squaredNorm();
    pass.normal.noalias() = rows.transpose() * rows;
    pass.gradient.noalias() = rows.transpose() * distances;
    return pass;
}

} // namespace

double surfaceDistance(const Ellipsoid &ellipsoid, const Eigen::Vector3d &point)
{
    const Eigen::Vector3d y = ellipsoid.correction * (point - ellipsoid.centre);
    const double rho = y.norm();
    const double slope = (ellipsoid.correction * y).norm();
    return slope > 0 ? (rho - 1) * rho / slope : 0;
}

std::optional<Ellipsoid> algebraicFit(std::span<const Eigen::Vector3d> points)
{
    if (points.size() < 9)
        return std::nullopt;
    const Normalised frame(points);
    Matrix9 normal = Matrix9::Zero();
    Vector9 right = Vector9::Zero();
    for (const Eigen::Vector3d &point : points) {
        const Eigen::Vector3d p = frame.into(point);
        Vector9 row;
        row << p(0) * p(0), p(1) * p(1), p(2) * p(2), 2 * p(0) * p(1), 2 * p(0) * p(2), 2 * p(1) * p(2), 2 * p(0),
            2 * p(1), 2 * p(2);
        normal.selfadjointView<Eigen::Upper>().rankUpdate(row);
        right += row;
    }
    const Eigen::LDLT<Matrix9> solver(normal.selfadjointView<Eigen::Upper>());
    if (solver.info() != Eigen::Success)
        return std::nullopt;
    const Vector9 v = solver.solve(right);
    Eigen::Matrix3d a;
    a << v(0), v(3), v(4), v(3), v(1), v(5), v(4), v(5), v(2);
    if (!v.allFinite() || !positiveDefinite(a))
        return std::nullopt;
    // (p − c)ᵀA(p − c) = 1 + cᵀAc, with the centre c = −A⁻¹q.
    const Eigen::Vector3d centre = -a.ldlt().solve(v.tail<3>());
    const double level = 1 + centre.dot(a * centre);
    if (!(level > 0))
        return std::nullopt;
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> roots(a / level);
    Ellipsoid normalised;
    normalised.centre = centre;
    normalised.correction = roots.operatorSqrt();
    return frame.outOf(normalised);
}

std::optional<Ellipsoid> refinedFit(std::span<const Eigen::Vector3d> points, const Ellipsoid &start)
{
    if (points.size() < 9)
        return std::nullopt;
    const Normalised frame(points);
    Vector9 v = unknownsOf(frame.into(start));
    Eigen::Matrix<double, Eigen::Dynamic, 9> rows;
    Eigen::VectorXd distances;
    Pass here = evaluate(points, frame, v, nullptr, rows, distances);
    if (!here.valid)
        return std::nullopt;
    double damping = 1e-3;
    for (int iteration = 0; iteration < kMostIterations && damping < 1e12; ++iteration) {
        Matrix9 damped = here.normal;
        damped.diagonal() *= 1 + damping;
        const Vector9 step = damped.ldlt().solve(-here.gradient);
        if (!step.allFinite())
            return std::nullopt;
        if (step.norm() <= kSmallestStep * (1 + v.norm()))
            break;
        Pass there = evaluate(points, frame, v + step, &here.weights, rows, distances);
        if (!there.valid || !(there.costAsTaken < here.cost)) {
            damping *= 10;
            continue;
        }
        const bool settled = here.cost - there.costAsTaken <= kSmallestGain * here.cost;
        v += step;
        here = std::move(there);
        damping = std::max(damping / 10, 1e-12);
        if (settled)
            break;
    }
    const Ellipsoid fitted = frame.outOf(ellipsoidOf(v));
    if (!fitted.correction.allFinite() || !positiveDefinite(fitted.correction))
        return std::nullopt;
    return fitted;
}

std::optional<RobustFit> robustFit(std::span<const Eigen::Vector3d> points)
{
    std::optional<Ellipsoid> ellipsoid = algebraicFit(points);
    if (!ellipsoid)
        return std::nullopt;
    RobustFit fit;
    std::vector<double> distances(points.size());
    std::vector<double> sorted;
    std::vector<Eigen::Vector3d> keptPoints;
    for (int round = 0; round < kMostTrimmingRounds; ++round) {
        for (std::size_t i = 0; i < points.size(); ++i)
            distances[i] = std::abs(surfaceDistance(*ellipsoid, points[i]));
        sorted = distances;
        const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
        std::nth_element(sorted.begin(), middle, sorted.end());
        const double limit = kOutlierDeviations * std::max(kMedianToDeviation * *middle, kLeastDeviation);
        std::vector<bool> kept(points.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            kept[i] = distances[i] <= limit;
        if (round > 0 && kept == fit.kept)
            break;
        fit.kept = std::move(kept);
        keptPoints.clear();
        for (std::size_t i = 0; i < points.size(); ++i)
            if (fit.kept[i])
                keptPoints.push_back(points[i]);
        ellipsoid = refinedFit(keptPoints, *ellipsoid);
        if (!ellipsoid)
            return std::nullopt;
    }
    fit.ellipsoid = *ellipsoid;
    fit.keptCount = static_cast<std::size_t>(std::count(fit.kept.begin(), fit.kept.end(), true));
    return fit;
}

} // namespace vantrel::calibration
