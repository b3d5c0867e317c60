#include "CDrawContext.h"
