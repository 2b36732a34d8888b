// The environment variables that switch the front end's diagnostics and test
// modes on. Each is read where it takes effect; these are the shared readers.
#pragma once

// Set at all, whatever its value.
bool env_is_set(const char* name);

// VUD_HIDDEN_WINDOW: set, not empty and not beginning with '0'. Read once on
// first use and cached, so the window, the folder dialog and fullscreen all
// answer the same way for the whole run.
bool env_hidden_window();
// Forgets the cached answer (for tests that change the variable).
void env_hidden_window_forget();
