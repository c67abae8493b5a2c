#pragma once
#include "zorvane/api.h"
