#include "zorvane/api.h"
#include "high/b.hpp"
#include "low/inner/c_internal.hpp"
