#pragma once

// Picks the windowing platform before the application object exists.
namespace DisplayPlatform {

// In a Wayland session the program runs on X11 through XWayland, falling back to Wayland when there
// is no XWayland; a platform the user set in QT_QPA_PLATFORM is kept.
void preferX11UnderWayland();

} // namespace DisplayPlatform
