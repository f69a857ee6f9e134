#pragma once

#include <ostream>

// The window's place in the bundle: its URI, and the Turtle that declares it (with the
// binary's file name as the build names it).
namespace ui {

inline constexpr char UiUri[] = "urn:brimvale:xf:lowpass#ui";

// The manifest's entry for the window, and the line that names it on the plugin's
// description (inside the plugin's subject, ending with " ;").
void WriteUiManifest(std::ostream& manifest);
void WriteUiLink(std::ostream& pluginDescription);

}  // namespace ui
