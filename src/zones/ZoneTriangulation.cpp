#include "GeometryUtils.h"
