// Skin painting and the button strip.
#include "skin/skin.h"
