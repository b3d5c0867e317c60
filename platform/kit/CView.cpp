#include "CView.h"
