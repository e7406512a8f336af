/*
 * Rounds by splitting off the remainder modulo one signed step, then dropping it or adding a step
 * away from zero.
 */
#include "modbus/round_to_power.h"

#include <cmath>

double RoundToPower(double x, int n)
{
    if (x == 0) return 0;
    const double s = x < 0 ? -1.0 : 1.0;
    const double step = std::pow(10.0, n);
    const double r = std::fmod(x, s * step);
    const double t = std::pow(10.0, std::trunc(std::log10(std::fabs(x))) - 15);
    if (std::fabs(r) - step / 2 <= -t) return x - r;
    return x - r + s * step;
}
