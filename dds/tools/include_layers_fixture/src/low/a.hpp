#include "high/b.hpp"
#include "low/inner/d.hpp"
