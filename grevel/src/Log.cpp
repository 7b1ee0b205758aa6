/*
 * Sends both errors and warnings to the standard error stream.
 */
#include <grevel/Log.h>

#include <iostream>

namespace grv {

std::ostream &error() { return std::cerr; }
std::ostream &warning() { return std::cerr; }

} // namespace grv
