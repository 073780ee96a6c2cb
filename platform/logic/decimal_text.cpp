/*
 * Formats through a fixed buffer, cutting text beyond 31 characters.
 */
#include "platform/logic/decimal_text.h"

#include <cstdio>

std::string OneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}
