#include "overlay/numberText.h"

#include <cmath>
#include <iomanip>
#include <sstream>

std::string toDec(std::uint32_t value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string toFixed(double value, int decimals)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    std::ostringstream out;
    out << std::fixed << std::setprecision(decimals < 0 ? 0 : decimals) << value;
    return out.str();
}

std::string toHex(std::uint32_t value, int width, bool zeroFill)
{
    std::ostringstream out;
    out << std::hex << std::setfill(zeroFill ? '0' : ' ') << std::setw(width < 0 ? 0 : width) << value;
    return out.str();
}
