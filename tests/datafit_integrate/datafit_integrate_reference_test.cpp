#include "integrate_support.h"
