#pragma once

// Our editor toolkit: the part of VSTGUI the plug-in editors use, with VSTGUI's class
// names and signatures (namespace VSTGUI), drawn with cairo and pango.
//
//   vstgui/vstgui.h                       everything below except the editor binding
//   vstgui/plugin-bindings/vst3editor.h   VST3Editor, VST3EditorDelegate, kPlatformTypeOffscreen
//   vstgui/offscreen.h                    OffscreenWindow, OffscreenTimers (tests, renders)
//
// Classes: CPoint, CRect, CGraphicsTransform, CColor (MakeCColor), CFontDesc/CFontRef
// with kSystemFont, kNormalFontVeryBig (18), kNormalFontBig (14), kNormalFont (12),
// kNormalFontSmall (11), kNormalFontSmaller (10), kNormalFontVerySmall (9), kSymbolFont;
// CDrawContext, CGraphicsPath, CLineStyle, CDrawMode; CView, CViewContainer, CFrame;
// events (MouseDownEvent, MouseMoveEvent, MouseUpEvent, MouseCancelEvent,
// MouseWheelEvent, KeyboardEvent, Modifiers, MouseEventButtonState); IControlListener,
// CControl, CParamDisplay, CTextLabel, CTextEdit; CVSTGUITimer; CBaseObject,
// SharedPointer (owned, shared, makeOwned); UTF8String; UIAttributes, IUIDescription,
// UIDescription, IController; init/exit and the bundle's resources folder.
//
// Two back ends sit behind IPlatformFrame: an X11 child window embedded in the host's
// window ("X11EmbedWindowID"), with events and timers on the host's run loop, and an
// offscreen image that takes synthetic events. View code is the same for both.

#include "lib/ccolor.h"
#include "lib/cdrawcontext.h"
#include "lib/cfont.h"
#include "lib/cframe.h"
#include "lib/cgeometry.h"
#include "lib/controls/ccontrol.h"
#include "lib/controls/ctextedit.h"
#include "lib/controls/ctextlabel.h"
#include "lib/cview.h"
#include "lib/cviewcontainer.h"
#include "lib/cvstguitimer.h"
#include "lib/events.h"
#include "lib/vstguibase.h"
#include "lib/vstguiinit.h"
#include "uidescription/uidescription.h"
