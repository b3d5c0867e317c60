#include "FramePort.h"
