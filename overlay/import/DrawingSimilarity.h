#pragma once

#include "core/drawing/DrawPrimitives.h"

#include <optional>

namespace orv {

// A map of the drawing's plane that keeps shapes: a mirror, a turn, one scale and a shift, in
// drawing units. Gerber's image statements (offset, rotation, mirroring) and object statements
// (mirroring, rotation, scaling of the apertures that follow) and the flash of a block aperture are
// all such maps; one place lays a primitive through one.
class DrawingSimilarity {
public:
    struct Point {
        double x = 0.0;
        double y = 0.0;
    };

    static DrawingSimilarity Shift(double x, double y);
    static DrawingSimilarity Turn(double degrees);
    static DrawingSimilarity Scale(double factor);
    // Mirrors x (x -> -x) and/or y (y -> -y).
    static DrawingSimilarity Mirror(bool x, bool y);

    // This map, then `next`.
    DrawingSimilarity Then(const DrawingSimilarity& next) const;
    bool IsIdentity() const;

    Point Apply(Point p) const { return {m_a * p.x + m_b * p.y + m_tx, m_c * p.x + m_d * p.y + m_ty}; }
    // How lengths grow.
    double Factor() const;
    bool Mirrors() const { return m_a * m_d - m_b * m_c < 0.0; }
    // The direction a shape turned by `degrees` about its centre has once mapped: a mirror first
    // flips it, then the map's own turn adds.
    double Direction(double degrees) const;

    // Lays the primitive through the map: positions moved, sizes scaled, directions turned and
    // mirrored, an arc's ends exchanged by a mirror. Markers (point records) stay as they are. False
    // when a value lands beyond what the primitive's fields hold (the primitive is then unchanged in
    // part): the caller ends the import.
    bool Place(DrawBase_t& primitive) const;

private:
    // x' = a x + b y + tx, y' = c x + d y + ty
    double m_a = 1.0;
    double m_b = 0.0;
    double m_c = 0.0;
    double m_d = 1.0;
    double m_tx = 0.0;
    double m_ty = 0.0;
};

} // namespace orv
