#include "CZTVersionSplashScreen.h"
