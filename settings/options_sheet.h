// The options property sheet (decoder, options and help pages).
#pragma once

void showOptionsSheet();
