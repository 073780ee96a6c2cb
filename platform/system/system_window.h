// The window as each system sizes, draws and shows it: who sizes it, the
// desktop's scale, who draws it, and the moment of its first picture.
// Built from system_linux.cpp (with linux_machine.cpp), system_windows.cpp,
// system_browser.cpp or system_null.cpp.
#pragma once

// Who sizes the window: the player on the desktops (resizable, full screen,
// the size kept), the page in the browser (the canvas as large as the page
// allows, at the device's own pixels). And the desktop's scale factor that
// the program must apply to the window itself (1 where the window system or
// SDL applies it already).
enum class WindowSizedBy { Player, Page };
WindowSizedBy WhoSizesTheWindow();
double DesktopScaleToApply();

// Who draws the window's pictures: the graphics card (the desktops), or the
// processor into the window's own pixels (the browser, where a 2D canvas
// shows its first picture sooner than a WebGL context with its programs can,
// and costs each frame less).
enum class WindowDrawnBy { GraphicsCard, Processor };
WindowDrawnBy WhoDrawsTheWindow();

// The run's first picture handed to the screen: the browser marks the moment
// on the page's timeline ("mirutafu-first-picture", for the browser's own
// tools and benchmarks); elsewhere nothing.
void MarkFirstPicture();
