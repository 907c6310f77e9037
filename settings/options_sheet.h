// The options property sheet "About Tovalinder": the "Options" and "MPEG Decoder" settings pages
// and the "Operation" and "Tips And Bugs" help pages.
#pragma once

// Stops playback (without re-layout), then shows the modal sheet over the main window and returns
// when the user closes it. The sheet's own OK, Cancel and Apply buttons save nothing; each settings
// page saves only through its "&Set" button.
void showOptionsSheet();
