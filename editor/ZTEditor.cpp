#include "ZTEditor.h"
