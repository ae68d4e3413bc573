// Applying the Graphics settings to the window, the picture and pacing.
#pragma once

// Takes the settings record's graphics values into effect and writes the settings.
void apply_graphics();
// The window at the size the settings ask for, or the largest of its shape that the
// display's usable area and the renderer allow, moved where needed to stay on the screen.
void fit_window();
// Windowed <-> desktop fullscreen.
void toggle_fullscreen();
