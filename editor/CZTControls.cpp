#include "CZTControls.h"
