#include "low/inner/d.hpp"
