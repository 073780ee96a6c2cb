// A number as the game writes it for people: one decimal place. Pure.
#pragma once

#include <string>

std::string OneDecimal(double value);
