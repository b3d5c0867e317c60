// The kit: frame, views, controls, bitmaps and drawing, reached by product code through this one
// header. Nothing in it names the platform beneath (drawing library, bitmap decoder, window
// system) or a plug-in format.
#pragma once

#include "CBaseObject.h"
#include "CBitmap.h"
#include "CControls.h"
#include "CDrawContext.h"
#include "CFrame.h"
#include "CView.h"
#include "FramePort.h"
#include "KitTypes.h"
#include "PixelView.h"
#include "PluginGUIEditor.h"
