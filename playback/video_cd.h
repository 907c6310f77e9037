// Video CD discovery and its track list.
#pragma once

void playVideoCd();
