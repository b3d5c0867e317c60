// The kit: frame, views, controls, bitmaps and drawing on cairo, reached by product code through
// this one header.
#pragma once

#include "CBaseObject.h"
#include "CBitmap.h"
#include "CControls.h"
#include "CDrawContext.h"
#include "CFrame.h"
#include "CView.h"
#include "FramePort.h"
#include "KitTypes.h"
#include "PluginGUIEditor.h"
