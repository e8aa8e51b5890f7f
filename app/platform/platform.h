// The platform layer: the one place where the application talks to Qt for system facilities.
// Application logic (app/) and views (app/ui/) are written against these small interfaces, in
// the terms the rest of the code uses: commands sent to one handler, timers and a main queue,
// and views placed by frames in points.
//
// Rules every user can rely on:
// - Main thread only, except `post_to_main` / `post_command`, which any thread may call.
// - Controls, menu items, timers and hand-backs never call logic directly: they send a named
//   command ("handleCleanSelected:") with a `Sender` (the control's tag, a slider's value) to
//   the single `CommandHandler` installed at start-up (commands.h). Without a handler, commands
//   are dropped.
// - Hand-backs from background threads run on the main thread one at a time, in the order they
//   were queued (main_queue.h). Tests swap in a ManualQueue and drain it themselves.
// - Timers send a command when they fire; destroying the Timer stops it (timer.h). Tests call
//   `fire()` instead of waiting.
// - Geometry is in points, frames are (x, y, width, height) with y growing upward from the
//   bottom of the parent; fractional frames are drawn exactly (view.h). A child keeps its
//   distance from the parent's bottom when the parent's height changes.
// - Colours are sRGB with alpha (geometry.h); fonts are the system's regular, bold and
//   monospaced faces at point sizes (fonts.h).
//
// Facilities, one header each:
//   commands.h     the handler, `send`, the sender's tag and value, the current mouse event
//   main_queue.h   the main-queue hand-back, and the manual queue for tests
//   timer.h        repeating and one-shot timers sending a command
//   application.h  the application object, the event loop, quitting
//   geometry.h     Rect and Point (points, y up) and Rgb colours
//   fonts.h        system fonts at point sizes, attributed text, text measuring
//   drawing.h      paths, a y-up canvas, off-screen images, tinting
//   view.h         views placed by frames (with hover and clicks), fills, labels
//   controls.h     borderless buttons with a tag and a command; the slider sending on release
//   scroll.h       scroll views with a document view and a settable scroll position
//   symbol.h       symbol images by name (desktop theme icons, else our own drawings), image views
//   animation.h    property animations honouring Reduce Motion
//   appearance.h   light or dark appearance, the Reduce Motion setting
//   menu.h         popup menus of commands
//   dialogs.h      folder chooser and alert (with hooks for tests)
//   reveal.h       showing a file in the file manager (with hooks for tests)
//   tray.h         the status item in the system tray
//   surfaces.h     the popover under the tray item and the window
#pragma once

#include "app/platform/commands.h"
#include "app/platform/main_queue.h"
#include "app/platform/timer.h"
