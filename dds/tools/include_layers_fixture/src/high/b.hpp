#include "low/inner/c_internal.hpp"
#include "low/a.hpp"
