// The hot keys of the main window, bound to the command identifiers of the window procedure.
#include "resources/accelerator_table.h"

namespace {

constexpr BYTE virtualKey = FVIRTKEY;
constexpr BYTE controlKey = FVIRTKEY | FCONTROL;
constexpr BYTE altKey = FVIRTKEY | FALT;
constexpr BYTE shiftKey = FVIRTKEY | FSHIFT;
constexpr BYTE character = 0;

// The control character that Ctrl and a letter type.
constexpr WORD control(char letter)
{
    return WORD(letter - 'A' + 1);
}

} // namespace

extern const ACCEL programAccelerators[] = {
    { character, control('D'), 502 }, // main menu
    { character, control('P'), 503 }, // play
    { virtualKey, VK_PAUSE, 505 }, // pause or resume
    { character, control('O'), 506 }, // open video
    { virtualKey, VK_ESCAPE, 507 }, // end a long job, else exit
    { virtualKey, VK_NEXT, 508 }, // seek forward
    { virtualKey, VK_PRIOR, 509 }, // seek backward
    { virtualKey, VK_LEFT, 510 }, // slow play
    { virtualKey, VK_RIGHT, 511 }, // fast play
    { virtualKey, VK_UP, 512 }, // step forward
    { virtualKey, VK_F1, 515 }, // about and options
    { virtualKey, VK_END, 516 }, // go to end
    { virtualKey, VK_HOME, 517 }, // go to start
    { virtualKey, VK_F5, 521 }, // mark in
    { virtualKey, VK_F8, 522 }, // mark out
    { virtualKey, VK_DELETE, 523 }, // next file or track
    { virtualKey, VK_INSERT, 524 }, // last file or track
    { virtualKey, VK_SPACE, 526 }, // stop or play
    { virtualKey, VK_F2, 529 }, // capture a picture
    { virtualKey, VK_F9, 530 }, // start or stop recording
    { altKey, '1', 533 }, // seek step 1 s .. 9 s
    { altKey, '2', 534 },
    { altKey, '3', 535 },
    { altKey, '4', 536 },
    { altKey, '5', 537 },
    { altKey, '6', 538 },
    { altKey, '7', 539 },
    { altKey, '8', 540 },
    { altKey, '9', 541 },
    { altKey, '0', 542 }, // seek step 25 s
    { virtualKey, VK_F4, 543 }, // normal or full size
    { character, control('B'), 549 }, // capture from mark in to mark out
    { virtualKey, VK_F3, 550 }, // fast view
    { virtualKey, VK_TAB, 551 }, // audio channels
    { virtualKey, VK_F6, 552 }, // mark in at the start
    { virtualKey, VK_F7, 553 }, // mark out at the end
    { virtualKey, VK_ADD, 556 }, // louder
    { virtualKey, VK_SUBTRACT, 557 }, // softer
    { character, control('V'), 558 }, // play Video CD
    { virtualKey, VK_DOWN, 559 }, // step backward
    { virtualKey, VK_F12, 565 }, // save recording
    { shiftKey, VK_F12, 567 }, // save recording frame-exact
    { character, control('N'), 566 }, // skip recordings
    { controlKey, VK_F5, 568 }, // seek to mark in
    { controlKey, VK_F8, 569 }, // seek to mark out
    { controlKey, '1', 1301 }, // seek to 1/10 .. 9/10 of the length
    { controlKey, '2', 1302 },
    { controlKey, '3', 1303 },
    { controlKey, '4', 1304 },
    { controlKey, '5', 1305 },
    { controlKey, '6', 1306 },
    { controlKey, '7', 1307 },
    { controlKey, '8', 1308 },
    { controlKey, '9', 1309 },
};

extern const size_t programAcceleratorCount = sizeof(programAccelerators) / sizeof(ACCEL);
