// Applying the Graphics settings to the window, the picture and pacing.
#pragma once

// Takes the settings record's graphics values into effect and writes the settings.
void apply_graphics();
// Windowed <-> desktop fullscreen.
void toggle_fullscreen();
