// The program's part in the desktop session: the bell, and holding off the screen saver.
#pragma once

// Rings the bell: on X11 the X bell at full volume (desktops that play a sound for the bell hear
// it through XKB), elsewhere Qt's beep.
void ringBell();

// Holds off the screen saver and screen blanking while `hold` is true: the session's
// org.freedesktop.ScreenSaver service is asked over D-Bus to inhibit it; without that service
// the X screen saver's idle time is reset instead, at every call. A false `hold` releases the
// inhibition. Cheap to call repeatedly with the same value.
void holdOffScreenSaver(bool hold);
// True while an inhibition is held (by D-Bus or by resetting the X screen saver).
bool screenSaverHeldOff();
