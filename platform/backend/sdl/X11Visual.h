#pragma once

// Our pixels are 32-bit XRGB. SDL gives its windows the screen's default
// visual, which it cannot draw into at depth 30 (10 bits a channel) nor at
// depth 8 (a palette). Once SDL's X11 video is up and before the first window:
// where the default is neither 24/32-bit nor 15/16-bit true colour, the
// windows take a 24-bit TrueColor visual, as toolkits do. Throws
// EBackendError with one line where the screen offers none.
void ChooseX11Visual();
